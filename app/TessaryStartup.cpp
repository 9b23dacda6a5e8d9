#include "TessaryStartup.h"

#include "AppDir.h"
#include "CExFun.h"
#include "CObjConfig.h"
#include "CObjControl.h"
#include "CObjCurrentUser.h"
#include "CObjMain.h"
#include "CRenderlo.h"
#include "CUpdateConfig.h"
#include "CdlgLogin.h"
#include "CdlgTessary.h"
#include "ClientDialogsFactory.h"
#include "ClientWiring.h"
#include "CommandLineSends.h"
#include "ComposeLauncher.h"
#include "DemoSession.h"
#include "GbkCodec.h"
#include "MessageSink.h"
#include "ProgramRunner.h"
#include "QtChineseTranslation.h"
#include "SessionControl.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

// One channel per user and program folder, as the lock is one per folder.
QString TessaryStartup::ChannelName(const QString& appDir)
{
    const QByteArray folder = QFileInfo(appDir).canonicalFilePath().toUtf8();
    return QStringLiteral("Tessary-") +
           QString::fromLatin1(
               QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16));
}

// The lock's name holds "greywind"; a crashed run's lock is taken over,
// since its process is gone. Both files lie in the data folder, the program
// folder unless the programs are installed into the system. The channel is
// named after the program folder, which every later start knows; the
// demo's after its own folder, which every later --demo knows.
TessaryStartup::TessaryStartup(const QString& dataDir, bool demo)
    : m_appDir(GbkCodec::PathFromGbk(GetAppDir())), m_dataDir(dataDir), m_bDemo(demo),
      m_channelName(ChannelName(demo ? dataDir : m_appDir)),
      m_writeTest(dataDir + QStringLiteral("UAC")),
      m_instanceLock(dataDir + QStringLiteral("greywind.lock")), m_channel(m_channelName)
{
    m_writeTest.setAutoRemove(true);
    m_instanceLock.setStaleLockTime(0);
}

TessaryStartup::~TessaryStartup() = default;

bool TessaryStartup::OpenWriteTest()
{
    const QString problem = QString::fromStdString(UserFolderProblem());
    if (!problem.isEmpty())
    {
        MessageSink::Instance().Show(
            nullptr, QMessageBox::Warning, QStringLiteral("运行错误提示!"),
            QStringLiteral("用户数据文件夹不安全,程序没有启动:%1\nThe user's data folder is not "
                           "safe to use: %1")
                .arg(problem));
        return false;
    }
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
    const QString helper = m_appDir + QStringLiteral("Swapwell");
    if (QFileInfo(helper).isExecutable())
        ProgramRunner::StartDetached(helper, QStringList(), m_appDir);
    else
        CExFun::ShowMessage(QStringLiteral("找不到更新程序,请到官网重新下载软件安装."));
    return true;
}

bool TessaryStartup::TakeInstanceLock()
{
    // A lock that cannot be made at all does not stop the start.
    return m_instanceLock.tryLock(0) || m_instanceLock.error() != QLockFile::LockFailedError;
}

int TessaryStartup::HandOverToRunningCopy(const QString& verb, const QStringList& arguments)
{
    const InstanceChannel::Delivery delivery =
        InstanceChannel::Send(m_channelName, verb, arguments);
    if (!delivery.delivered)
        return TellUnreachable(delivery.error);
    if (!delivery.reply.text.isEmpty())
        std::fprintf(delivery.reply.code == 0 ? stdout : stderr, "%s\n",
                     delivery.reply.text.toLocal8Bit().constData());
    return delivery.reply.code;
}

