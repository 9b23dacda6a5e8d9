#include "ModemControl.h"

#include "CObjModemRecv.h"
#include "CObjModemSend.h"
#include "ClientDialogs.h"
#include "ModemMonitorView.h"
#include "GbkCodec.h"
#include "XEvents.h"

ModemControl::ModemControl(QObject* parent) : QObject(parent), m_pModemSend(new CObjModemSend(this))
{
}

ModemControl::~ModemControl() = default;

void ModemControl::SetDialogs(ClientDialogs* dialogs)
{
    m_pDialogs = dialogs;
}

// Made at its first message or when asked for: the start does without it.
ModemMonitorView* ModemControl::ModemMonitor()
{
    if (m_pMonitor == nullptr && m_pDialogs != nullptr)
        m_pMonitor = m_pDialogs->MakeModemMonitor();
    return m_pMonitor.get();
}

void ModemControl::ShowModemMonitor()
{
    if (ModemMonitorView* monitor = ModemMonitor())
        monitor->ShowInFront();
}

void ModemControl::DeviceReport(const XModemDeviceEvent& report)
{
    ModemMonitorView* monitor = ModemMonitor();
    if (monitor != nullptr)
        monitor->AddMessage(GbkCodec::ToUnicode(report.m_strText));
    if (CObjModemRecv::IsMissingModemText(report.m_strText))
        emit statusText(GbkCodec::ToUnicode(report.m_strText).simplified());
    if (report.m_bRinging && monitor != nullptr)
        monitor->ShowRinging();
}
