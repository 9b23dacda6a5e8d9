#pragma once

#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

// The user's print inbox, where the fax printer's backend leaves each print
// job as a PDF with its title (PrintInboxLayout.h). The client watches it
// and takes the jobs out: each document moves into a folder of the user's
// own, so the inbox only ever holds jobs not yet taken.
class PrintInbox : public QObject
{
    Q_OBJECT

public:
    struct Job
    {
        QString document; // the PDF, moved to its place in the user's folder
        QString title;    // the job's title as the program printed it
    };

    // The inbox of the user this program runs as.
    static QString FolderOfThisUser();

    explicit PrintInbox(const QString& folder, QObject* parent = nullptr);

    // Watches the folder, or waits for it to appear (the backend makes it
    // at the first job); jobsWaiting comes when something changed there.
    void Start();

    // The complete jobs, oldest first, each moved into targetFolder (made
    // 0700 when missing) under a fresh name of ours. A job that cannot be
    // moved stays for the next call. Nothing is taken from a folder that is
    // not this user's own, mode 0700.
    QList<Job> Claim(const QString& targetFolder);

signals:
    void jobsWaiting();

private:
    bool IsOwnFolder() const;
    void Watch();

    QString m_folder;
    QFileSystemWatcher m_watcher;
    QTimer m_appearCheck;
};