// A running copy this one cannot reach (another temporary folder, a socket
// it cannot open) is told with the reason on standard error and in a
// message that waits for nobody: this copy ends when it is closed, or by
// itself after a while, never staying on.
int TessaryStartup::TellUnreachable(const QString& error)
{
    constexpr int kNoticeMs = 20000;
    constexpr int kUnreachable = 5; // as the command line's "client could not be reached"
    const QString why =
        QStringLiteral("程序已在运行,但无法联系它:%1\nThe client runs already but cannot be "
                       "reached: %1")
            .arg(error);
    std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
    if (MessageSink::Instance().Recorder() != nullptr)
    {
        MessageSink::Instance().Information(nullptr, QStringLiteral("Tessary"), why);
        return kUnreachable;
    }
    QMessageBox notice(QMessageBox::Information, QStringLiteral("Tessary"), why, QMessageBox::Ok);
    notice.setWindowModality(Qt::NonModal);
    QObject::connect(&notice, &QMessageBox::finished, qApp, &QCoreApplication::quit);
    QTimer::singleShot(kNoticeMs, qApp, &QCoreApplication::quit);
    notice.show();
    QApplication::exec();
    return kUnreachable;
}

bool TessaryStartup::StartDemoServer()
{
    m_pDemo = std::make_unique<DemoSession>();
    QString error;
    if (m_pDemo->Start(m_dataDir, &error))
        return true;
    const QString why =
        QStringLiteral("演示服务器无法启动:%1\nThe demo server could not start: %1").arg(error);
    std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
    MessageSink::Instance().Show(nullptr, QMessageBox::Warning, QStringLiteral("Tessary"), why);
    m_pDemo.reset();
    return false;
}

void TessaryStartup::ListenForLaterStarts()
{
    // Before the login the login dialog (or a box over it) comes forward,
    // after it the main window and whatever modal window it has open.
    m_channel.SetHandler(QStringLiteral("activate"),
                         [this](const QStringList&)
                         {
                             CObjControl* control = m_pControl;
                             if (m_bLoggedIn && control && control->GetdlgTessary())
                                 control->GetdlgTessary()->BringToFront();
                             if (QWidget* modal = QApplication::activeModalWidget())
                             {
                                 modal->raise();
                                 modal->activateWindow();
                             }
                             return ChannelReply{};
                         });
    QString error;
    if (!m_channel.Listen(&error))
        qWarning("later starts cannot reach this copy: %s", qPrintable(error));
}

const QString TessaryStartup::kForCommandLine = QStringLiteral("-for-command-line");

void TessaryStartup::ListenForCommandLine()
{
    const ChannelReply notLoggedIn{3, QStringLiteral("未登录 Not logged in")};
    m_channel.SetHandler(QStringLiteral("send"), [this, notLoggedIn](const QStringList& arguments)
                         { return m_pSends ? m_pSends->Take(arguments) : notLoggedIn; });
    m_channel.SetHandler(QStringLiteral("send-status"),
                         [this, notLoggedIn](const QStringList& arguments)
                         { return m_pSends ? m_pSends->Status(arguments) : notLoggedIn; });
    m_channel.SetHandler(QStringLiteral("fetch"), [this, notLoggedIn](const QStringList& arguments)
                         { return m_pSends ? m_pSends->Fetch(arguments) : notLoggedIn; });
}

void TessaryStartup::LoadTranslation()
{
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() +
                                     QStringLiteral("/plugins"));
    QtChineseTranslation::Install(m_appDir);
}

// Folders of earlier runs that ended without tidying up; the scan of the
// temporary folder waits until the login dialog is up.
void TessaryStartup::RemoveLeftoversOnce()
{
    if (m_bLeftoversRemoved)
        return;
    m_bLeftoversRemoved = true;
    CRenderlo::RemoveLeftovers();
}

bool TessaryStartup::StartsInTray(const QStringList& arguments)
{
    const int at = DemoSession::Requested(arguments) ? 2 : 1;
    return arguments.size() > at && arguments.at(at) == QLatin1String("-startup");
}

QString TessaryStartup::UnknownClientArgument(const QStringList& arguments)
{
    const QStringList options{QStringLiteral("-startup"), kForCommandLine};
    for (int i = DemoSession::Requested(arguments) ? 2 : 1; i < arguments.size(); ++i)
        if (!options.contains(arguments.at(i)))
            return arguments.at(i);
    return QString();
}

