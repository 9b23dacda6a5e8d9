#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>

// The one way work leaves the window's thread (conversions, checks, reports,
// page reading, modem calls and probes). A worker owns its thread, which
// gives way to the windows (a worker taking its full share of the processor
// keeps the window's thread waiting for a quarter of a second at a time on
// a busy machine). Jobs run on it one after another; each job's answer runs
// on the thread that made the worker, by a queued signal, and never after
// the worker is gone. Deleting the worker cancels it and waits for the job
// under way (threads are never terminated); jobs not begun are dropped.
// Made, given jobs and deleted on the owner's thread; Cancel and the flag
// serve from any thread.
class WorkerThread : public QObject
{
    Q_OBJECT

public:
    enum class Priority
    {
        Lowered, // nice 10: work the user waits for in the end
        Idle,    // only when the processor has nothing else to do
        // As the window's thread: a modem call must answer the line within
        // its protocol's time limits, whatever else the machine does.
        Unchanged,
    };

    explicit WorkerThread(const QString& name, Priority priority = Priority::Lowered);
    ~WorkerThread() override;

    // Runs work on the thread after the jobs given before; answer then runs
    // on this object's thread.
    void Run(std::function<void()> work, std::function<void()> answer = nullptr);
    // A worker object that lives on the thread, takes its requests by queued
    // signals or calls and is deleted when the thread ends.
    void Adopt(QObject* worker);

    // Asks the work to stop: a flag the work polls between its steps. It
    // stays up until Resume.
    void Cancel() { m_cancelled = true; }
    void Resume() { m_cancelled = false; }
    bool IsCancelled() const { return m_cancelled; }
    // The flag itself, for code below that polls a pointer; valid as long as
    // this object.
    const std::atomic<bool>* CancelFlag() const { return &m_cancelled; }
    // Jobs given whose answers have not run yet.
    int Pending() const { return int(m_answers.size()); }

    // Lowers the calling thread's scheduling priority (nice 10; Linux
    // schedules threads one by one). Tools it starts afterwards inherit it.
    // False when the system refused.
    static bool YieldToWindows();
    // The calling thread's nice value.
    static int Niceness();

signals:
    // From the thread, as each job ends; delivered queued.
    void jobEnded(quint64 job);

private:
    void OnJobEnded(quint64 job);

    QThread m_thread;
    QObject* m_context = nullptr; // lives on m_thread: the jobs are its events
    std::atomic<bool> m_cancelled{false};
    std::map<quint64, std::function<void()>> m_answers;
    quint64 m_nextJob = 0;
};
