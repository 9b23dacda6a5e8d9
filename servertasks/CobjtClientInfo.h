#pragma once

#include "CInterfaceTask.h"

#include <cstdint>
#include <string>

// Uploads one queued feedback report and removes it from the queue once the
// server confirms it; any other outcome leaves it first in the queue for a
// later quiet heartbeat.
class CobjtClientInfo : public CInterfaceTask
{
public:
    // The most report bytes one Auth_Cli_Trans frame carries. The frame is
    // kept within the 2000 bytes a receiver of this protocol accepts (the
    // client's own frame cutter refuses longer ones); its message room less
    // the header, the segment element, the text element's own head and the
    // end mark is left for the text. A longer report is cut.
    static constexpr size_t kMaxTextBytes = 2000 - 4 - 6 - 4 - 4 - 1;

    CobjtClientInfo();

    int32_t m_nFeedbackId = 0;
    std::string m_strText;

protected:
    void Process(int kind, void* data, int length) override;

private:
    void OnAnswer(const uint8_t* message, int length);
};
