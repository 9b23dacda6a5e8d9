#include "DownloadCheckWorker.h"

#include "CExFun.h"

DownloadCheckWorker::DownloadCheckWorker(std::string path, bool countPages, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_bCountPages(countPages)
{
}

void DownloadCheckWorker::Start()
{
    m_worker.Run(
        [this]
        {
            m_outcome.problem = CExFun::TiffHeaderProblem(m_path);
            if (m_outcome.problem.empty() && m_bCountPages)
                m_outcome.pages = CExFun::CountTiffPages(m_path);
        },
        [this] { emit done(); });
}
