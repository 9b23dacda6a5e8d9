#pragma once

// How the demo server's sent faxes progress: each number waits, is being
// sent, then ends sent or failed, one number after the other starting a step
// apart, so a user watching the sent box sees the states change. Numbers
// ending in 44 fail for a busy line, 55 for no answer and 66 for a callee
// that answers without a fax tone (not a fax machine); the fax's task ends
// with its last number.

#include "FaxInfoTypes.h"

#include <QByteArray>
#include <QList>

struct DemoSendState
{
    QList<quint8> numberStates;        // FAX_NUMBER_STATE
    quint8 fiState = FAX_TASK_RUNNING; // FAX_TASK_ENDED once every number ended
    bool operator==(const DemoSendState& other) const
    {
        return numberStates == other.numberStates && fiState == other.fiState;
    }
    bool operator!=(const DemoSendState& other) const { return !(*this == other); }
};

class DemoSendProgress
{
public:
    // The failure reasons the service reports with a failed number.
    static constexpr quint8 kBusy = FAX_FAIL_CALLED_BUSY, kNoAnswer = FAX_FAIL_NO_ANSWER,
                            kNoFaxTone = FAX_FAIL_NO_FAX_SIGNAL;

    // The states elapsedMs after the upload, with steps of stepMs; a step
    // of 0 or less ends everything at once.
    static DemoSendState At(const QList<QByteArray>& numbers, qint64 elapsedMs, qint64 stepMs);

    // The state a number ends in.
    static quint8 FinalState(const QByteArray& number);
    // Why a number fails (kBusy, ...); 0 for one that is sent.
    static quint8 FailReason(const QByteArray& number);
};
