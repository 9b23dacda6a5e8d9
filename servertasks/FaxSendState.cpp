/*
 * Turns the server's per-recipient states into the fields of the local records: recipient lists
 * are copied or merged, then the end of sending and how well it went are derived. CalcFaxSendState
 * reads the recipients, so it reflects an answer only after they have been copied or merged.
 */
#include "FaxSendState.h"

#include <algorithm>

namespace
{
// Sending finished, balance too low, stopped by the service or by the user.
bool IsFinishedState(uint8_t fiState)
{
    return fiState == FAX_TASK_ENDED || fiState == FAX_TASK_LOW_BALANCE ||
           fiState == FAX_TASK_STOPPED_BY_SERVICE || fiState == FAX_TASK_STOPPED_BY_USER;
}
} // namespace

void CopyNumberStates(std::vector<FAX_INFO_NUMBER>& numbers,
                      const std::vector<LINE_IE_NUMBER_STATE>& states)
{
    // Earlier recipients are dropped, and the result holds one entry per state, in the answer's
    // order.
    numbers.clear();
    numbers.reserve(states.size());
    for (const LINE_IE_NUMBER_STATE& state : states)
    {
        FAX_INFO_NUMBER number;
        number.state_code = state.state_code;
        number.error_code = state.error_code;
        number.retrytime = int32_t(state.retrytime);
        number.num = state.num;
        numbers.push_back(number);
    }
}

bool MergeNumberStates(std::vector<FAX_INFO_NUMBER>& stored,
                       const std::vector<FAX_INFO_NUMBER>& arrived)
{
    bool changed = false;
    // Marks the stored entries already claimed by an arrived number. A number listed twice then
    // takes the next stored copy instead of updating the first one again. For example, arrived {A,
    // A} against stored {A} updates the one A and appends the second.
    std::vector<bool> matched(stored.size(), false);
    for (const FAX_INFO_NUMBER& number : arrived)
    {
        size_t i = 0;
        while (i < stored.size() && (matched[i] || stored[i].num != number.num))
            ++i;
        if (i == stored.size())
        {
            stored.push_back(number);
            matched.push_back(true);
            changed = true;
            continue;
        }
        matched[i] = true;
        FAX_INFO_NUMBER& mine = stored[i];
        // Identical states leave changed alone, so an answer that repeats the stored states
        // returns false.
        if (mine.state_code == number.state_code && mine.error_code == number.error_code &&
            mine.retrytime == number.retrytime)
            continue;
        mine.state_code = number.state_code;
        mine.error_code = number.error_code;
        mine.retrytime = number.retrytime;
        changed = true;
    }
    return changed;
}

void CalcFaxSendState(FAX_INFO_SEND& fax)
{
    fax.is_send_end = false;
    const auto hasState = [&fax](uint8_t state)
    { return [state](const FAX_INFO_NUMBER& n) { return n.state_code == state; }; };
    // Sending has not ended while any recipient is still sending, or while the fax's own state is
    // not one of the four finished ones.
    if (std::any_of(fax.numbers.begin(), fax.numbers.end(), hasState(FAX_NUMBER_SENDING)) ||
        !IsFinishedState(fax.fi_state_ind))
        return;
    fax.is_send_end = true;
    const auto sent =
        std::count_if(fax.numbers.begin(), fax.numbers.end(), hasState(FAX_NUMBER_SENT));
    // With 3 recipients, 1 sent gives some and 0 sent gives none. With no recipients at all, 0
    // equals 0 and the mark is all.
    if (size_t(sent) == fax.numbers.size())
        fax.success_mark = FAX_SUCCESS_ALL;
    else
        fax.success_mark = sent > 0 ? FAX_SUCCESS_SOME : FAX_SUCCESS_NONE;
}

void CalcFaxSendStateByCount(FAX_INFO_MARKET& fax)
{
    fax.is_send_end = false;
    if (!IsFinishedState(fax.fi_state_ind))
        return;
    fax.is_send_end = true;
    if (fax.total_num == fax.success_num)
        fax.success_mark = FAX_SUCCESS_ALL;
    else
        fax.success_mark = fax.success_num != 0 ? FAX_SUCCESS_SOME : FAX_SUCCESS_NONE;
}
