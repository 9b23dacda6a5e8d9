/*
 * Moves print jobs that a backend leaves in a per-user inbox into the client's own folder. Start
 * calls Watch, which the two-second timer repeats while the folder is missing, not this user's
 * directory, or open to group or others. Once the watcher holds it, any PDFs already there raise
 * jobsWaiting. Claim renames each listed PDF to a free name in the target and pairs it with the
 * title from its companion file.
 */
#include "PrintInbox.h"

#include "PrintInboxLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// How often a missing inbox is looked for; the backend makes it once.
constexpr int kAppearCheckMs = 2000;

QString Root()
{
    // A relative or empty value in the variable is ignored in favour of the default root.
    const QString root = qEnvironmentVariable(PrintInboxLayout::kRootVariable);
    return root.startsWith(QLatin1Char('/')) ? root
                                             : QString::fromLatin1(PrintInboxLayout::kDefaultRoot);
}

QString FreeName(const QDir& folder, const QString& stamp)
{
    const QString suffix = QLatin1String(PrintInboxLayout::kDocumentSuffix);
    QString name = stamp + suffix;
    // Counts up from 2 until a name is free: with stamp job and suffix S, a taken jobS gives
    // job-2S, then job-3S.
    for (int n = 2; folder.exists(name); ++n)
        name = QStringLiteral("%1-%2%3").arg(stamp).arg(n).arg(suffix);
    return name;
}

QString ReadTitle(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // At most kMaxTitleBytes are read, so a long title is cut; an unreadable file gives an empty
    // title.
    return QString::fromUtf8(file.read(PrintInboxLayout::kMaxTitleBytes)).trimmed();
}

bool IsPlainFile(const QString& path)
{
    struct stat info;
    // lstat does not follow links, so a symbolic link fails this test.
    return lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}
} // namespace

QString PrintInbox::FolderOfThisUser()
{
    const passwd* entry = getpwuid(getuid());
    if (entry == nullptr)
        return QString();
    return Root() + QLatin1Char('/') + QString::fromLocal8Bit(entry->pw_name);
}

PrintInbox::PrintInbox(const QString& folder, QObject* parent) : QObject(parent), m_folder(folder)
{
    m_appearCheck.setInterval(kAppearCheckMs);
    connect(&m_appearCheck, &QTimer::timeout, this, &PrintInbox::Watch);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
            [this]
            {
                // A folder taken away and made again is watched anew.
                if (m_watcher.directories().isEmpty())
                    Watch();
                emit jobsWaiting();
            });
}

void PrintInbox::Start()
{
    Watch();
}

void PrintInbox::Watch()
{
    if (!m_watcher.directories().isEmpty())
        return;
    if (!m_folder.isEmpty() && IsOwnFolder() && m_watcher.addPath(m_folder))
    {
        m_appearCheck.stop();
        // Jobs may have come while nobody watched.
        if (!QDir(m_folder).entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty())
            emit jobsWaiting();
        return;
    }
    m_appearCheck.start();
}

bool PrintInbox::IsOwnFolder() const
{
    struct stat info;
    // No group or other bits may be set; lstat makes a linked directory fail.
    return lstat(QFile::encodeName(m_folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

QList<PrintInbox::Job> PrintInbox::Claim(const QString& targetFolder)
{
    QList<Job> jobs;
    if (m_folder.isEmpty() || !IsOwnFolder())
        return jobs;
    QDir target(targetFolder);
    if (!target.exists() &&
        (!QDir().mkpath(targetFolder) ||
         !QFile::setPermissions(targetFolder,
                                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)))
        return jobs;
    const QDir inbox(m_folder);
    // Our names sort by job and time; files being written start with '.'
    // and are not listed.
    QFileInfoList documents =
        inbox.entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo& document : documents)
    {
        if (!IsPlainFile(document.filePath()))
            continue;
        const QString stamp = document.completeBaseName();
        const QString titleFile =
            inbox.filePath(stamp + QLatin1String(PrintInboxLayout::kTitleSuffix));
        const QString moved = target.filePath(FreeName(target, stamp));
        // A failed rename leaves the PDF and its title file in the inbox for the next Claim.
        if (!QFile::rename(document.filePath(), moved))
            continue;
        jobs.append({moved, ReadTitle(titleFile)});
        QFile::remove(titleFile);
    }
    return jobs;
}
