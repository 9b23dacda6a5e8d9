#pragma once

#include "SendReportSettings.h"
#include "WorkerThread.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <string>

class CObjMain;
class ClientDialogs;
class SendReportWriter;

// The send reports of sent faxes: shown on request, and saved by
// themselves when the options ask for it, once per fax, when its last
// number has ended. The settings are read once per user and kept until
// they are saved again. The reports are made and written on a worker
// thread of their own, which reads the fax-box store through a read-only
// connection of its own and touches nothing else of the client; what it
// wrote comes back by queued signals. Owned by the controller; all calls on
// the GUI thread.
class SendReportControl : public QObject
{
    Q_OBJECT

public:
    // The reports are of the faxes in the hub's fax-box store.
    explicit SendReportControl(CObjMain& hub, QObject* parent = nullptr);
    ~SendReportControl() override;

    // The report of a sent fax (list id), in its window.
    void Show(ClientDialogs& dialogs, unsigned listId);
    // The states of a sent fax (local id) changed: its report is saved if
    // it has now ended.
    void FaxChanged(uint32_t localId);
    // A fax list has landed: the faxes that ended since the last look (and
    // since saving was turned on) get their reports.
    void FaxListLanded();
    // The settings as kept for the user logged in.
    const SendReportSettings& Settings();

signals:
    // Reports saved by themselves since the last word, the newest last.
    void saved(int count, const QString& lastPath);
    void failed(const QString& folder, const QString& error);
    // The worker has done every request given so far (tests, benchmarks).
    void idle();

private:
    bool IsOn();
    void Looked(const std::string& userDir, qint64 newest);

    CObjMain& m_hub;
    WorkerThread m_thread{QStringLiteral("SendReportControl")};
    SendReportWriter* m_pWriter = nullptr;
    SendReportSettings m_settings;
    std::string m_strUserDir; // whose settings and look are kept
    int m_nGeneration = -1;
    // Faxes that ended at or after this time (the server's) are looked at
    // with the next fax list.
    qint64 m_nLookFrom = 0;
    int m_nPending = 0;
};
