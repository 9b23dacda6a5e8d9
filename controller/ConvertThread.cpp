#include "ConvertThread.h"

#include "CMsgConvertDoc.h"
#include "CObjMsgPool.h"
#include "LocalText.h"
#include "WriteLog.h"

ConvertThread::ResultDelivery ConvertThread::IntoPool(CObjMsgPool* pool)
{
    return [pool](int result) { pool->Push(new CMsgConvertDoc(result)); };
}

ConvertThread::ConvertThread(ResultDelivery deliver, QObject* parent)
    : ConvertThread(std::move(deliver), CPrinterSelfTest(), parent)
{
}

ConvertThread::ConvertThread(ResultDelivery deliver, const CPrinterSelfTest& test, QObject* parent)
    : QObject(parent), m_deliver(std::move(deliver)), m_test(test)
{
}

void ConvertThread::Start()
{
    if (!IsRunning())
        m_worker.Run([test = m_test, deliver = m_deliver, owner = m_worker.Link()]
                     { Run(test, deliver, owner); },
                     [this] { emit finished(); });
}

// On the worker: the test is a copy, and the result goes out only while this
// object lives, so a test left running past the worker's end (it waits on
// printing tools) touches nothing freed.
void ConvertThread::Run(const CPrinterSelfTest& test, const ResultDelivery& deliver,
                        const WorkerThread::OwnerLink& owner)
{
    const int result = test.RunInBackground();
    // Nothing is shown for the self-test; the log keeps why the server converts.
    WriteLog(0, LocalText("虚拟打印机自检结果:%d"), result);
    if (deliver)
        owner.WhileOwned([&] { deliver(result); });
}
