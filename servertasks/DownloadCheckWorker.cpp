#include "DownloadCheckWorker.h"

#include "BackgroundThread.h"
#include "CExFun.h"

#include <QThread>

DownloadCheckWorker::DownloadCheckWorker(std::string path, bool countPages, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_bCountPages(countPages)
{
}

// The thread must not outlive the path and outcome it was given.
DownloadCheckWorker::~DownloadCheckWorker()
{
    if (m_pThread == nullptr)
        return;
    m_pThread->wait();
    delete m_pThread;
}

void DownloadCheckWorker::Start()
{
    m_pThread = BackgroundThread::Start(
        [this]
        {
            m_outcome.problem = CExFun::TiffHeaderProblem(m_path);
            if (m_outcome.problem.empty() && m_bCountPages)
                m_outcome.pages = CExFun::CountTiffPages(m_path);
        },
        this,
        [this]
        {
            m_pThread->deleteLater();
            m_pThread = nullptr;
            emit done();
        });
}
