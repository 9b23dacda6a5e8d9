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
    struct Setup
    {
        // Jobs above this are refused by the backend; 0 for its own limit.
        qint64 maxJobBytes = 0;
        // The backends folder to use (a package's); empty for one holding
        // the built backend.
        QString backendDir;
        // The root of the print inboxes; empty for InboxRoot().
        QString spoolRoot;
        // Add the queue "eFax" as the package does, or leave that to the test.
        bool addQueue = true;
    };

    PrivateCups();
    ~PrivateCups();

    // Starts cupsd, with the operation policies of Debian's own
    // configuration, and adds the queue "eFax" on our backend with the
    // package's options; false with the reason in *why when that cannot be
    // done here.
    bool Start(qint64 maxJobBytes, QString* why);
    bool Start(const Setup& setup, QString* why);

    // Runs one of the print system's tools (lp, lpstat, lpadmin) against it.
    // Its exit code; its standard output in *output.
    int Tool(const QString& program, const QStringList& arguments, QString* output = nullptr) const;
    // Prints a file with lp, without a terminal to ask for a password on;
    // the job's id, or 0 when refused (lp's message in *refusal).
    int Print(const QString& file, const QStringList& options, QString* refusal = nullptr) const;
    // The queue's settings as the print system keeps them (printers.conf).
    QString QueueSettings() const;
    // The options the package makes the queue with.
    static QStringList QueueOptions();
    // True once the job is no longer pending or printing.
    bool IsJobDone(int job) const;
    // The lines of the print system's log about a job.
    QStringList JobLog(int job) const;

    QString InboxRoot() const
    {
        return m_spoolRoot.isEmpty() ? m_dir.filePath(QStringLiteral("inbox")) : m_spoolRoot;
    }
    QString Inbox(const QString& user) const { return InboxRoot() + QLatin1Char('/') + user; }
    QString Socket() const { return m_dir.filePath(QStringLiteral("cups.sock")); }

private:
    bool WriteConfiguration(const Setup& setup, QString* why);
    bool PlaceBackend(const Setup& setup, QString* why);

    QTemporaryDir m_dir;
    QString m_spoolRoot;
    QProcess m_cupsd;
};
