#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CObjMain;
class CObjModemSend;
class ClientDialogs;
class ModemMonitorView;
class XModemDeviceEvent;

// The modems the options dialog offers, as the ports answered.
struct ModemChoices
{
    struct Modem
    {
        QString port; // what the receiver opens
        QString name; // for people
    };
    std::vector<Modem> modems; // the simulated line last
    // Whether a port where a modem answers is listed (not only the
    // simulated line).
    bool hasModem = false;
    // Ports present that the user may not open (not in the dialout group).
    QStringList deniedPorts;
};

// The local fax modem as the client shows and uses it: the monitor its
// reports are logged in (up by itself when a call rings), the sender of
// faxes through it and the receiver that answers its calls.
class ModemControl : public QObject
{
    Q_OBJECT

public:
    // The receiver hands its faxes and reports to the hub; the sender keeps
    // its faxes in the hub's store.
    explicit ModemControl(CObjMain& hub, QObject* parent = nullptr);
    ~ModemControl() override;

    // Faxes sent through the local modem.
    CObjModemSend* ModemSender() const { return m_pModemSend; }
    // The windows' opener the monitor comes from (none: no monitor).
    void SetDialogs(ClientDialogs* dialogs);
    // The fax monitor the modem events are logged in; made at its first use.
    ModemMonitorView* ModemMonitor();
    // A report of the modem receiver: logged; a ring brings the monitor up.
    void DeviceReport(const XModemDeviceEvent& report);

    // ---- the receiver, one for the whole program
    // Starts it anew on the port (a device the options offer).
    void StartReceiver(const QString& port, int rings, bool autoAnswer);
    // Hands it the saved ring count and answer mode; stops it when the
    // settings no longer receive faxes through the modem.
    void ApplyReceiverSettings();
    // Has a ringing call answered; false when no modem listens.
    bool AnswerCall();
    // Asks the ports which modems answer: a second or more, never on the
    // window's thread.
    static ModemChoices FindModems();

signals:
    // A report the status line is to show (no modem found).
    void statusText(const QString& text);

public slots:
    void ShowModemMonitor();

private:
    CObjMain& m_hub;
    ClientDialogs* m_pDialogs = nullptr;
    std::unique_ptr<ModemMonitorView> m_pMonitor;
    CObjModemSend* m_pModemSend = nullptr;
};
