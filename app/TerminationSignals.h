#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, `kill`, Ctrl+C)
// into a call on the GUI thread, so the program can end as its own quit
// does: settings saved, stores closed, logout sent. The handler only writes
// the signal's number into a socket pair (nothing else is safe there); a
// socket notifier reads it in the event loop. A second signal quits the
// event loop at once. The earlier handlers come back with the destructor.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(std::function<void()> onFirstSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether the handlers are in place (a socket pair could be made).
    bool IsActive() const { return m_pNotifier != nullptr; }

private:
    void TakeSignal();

    std::function<void()> m_onFirstSignal;
    QSocketNotifier* m_pNotifier = nullptr;
    int m_nSignals = 0;
};
