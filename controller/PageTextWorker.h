#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class PageTextReaderProcess;

// Reads the pages of fax images one page at a time, in the thread it is
// moved to (PageTextReading gives it one of lowest priority), through
// tessary-page-text-reader (PageTextReaderProcess: Tesseract in a process of its own,
// one core, the least priority, its model loaded once). It opens each image
// to count its pages here, off the window's thread. Each page's text leaves
// by a queued signal; the store is written by the window's thread only.
class PageTextWorker : public QObject
{
    Q_OBJECT
public:
    // program: the reader program; arguments as it takes them.
    explicit PageTextWorker(const QString& program, const QStringList& arguments = {});
    ~PageTextWorker() override;

    // Before the first fax: how long one page may take before the reader is
    // ended and the page given up.
    void SetPageTimeLimit(int ms) { m_pageLimitMs = ms; }

    // Called from any thread. While paused, no page is begun; a page being
    // read is finished.
    void SetPaused(bool paused);
    // Ends the fax being read and those already handed over, between pages.
    void CancelHandedOver();
    // Ends every wait for good and the page being read, its reader with it
    // (before the thread is stopped): the client quits at once.
    void Stop();
    // The ticket ReadFax is handed with: faxes of an older one are dropped.
    int Ticket() const { return m_ticket.load(); }
    // The reader's process id while one runs (0: none); any thread.
    qint64 ReaderProcessId() const { return m_readerPid.load(); }

public slots:
    // Reads the pages of the image from firstPage (from 1) to its last.
    void ReadFax(int pool, uint localId, const QString& image, int firstPage, int ticket);
    // Ends the reader until the next page (started again for it).
    void StopReader();

signals:
    // The image's pages are counted: pagesLeft of them, from firstPage, are
    // to be read (0: read already, or no image to read).
    void faxCounted(int pool, uint localId, int pagesLeft, int ticket);
    // text empty when the page showed none.
    void pageRead(int pool, uint localId, int page, const QString& text, int ticket);
    // The page could not be read (it does not decode, or it crashed or hung
    // the reader, which starts again for the next page): reason says why.
    void pageFailed(int pool, uint localId, int page, const QString& reason, int ticket);
    // The fax is done, read to its end or dropped.
    void faxDone(int pool, uint localId);

private:
    // False when the fax is to be dropped.
    bool WaitForTurn(int ticket);
    bool ReaderReady();
    // False when the reader cannot run at all: the fax is dropped unread.
    bool ReadPage(int pool, uint localId, const QString& image, int page, int ticket);

    QString m_program;
    QStringList m_arguments;
    int m_pageLimitMs = 0;                       // 0: the reader's own default
    std::unique_ptr<PageTextReaderProcess> m_reader; // made and used in the worker's thread
    bool m_readerFailed = false;
    std::atomic<qint64> m_readerPid{0};
    QMutex m_mutex;
    QWaitCondition m_resumed;
    bool m_paused = false;
    bool m_stopped = false;
    std::atomic<int> m_ticket{0};
    std::atomic<bool> m_stopping{false}; // ends the page being read
};
