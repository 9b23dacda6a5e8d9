#include "ModemControl.h"

#include "CObjModemRecv.h"
#include "CObjModemSend.h"
#include "CdlgModemMessage.h"
#include "GbkCodec.h"
#include "XEvents.h"

ModemControl::ModemControl(QObject* parent) : QObject(parent), m_pModemSend(new CObjModemSend(this))
{
}

ModemControl::~ModemControl()
{
    delete m_pdlgModemMessage;
}

// Made at its first message or when asked for: the start does without it.
CdlgModemMessage* ModemControl::ModemMonitor()
{
    if (m_pdlgModemMessage == nullptr)
    {
        m_pdlgModemMessage = new CdlgModemMessage(nullptr);
        m_pdlgModemMessage->setModal(false);
        m_pdlgModemMessage->hide();
    }
    return m_pdlgModemMessage;
}

void ModemControl::ShowModemMonitor()
{
    // showNormal also brings back a monitor the user minimised.
    CdlgModemMessage* monitor = ModemMonitor();
    monitor->showNormal();
    monitor->raise();
    monitor->activateWindow();
}

void ModemControl::DeviceReport(const XModemDeviceEvent& report)
{
    ModemMonitor()->AddMessage(GbkCodec::ToUnicode(report.m_strText));
    if (CObjModemRecv::IsMissingModemText(report.m_strText))
        emit statusText(GbkCodec::ToUnicode(report.m_strText).simplified());
    if (report.m_bRinging)
        ModemMonitor()->setVisible(true);
}
