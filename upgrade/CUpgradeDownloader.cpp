/*
 * Downloads the modules of the upgrade description one after another over HTTP into a staging
 * folder, then unpacks and installs what was proven. downloadFile picks the first module not yet
 * downloaded, and beginRequest vets it and sends the request. httpReadyRead streams the body into
 * m_file, and httpFinished checks the result: it stops, follows a redirect, or marks the module
 * downloaded and calls downloadFile again. m_nCurrent, m_url, m_file, m_pReply and m_bTooLong
 * belong to the one download in flight. When none is left, FinishDownloads publishes the files to
 * "Update/", installs what it may, saves "ModuleVer.cfg" and emits finished with m_nExitCode.
 */
#include "CUpgradeDownloader.h"

#include "Constants.h"
#include "DebugOutput.h"
#include "FileInstall.h"
#include "FileSha256.h"
#include "GbkCodec.h"
#include "MessageSink.h"
#include "ReleaseSignature.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace
{
const QString kHttpTitle = QStringLiteral("HTTP");
// Joined to the program folder in UnpackAndPublish, which checks that the file exists before
// running it.
const std::string kArchiver = "Rar";

// Any other scheme, and any relative or invalid address, is refused, both for the first request
// and for every redirect target.
bool IsWebAddress(const QUrl& url)
{
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

QString DownloadFailedText(const QString& reason)
{
    return QStringLiteral("Download failed: %1.").arg(reason);
}

QString RefusedText(const QString& reason)
{
    return QStringLiteral("Download refused: %1.").arg(reason);
}
} // namespace

// m_modules is a copy taken once. The downloaded, installed and sha256 flags are set on this copy,
// and SaveModuleVer records the copy at the end; m_pConfig stays for OutdatedReason and that save.
CUpgradeDownloader::CUpgradeDownloader(const std::string& appDir, QWidget* messageParent)
    : m_strAppDir(appDir), m_pMessageParent(messageParent),
      m_pConfig(std::make_unique<CUpdateConfig>(appDir + FILE_UPDATE_CONFIG,
                                                appDir + FILE_MODULE_VER, appDir)),
      m_modules(m_pConfig->GetModuleList()), m_staging(appDir)
{
}

CUpgradeDownloader::~CUpgradeDownloader()
{
    // Closing the window mid-download ends quietly: no message box comes up
    // on the way out, and the partial file goes with the staging folder.
    if (m_pReply)
    {
        // Disconnecting first keeps the signals that the abort brings from reaching httpFinished,
        // which would show a message and carry on.
        m_pReply->disconnect(this);
        m_pReply->abort();
    }
}

void CUpgradeDownloader::downloadFile()
{
    // Each call scans again from index 0, so modules finished earlier are skipped and m_nCurrent
    // ends at the first one still to fetch, or at size() when all are done.
    for (m_nCurrent = 0; m_nCurrent < m_modules.size(); ++m_nCurrent)
    {
        if (!m_modules[m_nCurrent].downloaded)
            break;
    }
    if (m_nCurrent == m_modules.size())
    {
        FinishDownloads();
        return;
    }
    const StuUpgradeModule& module = m_modules[m_nCurrent];
    m_url = QUrl(GbkCodec::ToUnicode(module.url));
    m_file.setFileName(GbkCodec::PathFromGbk(m_staging.DownloadPath(module.name)));
    QFile::remove(m_file.fileName());
    // On failure OpenDownloadFile has already shown the message and emitted stopped.
    if (!OpenDownloadFile())
        return;
    beginRequest(m_url);
}

// Also used by FollowRedirect. The truncation there drops the body that the redirect response
// wrote.
bool CUpgradeDownloader::OpenDownloadFile()
{
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    OutputDebugText("open file failed\n");
    StopWithMessage(QStringLiteral("Unable to save the file %1: %2.")
                        .arg(m_file.fileName(), m_file.errorString()));
    return false;
}

void CUpgradeDownloader::beginRequest(const QUrl& url)
{
    if (!IsWebAddress(url))
    {
        m_file.close();
        m_file.remove();
        StopWithMessage(
            DownloadFailedText(QStringLiteral("not a web address: %1").arg(url.toString())));
        return;
    }
    // Checked again for every redirect hop. The order is: no signature, then a name offered twice
    // anywhere in m_modules, then a file not newer than what is installed.
    const QString refusal = RefusalOf(m_modules[m_nCurrent], url);
    if (!refusal.isEmpty())
    {
        m_file.close();
        m_file.remove();
        StopWithMessage(RefusedText(refusal));
        return;
    }
    QNetworkRequest request(url);
    // Redirections are the user's to accept, one by one.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Reset for each request, so an abort for length in one hop does not carry over to the next.
    m_bTooLong = false;
    // m_pReply stays set until httpFinished clears it; the destructor and httpReadyRead rely on
    // that.
    m_pReply = m_network.get(request);
    connect(m_pReply, &QNetworkReply::finished, this, &CUpgradeDownloader::httpFinished);
    connect(m_pReply, &QNetworkReply::readyRead, this, &CUpgradeDownloader::httpReadyRead);
    connect(m_pReply, &QNetworkReply::downloadProgress, this,
            &CUpgradeDownloader::updateDataReadProgress);
}

void CUpgradeDownloader::httpReadyRead()
{
    if (!m_pReply || m_bTooLong)
        return;
    m_file.write(m_pReply->readAll());
    // A download is never longer than its module declares; stop it early
    // instead of filling the disk.
    const bool isRedirect =
        m_pReply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
    const qint64 declared = m_modules[m_nCurrent].size;
    // Example: declared 1000; a chunk brings the file to 1200 bytes, so the reply is aborted and
    // httpFinished reports it as too long. A declared size of 0 sets no limit, and redirect
    // responses are not measured.
    if (!isRedirect && declared > 0 && m_file.size() > declared)
    {
        m_bTooLong = true;
        m_pReply->abort();
    }
}

void CUpgradeDownloader::updateDataReadProgress(qint64 bytesRead, qint64 totalBytes)
{
    emit progress(bytesRead, totalBytes);
}

void CUpgradeDownloader::httpFinished()
{
    // Cleared before anything else so the destructor and late readyRead calls see no reply.
    // deleteLater is used because this runs inside the reply's own signal.
    QNetworkReply* reply = m_pReply;
    m_pReply = nullptr;
    reply->deleteLater();
    m_file.flush();
    m_file.close();
    const QVariant redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    const qint64 declared = m_modules[m_nCurrent].size;
    // The length check comes before the error check because the abort from httpReadyRead leaves an
    // error that would otherwise read as a network failure. Example: declared 1000 and a clean
    // 900-byte body gives "… has 900 bytes, not 1000".
    if (m_bTooLong || (reply->error() == QNetworkReply::NoError && !redirect.isValid() &&
                       declared > 0 && m_file.size() != declared))
    {
        const QString reason = m_bTooLong
                                   ? QStringLiteral("%1 is longer than its declared %2 bytes")
                                         .arg(m_url.toString())
                                         .arg(declared)
                                   : QStringLiteral("%1 has %2 bytes, not %3")
                                         .arg(m_url.toString())
                                         .arg(m_file.size())
                                         .arg(declared);
        m_file.remove();
        StopWithMessage(DownloadFailedText(reason));
        return;
    }
    if (reply->error() != QNetworkReply::NoError)
    {
        m_file.remove();
        StopWithMessage(DownloadFailedText(reply->errorString()));
        return;
    }
    if (redirect.isValid())
    {
        // The Location may be relative; it is resolved against the address just fetched.
        FollowRedirect(m_url.resolved(redirect.toUrl()));
        return;
    }
    // Reached only with a complete, error-free body of the declared length.
    const QString mismatch = DigestMismatch(m_modules[m_nCurrent], m_file.fileName());
    if (!mismatch.isEmpty())
    {
        m_file.remove();
        StopWithMessage(RefusedText(mismatch));
        return;
    }
    FinishCurrentDownload();
}

QString CUpgradeDownloader::RefusalOf(const StuUpgradeModule& module, const QUrl& url) const
{
    const QString unproven = UnprovenReason(module, url);
    if (!unproven.isEmpty())
        return unproven;
    const std::string twice = CUpdateConfig::OfferedTwiceReason(m_modules);
    return GbkCodec::ToUnicode(!twice.empty() ? twice : m_pConfig->OutdatedReason(module));
}

// Any non-empty signature passes here, before the request; whether it verifies is checked on the
// finished file in DigestMismatch.
QString CUpgradeDownloader::UnprovenReason(const StuUpgradeModule& module, const QUrl& url)
{
    if (!module.signature.empty())
        return QString();
    return QStringLiteral("%1 comes without a release signature to prove it").arg(url.toString());
}

// The release signature is checked first. The SHA-256 is compared only when the description gives
// one, after the stated hex is trimmed and lowercased. An empty digest from FileSha256 counts as
// an unreadable file.
QString CUpgradeDownloader::DigestMismatch(const StuUpgradeModule& module, const QString& path)
{
    const QString unsigned_ = ReleaseSignature::Mismatch(path, module);
    if (!unsigned_.isEmpty())
        return unsigned_;
    if (module.sha256.empty())
        return QString();
    const QByteArray digest = FileSha256(path);
    if (digest.isEmpty())
        return QStringLiteral("%1 cannot be read to check its SHA-256").arg(path);
    const QByteArray stated = QByteArray::fromStdString(module.sha256).trimmed().toLower();
    if (digest == stated)
        return QString();
    return QStringLiteral("%1 does not match the SHA-256 in the upgrade description")
        .arg(GbkCodec::ToUnicode(module.name));
}

// Examples: http to https is allowed, http to http is allowed, and https to http is refused.
bool CUpgradeDownloader::IsRedirectAllowed(const QUrl& from, const QUrl& to)
{
    if (!IsWebAddress(to))
        return false;
    // What came over https never continues in the clear.
    return from.scheme() != QLatin1String("https") || to.scheme() == QLatin1String("https");
}

void CUpgradeDownloader::FollowRedirect(const QUrl& target)
{
    if (!IsRedirectAllowed(m_url, target))
    {
        m_file.remove();
        StopWithMessage(
            DownloadFailedText(QStringLiteral("redirection to %1 refused").arg(target.toString())));
        return;
    }
    // The user is asked for every hop. Answering No emits stopped without a warning.
    const QMessageBox::StandardButton answer = MessageSink::Instance().Question(
        m_pMessageParent, kHttpTitle, QStringLiteral("Redirect to %1 ?").arg(target.toString()),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
    {
        emit stopped();
        return;
    }
    m_url = target;
    // Reopens the same staging path, truncating the redirect's own body before the next request
    // writes there.
    if (!OpenDownloadFile())
        return;
    beginRequest(m_url);
}

void CUpgradeDownloader::FinishCurrentDownload()
{
    OutputDebugText("download finished\n");
    // Only the local copy is marked; "ModuleVer.cfg" is written once, in FinishDownloads.
    m_modules[m_nCurrent].downloaded = true;
    downloadFile();
}

void CUpgradeDownloader::StopWithMessage(const QString& text)
{
    OutputDebugText(GbkCodec::FromUnicode(text) + "\n");
    MessageSink::Instance().Show(m_pMessageParent, QMessageBox::Warning, kHttpTitle, text,
                                 QMessageBox::Ok);
    emit stopped();
}

void CUpgradeDownloader::FinishDownloads()
{
    OutputDebugText("all modules downloaded\n");
    if (!unpackModules())
        OutputDebugText("unpacking failed\n");
    else if (!installFiles())
        OutputDebugText("installing failed\n");
    else
        OutputDebugText("upgrade done\n");
    // Saved whatever the outcome, so a file installed before a failure is still recorded as
    // installed, and a published file keeps its proven hash.
    m_pConfig->SaveModuleVer(m_modules);
    emit finished(m_nExitCode);
}

// Unpacks the archives and moves every proven file to "Update/", where the
// installing takes them from. False when an archive did not unpack.
bool CUpgradeDownloader::unpackModules()
{
    bool result = true;
    for (size_t index = 0; index < m_modules.size(); ++index)
    {
        // A failed archive makes the result false, but later modules are still published.
        if (!m_modules[index].isPack)
            PublishDownload(m_modules[index]);
        else if (!UnpackAndPublish(index))
            result = false;
    }
    return result;
}

// A plain module's download is itself the file it delivers.
void CUpgradeDownloader::PublishDownload(StuUpgradeModule& module)
{
    const std::string download = m_staging.DownloadPath(module.name);
    for (StuUpgradeFile& file : module.files)
    {
        // Only the file named like the module is published. The hash that Publish returns becomes
        // its sha256, which the helper later needs before it installs the file.
        if (file.name == module.name)
            file.sha256 = m_staging.Publish(download, file.name).toStdString();
    }
}

bool CUpgradeDownloader::UnpackAndPublish(size_t index)
{
    StuUpgradeModule& module = m_modules[index];
    const std::string updateDir = m_strAppDir + DIR_UPDATE;
    // What the module installs comes out of its own signed archive, never
    // from a file an earlier download left under the same name.
    for (const StuUpgradeFile& file : module.files)
        QFile::remove(GbkCodec::PathFromGbk(updateDir + file.name));
    const std::string archiver = m_strAppDir + kArchiver;
    if (!QFileInfo::exists(GbkCodec::PathFromGbk(archiver)))
    {
        MessageSink::Instance().Show(nullptr, QMessageBox::Critical, QStringLiteral("错误"),
                                     QStringLiteral("找不到解压程序rar.exe"), QMessageBox::Ok);
        return true;
    }
    // Each module unpacks into its own folder by index, so two archives holding the same file name
    // do not mix.
    const std::string folder = m_staging.UnpackFolder(index);
    if (!QDir().mkpath(GbkCodec::PathFromGbk(folder)) ||
        !CUpdateConfig::UnpackArchive(archiver, m_staging.DownloadPath(module.name), folder))
        return false;
    for (StuUpgradeFile& file : module.files)
    {
        const std::string unpacked = folder + file.name;
        // A listed file that the archive lacks keeps an empty sha256 and so stays unproven.
        if (QFileInfo::exists(GbkCodec::PathFromGbk(unpacked)))
            file.sha256 = m_staging.Publish(unpacked, file.name).toStdString();
    }
    return true;
}

bool CUpgradeDownloader::installFiles()
{
    // InstallHelper clears allQuiet when any file of any module is not quietUpgrade 1. The
    // downloader installs the other files itself only when all are quiet and the helper went in;
    // otherwise the exit code tells the caller the helper is needed.
    bool allQuiet = true;
    const bool helperInstalled = InstallHelper(allQuiet);
    if (helperInstalled && allQuiet && !InstallQuietFiles())
        return false;
    if (!allQuiet)
        m_nExitCode = UPGRADE_EXIT_HELPER_NEEDED;
    return helperInstalled;
}

// A new update helper is installed in any case: it is not running while the
// downloader runs, and it is what installs everything else.
bool CUpgradeDownloader::InstallHelper(bool& allQuiet)
{
    // Ends as the outcome of the last helper entry met, and stays true when the list has no
    // helper.
    bool helperInstalled = true;
    for (StuUpgradeModule& module : m_modules)
    {
        for (StuUpgradeFile& file : module.files)
        {
            if (file.quietUpgrade != 1)
                allQuiet = false;
            if (file.name != FILE_UPDATE_HELPER)
                continue;
            const std::string target = m_strAppDir + file.dir + file.name;
            // Failing to unlock only warns; the install is still tried, and its result decides.
            if (!CUpdateConfig::UnlockFile(target, FILE_UPDATE_HELPER))
                MessageSink::Instance().Show(nullptr, QMessageBox::Warning,
                                             QStringLiteral("升级错误"),
                                             QStringLiteral("helper模块解锁错误"), QMessageBox::Ok);
            file.installed = InstallWaitingFile(m_strAppDir, file) == InstallResult::Ok;
            helperInstalled = file.installed;
        }
    }
    return helperInstalled;
}

bool CUpgradeDownloader::InstallQuietFiles()
{
    // Stops at the first file that cannot be unlocked or copied, with an exit code for each case.
    // Files installed before that stay marked installed.
    for (StuUpgradeModule& module : m_modules)
    {
        for (StuUpgradeFile& file : module.files)
        {
            if (file.name == FILE_UPDATE_HELPER)
                continue;
            const std::string target = m_strAppDir + file.dir + file.name;
            if (!CUpdateConfig::UnlockFile(target, file.name))
            {
                m_nExitCode = UPGRADE_EXIT_LOCKED;
                return false;
            }
            if (InstallWaitingFile(m_strAppDir, file) != InstallResult::Ok)
            {
                m_nExitCode = UPGRADE_EXIT_COPY_FAILED;
                return false;
            }
            file.installed = true;
        }
    }
    return true;
}
