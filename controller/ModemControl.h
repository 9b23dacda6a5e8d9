#pragma once

#include <QObject>
#include <QString>

#include <memory>

class CObjModemSend;
class ClientDialogs;
class ModemMonitorView;
class XModemDeviceEvent;

// The local fax modem as the client shows and uses it: the monitor its
// reports are logged in (up by itself when a call rings) and the sender of
// faxes through it.
class ModemControl : public QObject
{
    Q_OBJECT

public:
    explicit ModemControl(QObject* parent = nullptr);
    ~ModemControl() override;

    // Faxes sent through the local modem.
    CObjModemSend* ModemSender() const { return m_pModemSend; }
    // The windows' opener the monitor comes from (none: no monitor).
    void SetDialogs(ClientDialogs* dialogs);
    // The fax monitor the modem events are logged in; made at its first use.
    ModemMonitorView* ModemMonitor();
    // A report of the modem receiver: logged; a ring brings the monitor up.
    void DeviceReport(const XModemDeviceEvent& report);

signals:
    // A report the status line is to show (no modem found).
    void statusText(const QString& text);

public slots:
    void ShowModemMonitor();

private:
    ClientDialogs* m_pDialogs = nullptr;
    std::unique_ptr<ModemMonitorView> m_pMonitor;
    CObjModemSend* m_pModemSend = nullptr;
};
