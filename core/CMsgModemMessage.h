#pragma once

#include "CMsgPoolType.h"

#include <string>

// A status text of the modem (GBK), and whether the line is ringing.
class CMsgModemMessage : public CMsgPoolType
{
public:
    CMsgModemMessage() = default;
    CMsgModemMessage(const std::string& text, bool ringing) : m_strText(text), m_bRinging(ringing)
    {
    }
    int GetType() const override { return MSG_POOL_MODEM_MESSAGE; }

    std::string m_strText;
    bool m_bRinging = false;
};
