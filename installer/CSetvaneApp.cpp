#include "CSetvaneApp.h"

#include "AppDir.h"
#include "CInterfaceInstallPlatform.h"
#include "CSetvaneDlg.h"
#include "GbkCodec.h"
#include "MessageSink.h"

#include <QCoreApplication>

int CSetvaneApp::InitInstance()
{
    QCoreApplication::setOrganizationName(QStringLiteral("应用程序向导生成的本地应用程序"));
    if (!m_platform.IsAdministrator())
    {
        MessageSink::Instance().Warning(
            nullptr, QStringLiteral("提示"),
            QStringLiteral("安装虚拟打印机需要管理员权限。\n请以 root 身份运行本程序,例如: sudo %1")
                .arg(QCoreApplication::applicationFilePath()));
        return 1;
    }
    CSetvaneDlg dlg(m_platform, GbkCodec::PathFromGbk(GetAppDir()));
    dlg.exec();
    return 0;
}
