/*
 * Finds processes by walking /proc: each numeric entry's executable link is compared with the
 * folder's canonical path plus the name, and a match counts only when its /proc entry belongs to
 * our effective user. IsRunning reads the state letter from /proc/<pid>/stat, and ending goes
 * through ProgramRunner::End.
 */
#include "ProcessList.h"

#include "ProgramRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A program replaced on disk while it runs shows its old path with this tail.
const QString kDeletedTail = QStringLiteral(" (deleted)");

QString ExecutableOf(pid_t pid)
{
    QString path = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // Stripping the tail lets a copy replaced on disk during an upgrade still match its path.
    if (path.endsWith(kDeletedTail))
        path.chop(kDeletedTail.size());
    return path;
}

bool RunsAsUs(pid_t pid)
{
    struct stat info;
    const QByteArray procDir = QByteArray("/proc/") + QByteArray::number(pid);
    return ::stat(procDir.constData(), &info) == 0 && info.st_uid == ::geteuid();
}

QString CanonicalFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // Empty when the folder cannot be resolved, so wanted is then the bare name and FindByName
    // finds nothing.
    return canonical.isEmpty() ? QString() : canonical + QLatin1Char('/');
}
} // namespace

std::vector<pid_t> ProcessList::FindByName(const QString& folder, const QString& name)
{
    std::vector<pid_t> found;
    const QString wanted = CanonicalFolder(folder) + name;
    // wanted == name means the folder did not resolve; a name with '/' could reach outside the
    // folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || wanted == name)
        return found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries)
    {
        bool isNumber = false;
        const pid_t pid = entry.toInt(&isNumber);
        if (!isNumber || pid == ::getpid())
            continue;
        if (ExecutableOf(pid) == wanted && RunsAsUs(pid))
            found.push_back(pid);
    }
    return found;
}

bool ProcessList::IsRunning(pid_t pid)
{
    // A process that has ended but was not yet reaped by its parent counts as
    // gone: it holds no files any more.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may itself hold ')' or blanks, so the last ')' is taken; the
    // state letter follows one blank later, as 'S' in "12 (a) b) S 1".
    const int close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}

bool ProcessList::Terminate(pid_t pid)
{
    return ProgramRunner::End(pid, kEndGraceMs);
}

bool ProcessList::TerminateByName(const QString& folder, const QString& name)
{
    bool result = false;
    // Every match is tried even after a failure; only the last result is kept.
    for (pid_t pid : FindByName(folder, name))
        result = Terminate(pid);
    return result;
}
