#pragma once

#include "CPrinterSelfTest.h"

#include <QThread>
#include <functional>

class CObjMsgPool;

// Runs the virtual-printer self-test once in the background. The result
// leaves the thread only through the delivery function, called on this
// thread at the end of run(): the client's controller hands one that pushes a
// CMsgConvertDoc (pool type 2) with the result into the core's message pool,
// whose handler on the GUI thread switches conversion by the server on
// (result not 0) or off (result 0). Nothing here touches a window or the
// configuration.
class ConvertThread : public QThread
{
public:
    using ResultDelivery = std::function<void(int result)>;

    // The delivery the client uses: a CMsgConvertDoc with the result, pushed
    // into pool (whose push is safe from this thread).
    static ResultDelivery IntoPool(CObjMsgPool* pool);

    explicit ConvertThread(ResultDelivery deliver, QObject* parent = nullptr);
    ConvertThread(ResultDelivery deliver, const CPrinterSelfTest& test, QObject* parent = nullptr);

protected:
    void run() override;

private:
    ResultDelivery m_deliver;
    CPrinterSelfTest m_test;
};
