#pragma once

#include <QEventLoop>
#include <QObject>
#include <QString>

class CInterfaceInstallPlatform;
class QTextStream;

// The printer installer without a display (over ssh, in a package script):
// the same steps and exit codes as its window, told as lines on standard
// error, the end on standard output.
class CSetvaneTerminal : public QObject
{
    Q_OBJECT

public:
    // command: the installer as it was started, for the advice to use sudo.
    CSetvaneTerminal(CInterfaceInstallPlatform& platform, const QString& programFolder,
                     const QString& command, QTextStream& out, QTextStream& err);

    // Runs the install to its end in an event loop of its own: 0 when the
    // printer is installed, 1 when the rights are lacking or a step failed.
    int Run();

protected:
    void customEvent(QEvent* event) override;

private:
    void Say(const QString& text);

    CInterfaceInstallPlatform& m_platform;
    const QString m_strProgramFolder;
    const QString m_strCommand;
    QTextStream& m_out;
    QTextStream& m_err;
    QEventLoop m_loop;
    int m_nSteps = 0;
    int m_nExitCode = -1; // -1 while the install runs
};
