#pragma once

#include "LoopThread.h"

#include <QObject>

#include <atomic>
#include <functional>

// Turns SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, `kill`, Ctrl+C)
// into a call on the GUI thread, so the program can end as its own quit
// does: logout sent, settings saved, stores closed. The handler only writes
// the signal's number into a socket pair (nothing else is safe there); a
// thread of its own reads it, so a signal is taken also while the GUI
// thread is busy (a flood from the server, a long save).
//
// The clean end gets a deadline: when the program is still running that
// long after the first signal, it ends at once with exit code 0, its
// children with it. Nothing is lost by that: the stores are SQLite
// databases (a transaction cut short is rolled back when they are opened
// next) and settings are replaced whole by a rename, never written in place.
// A second signal quits the event loop at once. The earlier handlers come
// back with the destructor; after a signal the deadline still stands, over
// whatever of the end follows.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // From the first signal to the forced end; leaves the process time to
    // end within 2 s of the signal also on a busy machine, where the signal
    // reaches the watcher late and the kernel takes a while to tear a large
    // process down.
    static constexpr int kDeadlineMs = 1000;

    explicit TerminationSignals(std::function<void()> onFirstSignal, int deadlineMs = kDeadlineMs,
                                QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether the handlers are in place (a socket pair could be made).
    bool IsActive() const { return m_watcher.Started(); }
    // Whether a signal has come.
    bool Signalled() const { return m_bSignalled; }

private:
    void Watch();
    void WaitForDeadline(int deadlineMs);
    void TakeSignal(int number);

    std::function<void()> m_onFirstSignal;
    int m_nDeadlineMs;
    // Signals taken on the GUI thread.
    int m_nSignals = 0;
    // Set by the watcher at the first signal.
    std::atomic<bool> m_bSignalled{false};
    LoopThread m_watcher{"signal watcher"};
};
