/*
 * Finds live processes whose environment holds this object's name=value mark by scanning /proc, so
 * a test can tell which processes it started and whether they are gone. The value is random for
 * each object, so marks of separate objects differ with near certainty. Find reports each match's
 * command, CPU ticks and parent; Has and Describe read that map, and WaitForNone polls Find until
 * it comes back empty.
 */
#include "MarkedProcesses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QThread>

MarkedProcesses::MarkedProcesses()
    : m_value(QByteArray::number(QRandomGenerator::global()->generate64(), 16))
{
}

QMap<qint64, MarkedProcesses::Process> MarkedProcesses::Find(qint64 except) const
{
    const QByteArray mark = m_name + '=' + m_value;
    QMap<qint64, Process> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs))
    {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == except)
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        // A process whose environment cannot be read is skipped, and the mark must equal a whole
        // environment entry.
        if (!environment.open(QIODevice::ReadOnly) ||
            !environment.readAll().split('\0').contains(mark))
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command lies between the first '(' and the last ')', since it may itself contain
        // parentheses. The fields after ') ' begin with the state, which lets zombies be dropped.
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (open < 0 || close < open || fields.value(0) == "Z")
            continue;
        // The parent is the line's 4th field, utime and stime its 14th and 15th.
        found.insert(pid, {QString::fromUtf8(line.mid(open + 1, close - open - 1)),
                           fields.value(11).toLongLong() + fields.value(12).toLongLong(),
                           fields.value(1).toLongLong()});
    }
    return found;
}

bool MarkedProcesses::Has(const QMap<qint64, Process>& found, const QString& command, qint64 ticks)
{
    for (const Process& process : found)
        if (process.command.startsWith(command) && process.ticks > ticks)
            return true;
    return false;
}

QString MarkedProcesses::Describe(const QMap<qint64, Process>& found)
{
    QStringList names;
    for (auto it = found.begin(); it != found.end(); ++it)
        names << QStringLiteral("%1 (%2, %3 ticks)").arg(it->command).arg(it.key()).arg(it->ticks);
    return names.join(QStringLiteral(", "));
}

QMap<qint64, MarkedProcesses::Process> MarkedProcesses::WaitForNone(int timeoutMs,
                                                                    qint64 except) const
{
    QElapsedTimer waited;
    waited.start();
    QMap<qint64, Process> left = Find(except);
    // Polls every 10 ms; the returned map holds whatever was still running at the timeout and is
    // empty on success.
    while (!left.isEmpty() && waited.elapsed() < timeoutMs)
    {
        QThread::msleep(10);
        left = Find(except);
    }
    return left;
}
