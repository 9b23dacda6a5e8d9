/*
 * Implements the installer's entry point. A non-root user is refused, with the reason on standard
 * error in both languages and in a message box. Otherwise the install dialog runs modally, and its
 * result becomes the exit code. Failures and the success line are also echoed on the terminal.
 */
#include "CSetvaneApp.h"

#include "AppDir.h"
#include "CInterfaceInstallPlatform.h"
#include "CSetvaneDlg.h"
#include "GbkCodec.h"
#include "MessageSink.h"

#include <QCoreApplication>
#include <cstdio>

QString CSetvaneApp::RightsLackingText(const QString& command)
{
    return QStringLiteral("安装虚拟打印机需要管理员权限。\n请以 root 身份运行本程序,例如: sudo %1")
        .arg(command);
}

QString CSetvaneApp::RightsLackingEnglish(const QString& command)
{
    return QStringLiteral("Installing the virtual printer needs administrator rights: run it as "
                          "root, e.g. sudo %1")
        .arg(command);
}

int CSetvaneApp::InitInstance()
{
    QCoreApplication::setOrganizationName(QStringLiteral("应用程序向导生成的本地应用程序"));
    if (!m_platform.IsAdministrator())
    {
        // The first argument is the command as it was started, so the refusal can suggest
        // rerunning it under sudo. It is empty when there are no arguments.
        const QString command = QCoreApplication::arguments().value(0);
        const QString refusal = RightsLackingText(command);
        // Said on the terminal too: the window may be far from where it was started.
        std::fprintf(
            stderr, "setvane: %s\nsetvane: %s\n",
            QString(refusal).replace(QLatin1Char('\n'), QLatin1Char(' ')).toLocal8Bit().constData(),
            RightsLackingEnglish(command).toLocal8Bit().constData());
        MessageSink::Instance().Warning(nullptr, QStringLiteral("提示"), refusal);
        return 1;
    }
    CSetvaneDlg dlg(m_platform, GbkCodec::PathFromGbk(GetAppDir()));
    // Also said on the terminal, for an administrator working there.
    QObject::connect(&dlg, &CSetvaneDlg::sig_InstallFailed,
                     [](const QString& message)
                     {
                         std::fprintf(stderr, "setvane: %s\n", message.toLocal8Bit().constData());
                         // Flushed at once so the line is out before the message box that follows
                         // it.
                         std::fflush(stderr);
                     });
    // Rejected means a step failed, because the dialog gives the user no way to cancel.
    if (dlg.exec() != QDialog::Accepted)
        return 1;
    std::printf("setvane: %s\n", QStringLiteral("打印机 eFax 已安装。").toLocal8Bit().constData());
    return 0;
}
