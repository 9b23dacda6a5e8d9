#include "DemoSendProgress.h"

DemoSendState DemoSendProgress::At(const QList<QByteArray>& numbers, qint64 elapsedMs,
                                   qint64 stepMs)
{
    DemoSendState state;
    bool allEnded = true;
    for (int i = 0; i < numbers.size(); ++i)
    {
        // Number i waits for i + 1 steps and is sent during the two after.
        const qint64 step = stepMs > 0 ? elapsedMs / stepMs : qint64(numbers.size()) + 3;
        quint8 numberState = FinalState(numbers[i]);
        if (step < i + 1)
            numberState = kWaiting;
        else if (step < i + 3)
            numberState = kSending;
        allEnded = allEnded && (numberState == kSent || numberState == kFailed);
        state.numberStates << numberState;
    }
    state.fiState = allEnded ? 1 : 0;
    return state;
}

quint8 DemoSendProgress::FinalState(const QByteArray& number)
{
    return FailReason(number) != 0 ? kFailed : kSent;
}

quint8 DemoSendProgress::FailReason(const QByteArray& number)
{
    if (number.endsWith("44"))
        return kBusy;
    if (number.endsWith("55"))
        return kNoAnswer;
    if (number.endsWith("66"))
        return kNoFaxTone;
    return 0;
}
