#pragma once

#include "CPrinterSelfTest.h"
#include "WorkerThread.h"

#include <QObject>
#include <functional>

class CObjMsgPool;

// Runs the virtual-printer self-test once in the background. The result
// leaves the thread only through the delivery function, called on this
// worker's thread at the end of the test: the client's controller hands one that pushes a
// CMsgConvertDoc (pool type 2) with the result into the core's message pool,
// whose handler on the GUI thread switches conversion by the server on
// (result not 0) or off (result 0). Nothing here touches a window or the
// configuration. Deleting the object waits for a test under way, up to the
// worker's deadline; a result that comes later is dropped.
class ConvertThread : public QObject
{
    Q_OBJECT

public:
    using ResultDelivery = std::function<void(int result)>;

    // The delivery the client uses: a CMsgConvertDoc with the result, pushed
    // into pool (whose push is safe from this thread).
    static ResultDelivery IntoPool(CObjMsgPool* pool);

    explicit ConvertThread(ResultDelivery deliver, QObject* parent = nullptr);
    ConvertThread(ResultDelivery deliver, const CPrinterSelfTest& test, QObject* parent = nullptr);

    // Starts the test unless one is under way.
    void Start();
    bool IsRunning() const { return m_worker.Pending() > 0; }

signals:
    // On this object's thread, once the result is delivered.
    void finished();

private:
    static void Run(const CPrinterSelfTest& test, const ResultDelivery& deliver,
                    const WorkerThread::OwnerLink& owner);

    ResultDelivery m_deliver;
    CPrinterSelfTest m_test;
    WorkerThread m_worker{QStringLiteral("PrinterSelfTest")}; // last: goes first
};
