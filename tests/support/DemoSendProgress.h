#pragma once

// How the demo server's sent faxes progress: each number waits, is being
// sent, then ends sent or failed, one number after the other starting a step
// apart, so a user watching the sent box sees the states change. Numbers
// ending in 44 fail (the line is busy); the fax's task ends with its last
// number.

#include <QByteArray>
#include <QList>

struct DemoSendState
{
    QList<quint8> numberStates; // 0 waiting, 1 sending, 2 sent, 3 failed
    quint8 fiState = 0;         // 0 still sending, 1 finished
    bool operator==(const DemoSendState& other) const
    {
        return numberStates == other.numberStates && fiState == other.fiState;
    }
    bool operator!=(const DemoSendState& other) const { return !(*this == other); }
};

class DemoSendProgress
{
public:
    static constexpr quint8 kWaiting = 0, kSending = 1, kSent = 2, kFailed = 3;
    static constexpr quint8 kBusyError = 1;

    // The states elapsedMs after the upload, with steps of stepMs; a step
    // of 0 or less ends everything at once.
    static DemoSendState At(const QList<QByteArray>& numbers, qint64 elapsedMs, qint64 stepMs);

    // The state a number ends in.
    static quint8 FinalState(const QByteArray& number);
};
