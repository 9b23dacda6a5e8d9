#pragma once

#include "CMsgPoolType.h"
#include "FaxInfoTypes.h"

// A fax the modem received and saved: its received-box record, whose
// fax_seq_id is already the fax's local id (from the receive numbering).
class CMsgModemFax : public CMsgPoolType
{
public:
    CMsgModemFax() = default;
    explicit CMsgModemFax(const FAX_INFO_RECV& fax) : m_stFax(fax) {}
    int GetType() const override { return MSG_POOL_MODEM_FAX; }

    FAX_INFO_RECV m_stFax;
};
