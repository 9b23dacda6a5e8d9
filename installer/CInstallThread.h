#pragma once

#include "WorkerThread.h"

#include <QEvent>
#include <QObject>
#include <QString>

class CInterfaceInstallPlatform;

// Posted by the worker to the dialog after each install stage, without data.
const QEvent::Type WM_INSTALL_STEP = QEvent::Type(QEvent::User + 125);

// The worker of the printer installer: makes sure the print spooler runs,
// installs the printer "eFax" when it is missing, and copies the conversion
// libraries from the maker's folder beside the client. A step that fails
// ends the run with sig_Failed, naming what failed; no step after it runs.
// The steps run on a worker; the signals reach the dialog queued. The
// run reaches this object throughout, so its owners delete it only once the
// run has ended (the dialog cannot be closed before, the terminal waits for
// the end): the worker's end waits for a run only up to its deadline.
class CInstallThread : public QObject
{
    Q_OBJECT
public:
    // programFolder ends with '/'.
    CInstallThread(CInterfaceInstallPlatform& platform, const QString& programFolder,
                   QObject* stepReceiver, QObject* parent = nullptr);

    // Replaces the target, or writes it anew; the old file stays whole
    // until the copy is complete.
    static bool CopyOverwriting(const QString& from, const QString& to);

    void Start();

signals:
    void sig_StatusText(const QString& text);
    // The install stopped; the text says which command or file failed and why.
    void sig_Failed(const QString& message);

private:
    void Run();
    void PostInstallStep();
    void RestoreSystemLibraryOnXp();
    bool StartSpooler();
    bool InstallPrinter();
    // False, and the install stopped with the reason, when a queue of the
    // printer's name prints to another device.
    bool LeavesOtherQueue();
    // True for an empty error; otherwise reports it.
    bool Succeeded(const QString& error);
    void CopyLibraries();

    CInterfaceInstallPlatform& m_platform;
    const QString m_strProgramFolder;
    QObject* const m_pStepReceiver;
    WorkerThread m_worker{QStringLiteral("Install")}; // last: goes first
};
