#pragma once

#include "ClientDialogs.h"
#include "ProgramRunner.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <sys/types.h>

class QTimer;

class CObjMain;
class CUpdateConfig;
class CXEvent;
class UserInputHold;

// The upgrade check: asks the server for the upgrade description (on its
// timer and when the user asks), tells the user what it found, runs the
// downloader and, once files wait, the update helper that installs them.
class UpgradeControl : public QObject
{
    Q_OBJECT

public:
    // The query is queued with the hub.
    explicit UpgradeControl(CObjMain& hub, QObject* parent = nullptr);
    ~UpgradeControl() override;

    // Where the user is asked and told; without them nothing is fetched.
    void SetDialogs(ClientDialogs* dialogs) { m_pDialogs = dialogs; }

    // The server's answer to the upgrade query.
    void UpdateEvent(CXEvent* event);

    // Whether the client takes no user input: a forced upgrade's downloader runs.
    bool HoldsUserInput() const { return m_inputHold != nullptr; }

    // The last downloader started, while it runs and after it has ended.
    struct DownloaderRun
    {
        pid_t pid = -1;
        QStringList arguments;
        bool running = false;
        ProgramOutcome ended; // once it no longer runs
    };
    // Null before a downloader was started.
    const DownloaderRun* Downloader() const { return m_downloader.get(); }

signals:
    // Downloaded files wait for the update helper: the user may start it.
    void upgradeWaiting();
    // A forced upgrade the client cannot run without was not made.
    void quitNeeded();

public slots:
    // The timer's check: says nothing when nothing is found.
    void Time_UpdateClient();
    void Ctl_UpdateClient();
    void NowUpdateApp();

private:
    // Nothing is fetched, let alone installed, before the user has seen
    // what would be, and from where.
    bool UserAgreesToDownload(const CUpdateConfig& config) const;
    // A box of information; true for its first button.
    bool Inform(const QString& title, const QString& text,
                ClientDialogs::Buttons buttons = ClientDialogs::Buttons::Ok) const;
    void OnUpgradeVerdict(int verdict);
    void StartDownloader(int mode);
    // Looks whether the downloader has ended, and acts on how it ended.
    void WatchDownloader();
    void OnDownloaderEnded(int exitCode);
    void TellHelperDidNotStart();

    CObjMain& m_hub;
    ClientDialogs* m_pDialogs = nullptr;
    std::unique_ptr<DownloaderRun> m_downloader;
    QTimer* m_downloaderWatch = nullptr;
    // While a forced upgrade's downloader runs.
    std::unique_ptr<UserInputHold> m_inputHold;
};
