#pragma once

#include "CInterfaceTask.h"

#include <cstdint>
#include <list>

struct LINE_MSG_Fax_Req_State_Ack;

// Asks the server for the send state of a few faxes (sent, marketing, or in
// the server's conversion pool) and writes what changed into the fax-box
// store, announcing each change; the end of the run is announced so the
// controller can fetch the images of finished faxes.
class CobjtCheckFaxState : public CInterfaceTask
{
public:
    CobjtCheckFaxState();

    // Filled together by the creator, one entry each per fax.
    std::list<uint32_t> m_listFaxId;
    std::list<uint8_t> m_listPoolType;

protected:
    void Process(int kind, void* data, int length) override;

private:
    void SendNextRequest();
    void OnStateAck(const void* data, int length);
    void UpdateSendFax(const LINE_MSG_Fax_Req_State_Ack& ack);
    void UpdateMarketFax(const LINE_MSG_Fax_Req_State_Ack& ack);
    void UpdateConvertingFax(const LINE_MSG_Fax_Req_State_Ack& ack);

    uint8_t m_nLastCallRef = 255;
};
