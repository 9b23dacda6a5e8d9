#pragma once

#include "WorkerThread.h"

#include <QObject>

#include <string>

// Checks a downloaded fax image before the download keeps it, on a worker
// thread: every page's directory and where its data lies (a long fax has
// thousands of directories), and its pages when asked. The worker reads
// only that file: no store, hub, settings or window. The outcome comes
// back by a queued signal (done) on the thread that made this object, which
// renames the file and writes the store. Deleting the object cancels the
// check (its outcome then never comes).
class DownloadCheckWorker : public QObject
{
    Q_OBJECT

public:
    struct Outcome
    {
        std::string problem; // GBK, for the user; empty when the image is readable
        int pages = 0;       // when asked and readable
    };

    // path: the local code page.
    DownloadCheckWorker(std::string path, bool countPages, QObject* parent = nullptr);

    void Start();
    // Valid once done has come.
    const Outcome& Result() const { return m_outcome; }

signals:
    // On this object's thread, once the check has ended.
    void done();

private:
    const std::string m_path;
    const bool m_bCountPages;
    Outcome m_outcome;
    WorkerThread m_worker{QStringLiteral("DownloadCheck")}; // last: goes first
};
