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
        m_worker.Run([this] { Run(); }, [this] { emit finished(); });
}

void ConvertThread::Run()
{
    const int result = m_test.RunInBackground();
    // Nothing is shown for the self-test; the log keeps why the server converts.
    WriteLog(0, LocalText("虚拟打印机自检结果:%d"), result);
    if (m_deliver)
        m_deliver(result);
}
