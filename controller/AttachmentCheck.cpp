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
    for (QThread* thread : m_threads)
    {
        thread->wait();
        delete thread;
    }
}

void AttachmentCheck::Check(const QString& path)
{
    auto outcome = std::make_shared<Outcome>();
    std::shared_ptr<std::atomic<bool>> stop = m_stop;
    QThread* thread = QThread::create(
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
    m_threads.append(thread);
    connect(thread, &QThread::finished, this,
            [this, thread, path, outcome]
            {
                m_threads.removeOne(thread);
                thread->deleteLater();
                emit checked(path, outcome->pages, outcome->refusal);
            });
    thread->start();
}
