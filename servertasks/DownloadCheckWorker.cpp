#include "DownloadCheckWorker.h"

#include "CExFun.h"

#include <memory>

DownloadCheckWorker::DownloadCheckWorker(std::string path, bool countPages, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_bCountPages(countPages)
{
}

void DownloadCheckWorker::Start()
{
    // The check holds what it reads and writes: a worker left running past
    // its end touches nothing of this object.
    auto outcome = std::make_shared<Outcome>();
    m_worker.Run(
        [path = m_path, countPages = m_bCountPages, outcome]
        {
            outcome->problem = CExFun::TiffHeaderProblem(path);
            if (outcome->problem.empty() && countPages)
                outcome->pages = CExFun::CountTiffPages(path);
        },
        [this, outcome]
        {
            m_outcome = *outcome;
            emit done();
        });
}
