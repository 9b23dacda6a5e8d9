/*
 * Computes each number's demo send state from the elapsed time. At walks the numbers and places
 * each one in waiting, sending or its final state by the step count, and it marks the task ended
 * once every number has ended. A number's final state and failure reason depend only on its last
 * two digits.
 */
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
            numberState = FAX_NUMBER_WAITING;
        else if (step < i + 3)
            numberState = FAX_NUMBER_SENDING;
        // One number still waiting or sending keeps the whole task running.
        allEnded = allEnded && (numberState == FAX_NUMBER_SENT || numberState == FAX_NUMBER_FAILED);
        state.numberStates << numberState;
    }
    state.fiState = allEnded ? FAX_TASK_ENDED : FAX_TASK_RUNNING;
    return state;
}

quint8 DemoSendProgress::FinalState(const QByteArray& number)
{
    return FailReason(number) != 0 ? FAX_NUMBER_FAILED : FAX_NUMBER_SENT;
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
