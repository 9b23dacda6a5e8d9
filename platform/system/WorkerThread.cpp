#include "WorkerThread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace
{
constexpr int kBackgroundNice = 10;

id_t ThisThread()
{
    return id_t(syscall(SYS_gettid));
}
} // namespace

WorkerThread::WorkerThread(const QString& name, Priority priority) : m_context(new QObject)
{
    m_thread.setObjectName(name);
    m_context->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    connect(this, &WorkerThread::jobEnded, this, &WorkerThread::OnJobEnded, Qt::QueuedConnection);
    if (priority == Priority::Idle)
    {
        // SCHED_IDLE on Linux.
        m_thread.start(QThread::IdlePriority);
        return;
    }
    if (priority == Priority::Unchanged)
    {
        m_thread.start();
        return;
    }
    // Before the thread's first event, so no job runs at full priority.
    connect(
        &m_thread, &QThread::started, m_context, [] { YieldToWindows(); }, Qt::DirectConnection);
    m_thread.start();
}

WorkerThread::~WorkerThread()
{
    Cancel();
    m_thread.requestInterruption();
    m_thread.quit();
    m_thread.wait();
}

void WorkerThread::Run(std::function<void()> work, std::function<void()> answer)
{
    const quint64 job = ++m_nextJob;
    m_answers.emplace(job, std::move(answer));
    QMetaObject::invokeMethod(
        m_context,
        [this, job, work = std::move(work)]
        {
            // A job not begun when the worker goes is dropped.
            if (m_thread.isInterruptionRequested())
                return;
            work();
            emit jobEnded(job);
        },
        Qt::QueuedConnection);
}

void WorkerThread::Adopt(QObject* worker)
{
    worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, worker, &QObject::deleteLater);
}

void WorkerThread::OnJobEnded(quint64 job)
{
    const auto found = m_answers.find(job);
    if (found == m_answers.end())
        return;
    const std::function<void()> answer = std::move(found->second);
    m_answers.erase(found);
    if (answer)
        answer();
}

bool WorkerThread::YieldToWindows()
{
    // Only ever lowered: a thread already nicer stays so.
    if (Niceness() >= kBackgroundNice)
        return true;
    return setpriority(PRIO_PROCESS, ThisThread(), kBackgroundNice) == 0;
}

int WorkerThread::Niceness()
{
    errno = 0;
    return getpriority(PRIO_PROCESS, ThisThread());
}
