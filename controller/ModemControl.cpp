/*
 * Joins the local modem to the client through three parts. The monitor window is made lazily. The
 * receiver is program-wide and reached through CObjModemRecv::Instance. The sender is parented to
 * this control. Device reports go through DeviceReport into the monitor, and missing-modem texts
 * also go to the status line. ApplyReceiverSettings reapplies the saved configuration. FindModems
 * is static and lists devices and denied ports without touching any instance.
 */
#include "ModemControl.h"

#include "AppDir.h"
#include "CObjConfig.h"
#include "CObjModemList.h"
#include "CObjModemRecv.h"
#include "CObjModemSend.h"
#include "ClientDialogs.h"
#include "GbkCodec.h"
#include "ModemMonitorView.h"
#include "XEvents.h"

ModemControl::ModemControl(CObjMain& hub, QObject* parent)
    : QObject(parent), m_hub(hub), m_pModemSend(new CObjModemSend(hub, this))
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
    // Until SetDialogs gives an opener, no monitor is made and null comes back. After that, the
    // first call makes the monitor and later calls reuse it.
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
    // simplified trims the text and collapses runs of whitespace, so a multi-line device text fits
    // the one-line status.
    if (CObjModemRecv::IsMissingModemText(report.m_strText))
        emit statusText(GbkCodec::ToUnicode(report.m_strText).simplified());
    // A ring brings up the monitor only when one could be made.
    if (report.m_bRinging && monitor != nullptr)
        monitor->ShowRinging();
}

void ModemControl::StartReceiver(const QString& port, int rings, bool autoAnswer)
{
    // The old instance is freed first, so Instance builds a new receiver for this port.
    CObjModemRecv::FreeInstance();
    CObjModemRecv* receiver = CObjModemRecv::Instance(m_hub);
    StuModemParam param;
    param.strPort = GbkCodec::FromUnicode(port);
    // A fax the receiver takes in is written to Modem.tiff in the data folder.
    param.strFaxFile = GetDataDir() + "Modem.tiff";
    receiver->Start(param);
    receiver->SetRingNumber(rings);
    receiver->SetAutoAnswer(autoAnswer);
}

void ModemControl::ApplyReceiverSettings()
{
    CObjModemRecv* receiver = CObjModemRecv::Instance(m_hub);
    // Missing settings mean 0 rings and no auto answer. A missing CONFIG_RECV_MODEM_FAX counts as
    // 0, which stops the receiver.
    receiver->SetRingNumber(CObjConfig::GetInt(CONFIG_RING_NUMBER, 0));
    receiver->SetAutoAnswer(CObjConfig::GetInt(CONFIG_IS_AUTO_RECV, 0) != 0);
    if (CObjConfig::GetInt(CONFIG_RECV_MODEM_FAX, 0) == 0)
        receiver->Stop();
}

bool ModemControl::AnswerCall()
{
    CObjModemRecv* receiver = CObjModemRecv::Instance(m_hub);
    // A receiver that is not running is never asked to answer.
    if (!receiver->IsRunning())
        return false;
    receiver->AnswerNow();
    return true;
}

ModemChoices ModemControl::FindModems()
{
    const CObjModemList found;
    ModemChoices choices;
    // Port and friendly name are converted from GBK, in the order the list gives them.
    for (int i = 0; i < found.GetCount(); ++i)
    {
        const StuModemDevice* device = found.GetDevice(i);
        choices.modems.push_back({GbkCodec::ToUnicode(std::string(device->PortName)),
                                  GbkCodec::ToUnicode(std::string(device->FriendlyName))});
    }
    choices.hasModem = found.HasModem();
    for (const std::string& port : found.GetDeniedPorts())
        choices.deniedPorts << QString::fromStdString(port);
    return choices;
}
