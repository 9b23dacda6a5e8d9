#include "UpgradeControl.h"

#include "AppDir.h"
#include "CExFun.h"
#include "CObjConfig.h"
#include "CObjControl.h"
#include "CObjMain.h"
#include "CUpdateConfig.h"
#include "CobjTaskPool.h"
#include "CobjtAppUpgrade.h"
#include "Constants.h"
#include "GbkCodec.h"
#include "ProgramRunner.h"
#include "UserInputHold.h"
#include "WebPages.h"
#include "XEvents.h"

#include <QFile>
#include <QTimer>

namespace
{
// What the upgrade query found.
enum UpgradeVerdict
{
    VERDICT_NOTHING = 1,    // nothing to fetch
    VERDICT_NEW_CLIENT = 2, // a newer client is published, installed by hand
    VERDICT_DOWNLOAD = 3,   // modules to download
};
// Update mode 1 lets the downloader start in the tray; 3 forces the upgrade.
constexpr int kModeQuiet = 1;
constexpr int kModeForced = 3;
// How often the client looks whether the downloader has ended.
constexpr int kDownloaderWatchMs = 200;

// What Renovar's exit code says.
enum UPGRADE_EXIT_CODE
{
    UPGRADE_DONE = 0,
    UPGRADE_FILES_WAIT = 1,
    UPGRADE_FILE_LOCKED = 2,
    UPGRADE_COPY_FAILED = 3,
};

CUpdateConfig ReadDescription()
{
    const std::string dataDir = GetDataDir();
    return CUpdateConfig(dataDir + "UpdateConfig.cfg", dataDir + "ModuleVer.cfg", GetAppDir());
}

// Whether the description still lists files to download: the downloader
// stopped before it had them all (a failed download, its window closed).
bool HasFilesToFetch(const CUpdateConfig& config)
{
    for (const StuUpgradeModule& module : config.GetModuleList())
    {
        if (!module.files.empty())
            return true;
    }
    return false;
}

// Programs installed by the system's packages are updated by them: our own
// downloader would fight the package manager over the same files. The
// timer's checks say so once a run; the user's own check says so every time.
QString SizeText(int bytes)
{
    if (bytes <= 0)
        return QStringLiteral("大小未知");
    if (bytes < 1024)
        return QStringLiteral("%1 字节").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(bytes / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(bytes / (1024.0 * 1024.0), 0, 'f', 1);
}

// What the user is asked before anything is fetched, let alone installed:
// what would be, and from where. Empty with nothing left to fetch.
QString DownloadQuestion(const CUpdateConfig& config)
{
    QString modules;
    for (const StuUpgradeModule& module : config.GetModuleList())
    {
        if (module.files.empty())
            continue;
        modules += QStringLiteral("\n%1 (%2)\n来自 %3")
                       .arg(GbkCodec::ToUnicode(module.name), SizeText(module.size),
                            GbkCodec::ToUnicode(module.url));
    }
    if (modules.isEmpty())
        return QString();
    return QStringLiteral("有新的升级,是否现在下载并安装?\n") + modules;
}

// What a system's install is told of an upgrade; empty when the timer's
// check has told it once this run already.
QString PackagesText(const CUpdateConfig& config, bool askedByUser)
{
    static bool toldThisRun = false;
    if (toldThisRun && !askedByUser)
        return QString();
    toldThisRun = true;
    QString text = QStringLiteral("有新版本可用。本程序由系统的软件包安装,请通过系统的软件包更新"
                                  "(例如 sudo apt update && sudo apt upgrade)。");
    const QString info = GbkCodec::ToUnicode(config.GetInfo()).trimmed();
    if (!info.isEmpty())
        text += QStringLiteral("\n\n") + info;
    return text;
}
} // namespace

UpgradeControl::UpgradeControl(CObjMain& hub, QObject* parent)
    : QObject(parent), m_hub(hub), m_downloaderWatch(new QTimer(this))
{
    m_downloaderWatch->setInterval(kDownloaderWatchMs);
    connect(m_downloaderWatch, &QTimer::timeout, this, &UpgradeControl::WatchDownloader);
}

UpgradeControl::~UpgradeControl()
{
    // The downloader does not outlive the client that asked for it.
    if (m_downloader && m_downloader->running)
        ProgramRunner::Finish(m_downloader->pid, 0);
}

void UpgradeControl::Time_UpdateClient()
{
    GetConfig()->SetInt(CONFIG_UPDATE_CHECK_IS_AUTO, 1);
    Ctl_UpdateClient();
}

void UpgradeControl::Ctl_UpdateClient()
{
    if (m_hub.GetTaskPool()->GetTypeCount(TASK_APP_UPGRADE) > 0)
        return;
    auto* task = new CobjtAppUpgrade();
    task->m_strVersion = VER_CLIENT;
    m_hub.AddTask(task);
}

void UpgradeControl::UpdateEvent(CXEvent* event)
{
    const int verdict = static_cast<XUpdateEvent*>(event)->m_nResult;
    GetConfig()->LoadServerParams(GetDataDir() + "UpdateConfig.cfg");
    // The answer arrives inside the upgrade task's handling: boxes and the
    // downloader's wait run once that has returned.
    QTimer::singleShot(0, this, [this, verdict]() { OnUpgradeVerdict(verdict); });
}

void UpgradeControl::OnUpgradeVerdict(int verdict)
{
    const CUpdateConfig config = ReadDescription();
    const int mode = config.GetUpdateMode();
    if (IsSystemInstall() && verdict != VERDICT_NOTHING)
    {
        const QString packages =
            PackagesText(config, CObjConfig::GetInt(CONFIG_UPDATE_CHECK_IS_AUTO, 0) != 1);
        if (!packages.isEmpty())
            Inform(QStringLiteral("软件更新提示"), packages);
        if (mode == kModeForced)
            emit quitNeeded();
        return;
    }
    if (verdict == VERDICT_NOTHING)
    {
        if (CObjConfig::GetInt(CONFIG_UPDATE_CHECK_IS_AUTO, 0) == 1)
            return;
        if (config.GetPendingModules().empty())
            CExFun::ShowMessage(QStringLiteral("您使用的软件已经是最新版"));
        else if (Inform(QStringLiteral("升级提示"),
                        QStringLiteral("更新包已经下载完毕,您是否现在重启软件完成升级?"),
                        ClientDialogs::Buttons::YesNo))
            NowUpdateApp();
    }
    else if (verdict == VERDICT_DOWNLOAD)
    {
        if (UserAgreesToDownload(config))
            StartDownloader(mode);
        else if (mode == kModeForced)
            emit quitNeeded();
    }
    else if (verdict == VERDICT_NEW_CLIENT)
    {
        const QString text = mode == kModeForced ? QStringLiteral("请升级软件.")
                                                 : QStringLiteral("检查到新版本, 是否现在更新?");
        if (Inform(QStringLiteral("软件更新提示"), text))
        {
            const QByteArray page = WebPageUrl(QStringLiteral("download.html")).toLatin1();
            CObjControl::RunShellExecute(0, "open", page.constData(), nullptr, nullptr, 1);
        }
        if (mode == kModeForced)
            emit quitNeeded();
    }
}

bool UpgradeControl::UserAgreesToDownload(const CUpdateConfig& config) const
{
    const QString question = DownloadQuestion(config);
    return question.isEmpty() ||
           Inform(QStringLiteral("软件更新提示"), question, ClientDialogs::Buttons::YesNo);
}

bool UpgradeControl::Inform(const QString& title, const QString& text,
                            ClientDialogs::Buttons buttons) const
{
    return m_pDialogs != nullptr && m_pDialogs->Inform(title, text, buttons);
}

void UpgradeControl::StartDownloader(int mode)
{
    if (m_downloader && m_downloader->running)
        return;
    const QString program = GbkCodec::PathFromGbk(GetAppDir()) + QStringLiteral("Renovar");
    m_downloader = std::make_unique<DownloaderRun>();
    m_downloader->arguments =
        QStringList(mode == kModeQuiet ? QStringLiteral("0") : QStringLiteral("1"));
    m_downloader->pid = ProgramRunner::Start(QFile::encodeName(program).toStdString(),
                                             {m_downloader->arguments.front().toStdString()});
    if (m_downloader->pid <= 0)
    {
        TellHelperDidNotStart();
        return;
    }
    m_downloader->running = true;
    m_downloaderWatch->start();
    // A forced upgrade holds the client: windows stay painted, but take no
    // input until the downloader has ended. No event loop waits for it here:
    // its end is seen by the watch, as in every mode, and the user ends it
    // by closing the downloader's window.
    if (mode == kModeForced)
        m_inputHold = std::make_unique<UserInputHold>();
}

void UpgradeControl::WatchDownloader()
{
    if (!m_downloader || !m_downloader->running ||
        ProgramRunner::IsRunning(m_downloader->pid, &m_downloader->ended))
        return;
    m_downloader->running = false;
    m_downloaderWatch->stop();
    m_inputHold.reset();
    const ProgramOutcome& ended = m_downloader->ended;
    // One that could not run, or did not end by itself, failed as a program.
    if (ended.kind != ProgramOutcome::Exited)
        TellHelperDidNotStart();
    if (ended.kind != ProgramOutcome::NotStarted)
        OnDownloaderEnded(ended.exitCode);
}

void UpgradeControl::OnDownloaderEnded(int exitCode)
{
    const CUpdateConfig config = ReadDescription();
    const bool forced = config.GetUpdateMode() == kModeForced;
    switch (exitCode)
    {
    case UPGRADE_FILES_WAIT:
    case UPGRADE_FILE_LOCKED:
        if (forced)
        {
            Inform(QStringLiteral("提示"), QStringLiteral("软件需要立即升级才能正常使用!"));
            NowUpdateApp();
        }
        else
            emit upgradeWaiting();
        break;
    case UPGRADE_COPY_FAILED:
        Inform(QStringLiteral("错误提示"), QStringLiteral("找不到下载的更新包."));
        if (forced)
            emit quitNeeded();
        break;
    default:
        // A forced upgrade that is not complete, whether files wait or are
        // still to be fetched, never leaves the client running without it.
        if (forced && (!config.GetPendingModules().empty() || HasFilesToFetch(config)))
        {
            Inform(QStringLiteral("升级失败"), QStringLiteral("软件升级失败,请重新登录!"));
            emit quitNeeded();
        }
        break;
    }
}

void UpgradeControl::NowUpdateApp()
{
    // The update helper replaces the client's own files after it quits, so it
    // must outlive this process: started detached, never as our child.
    const QString appDir = GbkCodec::PathFromGbk(GetAppDir());
    if (!ProgramRunner::StartDetached(appDir + QStringLiteral("Swapwell"), QStringList(), appDir))
        TellHelperDidNotStart();
}

void UpgradeControl::TellHelperDidNotStart()
{
    CExFun::ShowMessage(QStringLiteral("更新程序启动失败!请重新安装程序"));
}
