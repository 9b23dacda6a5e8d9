#include "AttachmentCheck.h"

#include "CObjDocConvert.h"
#include "CRenderlo.h"

#include <QThread>

namespace
{
struct Outcome
{
    int pages = 0;
    QString refusal;
};
} // namespace

AttachmentCheck::AttachmentCheck(QObject* parent)
    : QObject(parent), m_stop(std::make_shared<std::atomic<bool>>(false))
{
}

AttachmentCheck::~AttachmentCheck()
{
    *m_stop = true;
    if (m_pThread != nullptr)
    {
        m_pThread->wait();
        delete m_pThread;
    }
}

void AttachmentCheck::Check(const QString& path)
{
    m_pending.append(path);
    if (m_pThread == nullptr)
        StartNext();
}

void AttachmentCheck::StartNext()
{
    if (m_pending.isEmpty())
        return;
    const QString path = m_pending.takeFirst();
    auto outcome = std::make_shared<Outcome>();
    std::shared_ptr<std::atomic<bool>> stop = m_stop;
    m_pThread = QThread::create(
        [path, outcome, stop]
        {
            RenderloOptions options;
            options.stop = stop.get();
            CRenderlo renderlo;
            if (renderlo.InitAgent(CObjDocConvert::kPrinterName, options) == RENDERLO_OK)
                outcome->pages = renderlo.InspectDoc(path, &outcome->refusal);
            else
                outcome->refusal = CRenderlo::RefusalOf(path);
        });
    connect(m_pThread, &QThread::finished, this,
            [this, path, outcome]
            {
                m_pThread->deleteLater();
                m_pThread = nullptr;
                emit checked(path, outcome->pages, outcome->refusal);
                if (m_pThread == nullptr)
                    StartNext();
            });
    m_pThread->start();
}
