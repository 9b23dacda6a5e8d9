#pragma once

#include <QObject>
#include <QProcess>

class CXEvent;

// The upgrade check: asks the server for the upgrade description (on its
// timer and when the user asks), tells the user what it found, runs the
// downloader and, once files wait, the update helper that installs them.
class UpgradeControl : public QObject
{
    Q_OBJECT

public:
    explicit UpgradeControl(QObject* parent = nullptr);
    ~UpgradeControl() override;

    // The server's answer to the upgrade query.
    void UpdateEvent(CXEvent* event);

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

private slots:
    void Slot_ProcessUpdate(int exitCode, QProcess::ExitStatus exitStatus);
    void Slot_ProcessError(QProcess::ProcessError error);

private:
    void OnUpgradeVerdict(int verdict);
    void StartDownloader(int mode);
};
