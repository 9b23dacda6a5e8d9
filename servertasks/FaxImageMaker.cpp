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
    // The work holds copies of what it reads, and reaches this object only
    // while it lives: a conversion left running past the worker's end
    // touches nothing freed.
    const WorkerThread::OwnerLink owner = m_worker.Link();
    if (m_converter)
        m_converter->SetProgress(
            [this, owner](const ConvertProgress& at)
            {
                owner.WhileOwned(
                    [&]
                    {
                        emit progress(at.document, at.documents, GbkCodec::PathFromGbk(at.name),
                                      at.pagesDone, at.page, at.pages);
                    });
            });
    auto outcome = std::make_shared<Outcome>();
    m_worker.Run(
        [this, work, owner, job = m_job, converter = m_converter, outcome]
        {
            *outcome = Make(job, converter.get(),
                            [this, &owner](Step step)
                            { owner.WhileOwned([&] { emit stepStarted(step); }); });
        },
        [this, outcome]
        {
            m_outcome = *outcome;
            emit done();
        });
}

void FaxImageMaker::Cancel()
{
    if (m_converter)
        m_converter->Cancel();
}

// On the worker thread: the job's files and the converter only.
FaxImageMaker::Outcome FaxImageMaker::Make(const Job& job, IDocConverter* converter,
                                           const std::function<void(Step)>& stepStarted)
{
    Outcome outcome;
    if (!job.attachments.empty())
    {
        stepStarted(Step::Converting);
        if (!CObjMain::ConvertWith(converter, job.attachments, job.image, &outcome.error,
                                   &outcome.imagePages))
            return outcome;
    }
    if (job.cover)
    {
        stepStarted(Step::MergingCover);
        QString error;
        if (!CoverSheet::Prepend(job.coverPage, job.image, job.covered, &outcome.coveredPages,
                                 &error))
        {
            outcome.error = GbkCodec::FromUnicode(error);
            return outcome;
        }
    }
    outcome.ok = true;
    return outcome;
}