int TessaryStartup::Run(const QStringList& arguments)
{
    // Before any box: "程序已在运行." has Chinese buttons too.
    LoadTranslation();
    if (!OpenWriteTest() || StartPendingUpgrade())
        return 0;
    if (!TakeInstanceLock())
        return HandOverToRunningCopy(QStringLiteral("activate"), arguments.mid(1));
    if (m_bDemo && !StartDemoServer())
        return 1;
    // Started for the command line, the client is to convert what it is
    // handed: its Ghostscript starts while it logs in (no office suite: a
    // PDF needs none, and an office document starts its own).
    if (arguments.contains(kForCommandLine) &&
        CObjConfig::GetInt(CONFIG_ATTA_SERVER_CONVERT, 0) == 0)
        CRenderlo::WarmUpGhostscript();

    WireClientBeforeHub();
    CObjMain* hub = &MakeHub();
    // Attachments converted here go through the office suite: it starts
    // while the user composes, not at the client's start.
    SetComposeWarmUp(
        []
        {
            if (CObjConfig::GetInt(CONFIG_ATTA_SERVER_CONVERT, 0) == 0)
                CRenderlo::WarmUp();
        });
    int result = 0;
    CdlgLogin::SetLogInWithSavedAccount(arguments.contains(kForCommandLine));
    // 注销 and 切换账号 end a session as 退出 does, and a new one starts
    // from the login dialog with a new hub: nothing of the account before
    // is left to show.
    QString account;
    for (CObjControl::Relogin relogin = RunSession(*hub, arguments, &result, &account);
         relogin != CObjControl::Relogin::None;
         relogin = RunSession(*hub, arguments, &result, &account))
    {
        CdlgLogin::SetLogInWithSavedAccount(false);
        CdlgLogin::SetOpening(relogin == CObjControl::Relogin::OtherAccount
                                  ? CdlgLogin::Opening::ForAnotherAccount
                                  : CdlgLogin::Opening::AfterLogout,
                              account);
        hub = &MakeHub();
    }
    m_pDemo.reset(); // the client has logged out of its server
    m_instanceLock.unlock();
    return result;
}

CObjMain& TessaryStartup::MakeHub()
{
    CObjMain* hub = *CObjMain::Instance();
    WireClientHub(hub);
    return *hub;
}

CObjControl::Relogin TessaryStartup::RunSession(CObjMain& hub, const QStringList& arguments,
                                                int* result, QString* account)
{
    std::unique_ptr<CdlgTessary> window;
    // The controller goes before the window, and before the hub: it
    // detaches from the hub's events.
    auto control = std::make_unique<CObjControl>(hub);
    m_pControl = control.get();
    control->SetDialogs(std::make_unique<ClientDialogsFactory>(*control));
    control->SetMainWindowMaker(
        [this, &window]
        {
            RemoveLeftoversOnce();
            window = std::make_unique<CdlgTessary>();
            return window.get();
        });
    ListenForLaterStarts();
    ListenForCommandLine();
    // kill, a logout or a shutdown ends the client as its 退出 does.
    TerminationSignals quitOnSignal([&control]
                                    { control->Ctl_Quit(TerminationSignals::kDeadlineMs / 3); });
    if (control->Session()->ShowLoginDialog() == 2)
    {
        m_bLoggedIn = true;
        CommandLineSends sends(hub, *control);
        m_pSends = &sends;
        control->MakeMainWindow();
        window->show();
        if (StartsInTray(arguments))
            window->TrayShowWindow();
        *result = QCoreApplication::exec();
        m_pSends = nullptr;
    }
    // A signal ends the program, whatever the user asked before it.
    const CObjControl::Relogin relogin =
        quitOnSignal.Signalled() ? CObjControl::Relogin::None : control->ReloginAsked();
    // The program ends: what its helpers were doing is of no use now, and
    // waiting for them would hold the end up (a Ghostscript on a long PDF,
    // a LibreOffice on a document). Nothing of theirs is kept: no answer of
    // the work they served runs once the event loop has ended.
    if (relogin == CObjControl::Relogin::None)
        ProgramRunner::EndEveryChild();
    *account = GbkCodec::ToUnicode(hub.GetCurrentUser()->GetAccount());
    m_channel.SetHandler(QStringLiteral("activate"), nullptr);
    m_bLoggedIn = false;
    // The controller detaches from the hub's events, so it goes first.
    m_pControl = nullptr;
    control.reset();
    CObjMain::Release();
    return relogin;
}
