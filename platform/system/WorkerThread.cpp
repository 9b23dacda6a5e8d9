#include "WorkerThread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDeadlineTimer>

#include <cerrno>
#include <mutex>

namespace
{
constexpr int kBackgroundNice = 10;

id_t ThisThread()
{
    return id_t(syscall(SYS_gettid));
}
} // namespace

struct WorkerThread::OwnerLink::Gate
{
    // Recursive: a call may emit a signal whose direct receiver calls again.
    std::recursive_mutex lock;
    bool owned = true;
};

bool WorkerThread::OwnerLink::WhileOwned(const std::function<void()>& call) const
{
    if (!m_gate)
        return false;
    const std::lock_guard<std::recursive_mutex> hold(m_gate->lock);
    if (!m_gate->owned)
        return false;
    call();
    return true;
}

// What the thread and its jobs use: made with the worker, deleted with it
// when the thread ends in time, else on the owner's thread once it has ended.
class WorkerThread::Core : public QObject
{
public:
    explicit Core(WorkerThread* worker) : owner(worker)
    {
        link.m_gate = std::make_shared<OwnerLink::Gate>();
        context->moveToThread(&thread);
        connect(&thread, &QThread::finished, context, &QObject::deleteLater);
    }

    QThread thread;
    QObject* context = new QObject; // lives on thread: the jobs are its events
    std::atomic<bool> cancelled{false};
    OwnerLink link;
    WorkerThread* const owner; // reached only through link
};

WorkerThread::WorkerThread(const QString& name, Priority priority) : m_core(new Core(this))
{
    m_core->thread.setObjectName(name);
    connect(this, &WorkerThread::jobEnded, this, &WorkerThread::OnJobEnded, Qt::QueuedConnection);
    if (priority == Priority::Idle)
    {
        // SCHED_IDLE on Linux.
        m_core->thread.start(QThread::IdlePriority);
        return;
    }
    if (priority == Priority::Unchanged)
    {
        m_core->thread.start();
        return;
    }
    // Before the thread's first event, so no job runs at full priority.
    connect(
        &m_core->thread, &QThread::started, m_core->context, [] { YieldToWindows(); },
        Qt::DirectConnection);
    m_core->thread.start();
}

WorkerThread::~WorkerThread()
{
    {
        const std::lock_guard<std::recursive_mutex> hold(m_core->link.m_gate->lock);
        m_core->link.m_gate->owned = false;
    }
    m_core->cancelled = true;
    m_core->thread.requestInterruption();
    m_core->thread.quit();
    if (m_core->thread.wait(QDeadlineTimer(m_endDeadlineMs)))
    {
        delete m_core;
        return;
    }
    qWarning("Worker \"%s\": its job still runs %d ms after the worker was ended; it is left "
             "to finish on its own",
             qPrintable(m_core->thread.objectName()), m_endDeadlineMs);
    Core* const core = m_core;
    connect(&core->thread, &QThread::finished, core, &QObject::deleteLater);
    // It may have ended since the wait; then nothing would delete it.
    if (core->thread.isFinished())
    {
        core->thread.wait();
        delete core;
    }
}

void WorkerThread::Cancel()
{
    m_core->cancelled = true;
}

void WorkerThread::Resume()
{
    m_core->cancelled = false;
}

bool WorkerThread::IsCancelled() const
{
    return m_core->cancelled;
}

const std::atomic<bool>* WorkerThread::CancelFlag() const
{
    return &m_core->cancelled;
}

WorkerThread::OwnerLink WorkerThread::Link() const
{
    return m_core->link;
}

void WorkerThread::Run(std::function<void()> work, std::function<void()> answer)
{
    const quint64 job = ++m_nextJob;
    m_answers.emplace(job, std::move(answer));
    Core* const core = m_core; // lives while the thread runs the job
    QMetaObject::invokeMethod(
        core->context,
        [core, job, work = std::move(work)]
        {
            // A job not begun when the worker goes is dropped.
            if (core->thread.isInterruptionRequested())
                return;
            work();
            core->link.WhileOwned([core, job] { emit core->owner->jobEnded(job); });
        },
        Qt::QueuedConnection);
}

void WorkerThread::Adopt(QObject* worker)
{
    worker->moveToThread(&m_core->thread);
    connect(&m_core->thread, &QThread::finished, worker, &QObject::deleteLater);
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
