#include "ConvertThread.h"

ConvertThread::ConvertThread(ResultDelivery deliver, QObject* parent)
    : ConvertThread(std::move(deliver), CPrinterSelfTest(), parent)
{
}

ConvertThread::ConvertThread(ResultDelivery deliver, const CPrinterSelfTest& test, QObject* parent)
    : QThread(parent), m_deliver(std::move(deliver)), m_test(test)
{
}

void ConvertThread::run()
{
    const int result = m_test.RunInBackground();
    if (m_deliver)
        m_deliver(result);
}
