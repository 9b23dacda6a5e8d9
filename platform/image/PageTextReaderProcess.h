#pragma once

#include "KeptProcess.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <string>

// The client's end of tessary-page-text-reader: starts the program with
// OMP_THREAD_LIMIT=1 in its environment (Tesseract's OpenMP takes a team of
// every core unless the limit is there when the library loads) and keeps it
// running across pages, so its model is loaded once. The reader lowers its
// own priority. Blocking: use it from one thread, not the window's.
//
// A reader that crashes, hangs past the page's time limit or answers
// garbled is ended; the page fails with the reason and the next Read starts
// a new reader. A reader that another user may change (it or its folder) is
// not run.
class PageTextReaderProcess
{
public:
    struct Result
    {
        bool read = false; // false: failure says why
        QString text;
        QString failure;
    };

    explicit PageTextReaderProcess(const QString& program, const QStringList& arguments = {});
    ~PageTextReaderProcess();
    PageTextReaderProcess(const PageTextReaderProcess&) = delete;
    PageTextReaderProcess& operator=(const PageTextReaderProcess&) = delete;

    // Generous by default: a dense page on a loaded machine takes a minute.
    void SetPageTimeLimit(int ms) { m_pageLimitMs = ms; }
    // Set from any thread, it ends the page being read at once (the client
    // quits): the reader is ended, the page fails. Outlives this object.
    void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }

    // Starts the reader unless it runs; false, with the reason, when it does
    // not start or cannot load its model.
    bool Start(QString* error);
    bool IsRunning();
    // The page (from 1) of the fax image, started first when needed.
    Result Read(const QString& image, int page);
    // Ends the reader (closing its input first, so it ends by itself).
    void Stop();
    // Its process id, 0 when none runs.
    qint64 ProcessId() const;

private:
    // Why a read of the reader's output came to nothing.
    enum class Gap
    {
        None,
        Late,  // no answer within the time limit, or a stop
        Ended, // the reader closed its output
    };
    bool IsStopped() const { return m_stop && m_stop->load(); }
    // A line of the reader's within the time limit.
    Gap ReadLine(int limitMs, std::string* line);
    Gap ReadBytes(size_t count, int limitMs, std::string* bytes);
    // Ends the reader and says why the page failed.
    Result Abandon(const QString& why);
    // Ends the reader after a gap in its output and says how it went.
    QString EndAfter(Gap gap);

    QString m_program;
    QStringList m_arguments;
    int m_pageLimitMs = 180000;
    // The reader's start, its model loaded, on a loaded machine.
    static constexpr int kStartLimitMs = 180000;
    const std::atomic<bool>* m_stop = nullptr;
    std::unique_ptr<KeptProcess> m_reader;
    std::string m_received; // output read ahead of what was asked for
};
