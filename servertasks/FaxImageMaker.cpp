#include "FaxImageMaker.h"

#include "CObjMain.h"
#include "GbkCodec.h"
#include "IDocConverter.h"

#include <QTemporaryDir>

FaxImageMaker::FaxImageMaker(Job job, QObject* parent) : QObject(parent), m_job(std::move(job)) {}

// The worker, which waits for its thread, goes after this: a conversion
// under way stops first.
FaxImageMaker::~FaxImageMaker()
{
    Cancel();
}

void FaxImageMaker::Start()
{
    // The converter's work files go to a folder of their own, removed with
    // it, never to the program folder.
    auto work = std::make_shared<QTemporaryDir>();
    if (!m_job.attachments.empty() && work->isValid())
        m_converter = MakeDocConverter(GbkCodec::PathToGbk(work->path()) + '/');
    if (m_converter)
        m_converter->SetProgress(
            [this](const ConvertProgress& at)
            {
                emit progress(at.document, at.documents, GbkCodec::PathFromGbk(at.name),
                              at.pagesDone, at.page, at.pages);
            });
    m_worker.Run([this, work] { m_outcome = Run(); }, [this] { emit done(); });
}

void FaxImageMaker::Cancel()
{
    if (m_converter)
        m_converter->Cancel();
}

// On the worker thread: the job's files and the converter only.
FaxImageMaker::Outcome FaxImageMaker::Run()
{
    Outcome outcome;
    if (!m_job.attachments.empty())
    {
        emit stepStarted(Step::Converting);
        if (!CObjMain::ConvertWith(m_converter.get(), m_job.attachments, m_job.image,
                                   &outcome.error, &outcome.imagePages))
            return outcome;
    }
    if (m_job.cover)
    {
        emit stepStarted(Step::MergingCover);
        QString error;
        if (!CoverSheet::Prepend(m_job.coverPage, m_job.image, m_job.covered, &outcome.coveredPages,
                                 &error))
        {
            outcome.error = GbkCodec::FromUnicode(error);
            return outcome;
        }
    }
    outcome.ok = true;
    return outcome;
}
