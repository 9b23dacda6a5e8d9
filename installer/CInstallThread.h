#pragma once

#include <QEvent>
#include <QString>
#include <QThread>

class CInterfaceInstallPlatform;

// Posted by the worker to the dialog after each install stage, without data.
const QEvent::Type WM_INSTALL_STEP = QEvent::Type(QEvent::User + 125);

// The worker of the printer installer: makes sure the print spooler runs,
// installs the printer "eFax" when it is missing, and copies the conversion
// libraries from the maker's folder beside the client. A step that fails
// ends the run with sig_Failed, naming what failed; no step after it runs.
class CInstallThread : public QThread
{
    Q_OBJECT
public:
    // programFolder ends with '/'.
    CInstallThread(CInterfaceInstallPlatform& platform, const QString& programFolder,
                   QObject* stepReceiver, QObject* parent = nullptr);

    // Replaces the target, or writes it anew; the old file stays whole
    // until the copy is complete.
    static bool CopyOverwriting(const QString& from, const QString& to);

signals:
    void sig_StatusText(const QString& text);
    // The install stopped; the text says which command or file failed and why.
    void sig_Failed(const QString& message);

protected:
    void run() override;

private:
    void PostInstallStep();
    void RestoreSystemLibraryOnXp();
    bool StartSpooler();
    bool InstallPrinter();
    // True for an empty error; otherwise reports it.
    bool Succeeded(const QString& error);
    void CopyLibraries();

    CInterfaceInstallPlatform& m_platform;
    const QString m_strProgramFolder;
    QObject* const m_pStepReceiver;
};
