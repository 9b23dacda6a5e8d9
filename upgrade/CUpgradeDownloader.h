#pragma once

#include "CUpdateConfig.h"
#include "DownloadStaging.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>

class QNetworkReply;
class QWidget;

// What Renovar's exit code tells the fax client.
enum UPGRADE_EXIT_CODE
{
    UPGRADE_EXIT_DONE = 0,          // nothing left to do
    UPGRADE_EXIT_HELPER_NEEDED = 1, // files wait for the update helper
    UPGRADE_EXIT_LOCKED = 2,        // a target file stayed locked
    UPGRADE_EXIT_COPY_FAILED = 3,   // a copy failed
};

// The work of Renovar without its window: downloads the modules of the
// upgrade description one after the other into "Update/", unpacks the packed
// ones, installs what may be replaced while the client runs, and records
// every file in "ModuleVer.cfg".
//
// A download is installed only when it is proven: its module's release
// signature covers the module as described (its name, its files' versions
// and folders) and the bytes received (ReleaseSignature). A module without a
// signature, or offering a file not newer than the version installed (or
// older than one downloaded before), or a description offering a file twice,
// is refused before anything is fetched; a download that does not verify is
// removed. Either stops the downloads with the reason.
//
// Downloads and what is unpacked from them wait in a private folder
// (DownloadStaging) until every download of the run is proven; only then do
// they move to "Update/", each file with its SHA-256 recorded in
// "ModuleVer.cfg", so what waits there for the update helper is always a
// proven release.
//
// Only http and https addresses are fetched; a redirection is followed only
// when the user agrees, only to http or https, and from https only to https;
// a download whose length differs from its module's declared size is refused
// (a module that declares none, size 0 as the older description form gives,
// is taken at any length). Any failure stops the downloads and leaves the
// program waiting for the user, as before.
class CUpgradeDownloader : public QObject
{
    Q_OBJECT

public:
    // appDir: the program folder, GBK, ending with '/'. Messages are shown
    // over messageParent.
    explicit CUpgradeDownloader(const std::string& appDir, QWidget* messageParent = nullptr);
    ~CUpgradeDownloader() override;

    int ExitCode() const { return m_nExitCode; }

    // Whether a redirection from one address to the other may be offered to
    // the user: only to a web address, and never from https down to http.
    static bool IsRedirectAllowed(const QUrl& from, const QUrl& to);
    // Why a download from url is not even fetched: a module without a
    // release signature can never be installed, over http or https alike
    // (https only proves the host the unproven description names).
    static QString UnprovenReason(const StuUpgradeModule& module, const QUrl& url);
    // Why the downloaded file at path is not the module as described: empty
    // when the release signature verifies and a SHA-256 given matches too.
    static QString DigestMismatch(const StuUpgradeModule& module, const QString& path);

signals:
    void progress(qint64 received, qint64 total);
    // Everything downloaded, unpacked and installed as far as possible, and
    // "ModuleVer.cfg" written.
    void finished(int exitCode);
    // A download failed or was declined; nothing more happens.
    void stopped();

public slots:
    void downloadFile();

private slots:
    void httpFinished();
    void httpReadyRead();
    void updateDataReadProgress(qint64 bytesRead, qint64 totalBytes);

private:
    void beginRequest(const QUrl& url);
    bool unpackModules();
    bool UnpackAndPublish(size_t index);
    void PublishDownload(StuUpgradeModule& module);
    bool installFiles();
    bool InstallHelper(bool& allQuiet);
    bool InstallQuietFiles();
    void FinishDownloads();
    void FinishCurrentDownload();
    void FollowRedirect(const QUrl& target);
    bool OpenDownloadFile();
    void StopWithMessage(const QString& text);
    QString RefusalOf(const StuUpgradeModule& module, const QUrl& url) const;

    std::string m_strAppDir;
    QWidget* m_pMessageParent;
    std::unique_ptr<CUpdateConfig> m_pConfig;
    UpgradeModuleList m_modules;
    DownloadStaging m_staging;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_pReply;
    QUrl m_url;
    QFile m_file;
    size_t m_nCurrent = 0;   // the module being downloaded, by position
    bool m_bTooLong = false; // more bytes arrived than the module declares
    int m_nExitCode = UPGRADE_EXIT_DONE;
};
