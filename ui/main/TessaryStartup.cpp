#include "TessaryStartup.h"

#include "AppDir.h"
#include "CExFun.h"
#include "CObjControl.h"
#include "CObjMain.h"
#include "CUpdateConfig.h"
#include "CdlgTessary.h"
#include "ClientWiring.h"
#include "GbkCodec.h"
#include "MessageSink.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>

// The lock's name holds "greywind"; a crashed run's lock is taken over,
// since its process is gone. Both files lie in the data folder, the program
// folder unless the programs are installed into the system.
TessaryStartup::TessaryStartup(const QString& dataDir)
    : m_dataDir(dataDir), m_writeTest(dataDir + QStringLiteral("UAC")),
      m_instanceLock(dataDir + QStringLiteral("greywind.lock"))
{
    m_writeTest.setAutoRemove(true);
    m_instanceLock.setStaleLockTime(0);
}

bool TessaryStartup::OpenWriteTest()
{
    if (m_writeTest.open())
        return true;
    MessageSink::Instance().Show(
        nullptr, QMessageBox::Information, QStringLiteral("运行错误提示!"),
        QStringLiteral("运行权限过低，请用管理员权限运行软件或安装到非系统分区。"));
    return false;
}

bool TessaryStartup::StartPendingUpgrade()
{
    // The system's packages update an installed client; nothing of ours waits.
    if (IsSystemInstall())
        return false;
    const std::string dir = GbkCodec::PathToGbk(m_dataDir);
    const CUpdateConfig config(dir + "UpdateConfig.cfg", dir + "ModuleVer.cfg", GetAppDir());
    if (config.GetPendingModules().empty())
        return false;
    const QString appDir = GbkCodec::PathFromGbk(GetAppDir());
    const QString helper = appDir + QStringLiteral("Swapwell");
    if (QFileInfo(helper).isExecutable())
        QProcess::startDetached(helper, {}, appDir);
    else
        CExFun::ShowMessage(QStringLiteral("找不到更新程序,请到官网重新下载软件安装."));
    return true;
}

bool TessaryStartup::TakeInstanceLock()
{
    if (m_instanceLock.tryLock(0) || m_instanceLock.error() != QLockFile::LockFailedError)
        return true; // a lock that cannot be made at all does not stop the start
    CExFun::ShowMessage(QStringLiteral("程序已在运行."));
    return false;
}

void TessaryStartup::LoadTranslation()
{
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() +
                                     QStringLiteral("/plugins"));
    const QString name = QStringLiteral("qt_zh_CN.qm");
    // The program folder's copy first, then the one Qt brings.
    if (m_translator.load(GbkCodec::PathFromGbk(GetAppDir()) + name) ||
        m_translator.load(name, QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&m_translator);
}

bool TessaryStartup::StartsInTray(const QStringList& arguments)
{
    return arguments.size() > 1 && arguments.at(1) == QLatin1String("-startup");
}

int TessaryStartup::Run(const QStringList& arguments)
{
    if (!OpenWriteTest() || StartPendingUpgrade() || !TakeInstanceLock())
        return 0;
    LoadTranslation();

    WireClientBeforeHub();
    WireClientHub(*CObjMain::Instance());
    int result = 0;
    {
        CdlgTessary window;
        CObjControl::Instance(&window);
        if (CObjControl::Instance()->ShowLoginDialog() == 2)
        {
            window.show();
            if (StartsInTray(arguments))
                window.TrayShowWindow();
            result = QCoreApplication::exec();
        }
        // The controller detaches from the hub's events, so it goes first.
        CObjControl::Release();
        CObjMain::Release();
    }
    m_instanceLock.unlock();
    return result;
}
