#pragma once

// The server's send states turned into the fields of the local records,
// shared by the fax list and the fax state tasks.

#include "FaxInfoTypes.h"
#include "LineTypes.h"

#include <vector>

// Replaces the recipient list with the answer's recipients, in their order.
void CopyNumberStates(std::vector<FAX_INFO_NUMBER>& numbers,
                      const std::vector<LINE_IE_NUMBER_STATE>& states);

// Folds the recipients of an answer into a fax's stored recipients: a stored
// number that arrived takes its new states, one that did not keeps its own
// (an answer frame lists only so many numbers), and an arrived number not
// stored yet is added at the end. A number listed twice is matched in turn.
// True when anything changed.
bool MergeNumberStates(std::vector<FAX_INFO_NUMBER>& stored,
                       const std::vector<FAX_INFO_NUMBER>& arrived);

// is_send_end and success_mark of a sent fax from its recipients' states.
void CalcFaxSendState(FAX_INFO_SEND& fax);

// is_send_end and success_mark of a marketing fax from its counters.
void CalcFaxSendStateByCount(FAX_INFO_MARKET& fax);
