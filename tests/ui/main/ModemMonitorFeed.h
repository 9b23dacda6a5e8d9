#pragma once

#include "CInterfaceObserver.h"
#include "CdlgModemMessage.h"
#include "GbkCodec.h"
#include "XEvents.h"

// What the controller does with a modem status event: the monitor logs its
// text and comes up when the line rings.
class ModemMonitorFeed : public CInterfaceObserver
{
public:
    explicit ModemMonitorFeed(CdlgModemMessage* monitor) : m_monitor(monitor) {}
    void UpdateObserver(CXEvent* event) override
    {
        if (event->GetType() != XEVENT_MODEM_DEVICE)
            return;
        auto* device = static_cast<XModemDeviceEvent*>(event);
        m_monitor->AddMessage(GbkCodec::ToUnicode(device->m_strText));
        if (device->m_bRinging)
            m_monitor->setVisible(true);
    }

private:
    CdlgModemMessage* m_monitor;
};
