#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

// The one way work leaves the window's thread (conversions, checks, reports,
// page reading, modem calls and probes). A worker owns its thread, which
// gives way to the windows (a worker taking its full share of the processor
// keeps the window's thread waiting for a quarter of a second at a time on
// a busy machine). Jobs run on it one after another; each job's answer runs
// on the thread that made the worker, by a queued signal, and never after
// the worker is gone. Made, given jobs and deleted on the owner's thread;
// Cancel and the flag serve from any thread.
//
// Deleting the worker cancels it, drops the jobs not begun and waits for
// the job under way, up to a deadline (threads are never terminated). A job
// still running then is logged and left to finish on its own: the thread,
// its cancel flag and its adopted objects live on in a holder of their own,
// deleted on the owner's thread once the thread has ended, so the thread
// never touches the worker's freed memory. The owner's end never hangs on a
// job that ignores the cancel. What a job touches besides that is its own:
// it holds what it needs (values, shared pointers) and reaches its owner
// only through its answer or Link().WhileOwned, both of which no longer
// reach it once the worker has begun to end.
class WorkerThread : public QObject
{
    Q_OBJECT

public:
    // How long the worker's end waits for the job under way.
    static constexpr int kEndDeadlineMs = 5000;

    // A job's way to its owner from the worker's thread; copied into jobs
    // and callbacks, it stays valid after the worker is gone.
    class OwnerLink
    {
    public:
        // Runs call at once, on the calling thread, while the worker has
        // not begun to end, and tells whether it ran; the worker's end
        // waits for a call under way. Keep calls short (emit a signal, keep
        // a result) and never wait in them for the owner's thread.
        bool WhileOwned(const std::function<void()>& call) const;

    private:
        friend class WorkerThread;
        struct Gate;
        std::shared_ptr<Gate> m_gate;
    };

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
    void Cancel();
    void Resume();
    bool IsCancelled() const;
    // The flag itself, for code below that polls a pointer; valid as long as
    // this object, and for a job under way as long as it runs.
    const std::atomic<bool>* CancelFlag() const;
    // Jobs given whose answers have not run yet.
    int Pending() const { return int(m_answers.size()); }
    // The way a job reaches its owner (see OwnerLink).
    OwnerLink Link() const;
    // Another deadline for this worker's end (tests, work known to be long).
    void SetEndDeadline(int ms) { m_endDeadlineMs = ms; }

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
    class Core;
    void OnJobEnded(quint64 job);

    Core* m_core; // the thread and what its jobs touch; outlives this when left running
    std::map<quint64, std::function<void()>> m_answers;
    quint64 m_nextJob = 0;
    int m_endDeadlineMs = kEndDeadlineMs;
};
