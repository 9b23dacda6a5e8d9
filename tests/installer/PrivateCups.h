#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A print system of the test's own: cupsd with its configuration, spool,
// logs and socket in a temporary folder, its backends folder holding only
// the fax printer's backend, and the fax printer's inbox root beside them.
// The machine's print system is never asked or changed. It needs root (the
// print system runs the fax backend as root); Start() says why it could not
// start.
class PrivateCups
{
public:
    PrivateCups();
    ~PrivateCups();

    // Starts cupsd and adds the queue "eFax" on our backend; false with the
    // reason in *why when that cannot be done here.
    bool Start(qint64 maxJobBytes, QString* why);

    // Runs one of the print system's tools (lp, lpstat, lpadmin) against it.
    // Its exit code; its standard output in *output.
    int Tool(const QString& program, const QStringList& arguments, QString* output = nullptr) const;
    // Prints a file with lp; the job's id, or 0.
    int Print(const QString& file, const QStringList& options) const;
    // True once the job is no longer pending or printing.
    bool IsJobDone(int job) const;
    // The lines of the print system's log about a job.
    QStringList JobLog(int job) const;

    QString InboxRoot() const { return m_dir.filePath(QStringLiteral("inbox")); }
    QString Inbox(const QString& user) const { return InboxRoot() + QLatin1Char('/') + user; }
    QString Socket() const { return m_dir.filePath(QStringLiteral("cups.sock")); }

private:
    bool WriteConfiguration(qint64 maxJobBytes, QString* why);

    QTemporaryDir m_dir;
    QProcess m_cupsd;
};
