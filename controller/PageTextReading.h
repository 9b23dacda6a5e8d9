#pragma once

#include "WorkerThread.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class CObjFaxInfoDB;
class PageTextWorker;

// The background reading of fax pages into the search index, on the
// window's thread: faxes wait in a queue and are handed to the worker
// (PageTextWorker, one thread of lowest priority, which counts their pages
// and has tessary-page-text-reader read them) one at a time; each page's text it
// sends back is written into the store, whose index follows. A fax read in
// part goes on at its first page not read. Reading pauses while the user
// converts or sends, and nothing is read while it is turned off.
class PageTextReading : public QObject
{
    Q_OBJECT
public:
    // The store the texts go to, looked up for each fax and page (the user's
    // store changes with the account); null while none is open.
    using StoreSource = std::function<CObjFaxInfoDB*()>;

    // readerProgram: tessary-page-text-reader (DefaultReaderProgram()), with its
    // arguments.
    PageTextReading(StoreSource store, const QString& readerProgram,
                    const QStringList& readerArguments = {}, QObject* parent = nullptr);
    ~PageTextReading() override;

    // Off drops the faxes waiting and the one being read.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }

    // The reader program beside the client's.
    static QString DefaultReaderProgram();

    // A fax whose image is in the store's folder (received, downloaded,
    // sent): its pages not read yet are read after those waiting.
    void Add(int pool, uint localId);

    // Every received or sent fax whose image is in the store's folders and
    // not known to be read to its end: after a download, a fax received or
    // sent, and at the start. The worker counts their pages; those read
    // already are done at once. Faxes not yet read are still found by their
    // other fields.
    void AddUnread();

    // Counted: reading goes on once every Pause has had its Resume.
    void Pause();
    void Resume();
    bool IsPaused() const { return m_pauses > 0; }
    // A Pause that lasts as long as the holder keeps it (harmless once this
    // object is gone).
    std::shared_ptr<void> PauseWhileHeld();

    // Pages read and pages to read since the queue was last empty; a fax's
    // pages count once the worker has counted them.
    int PagesDone() const { return m_done; }
    int PagesTotal() const { return m_total; }
    bool IsIdle() const { return !m_reading && m_waiting.empty(); }

    // The reader in its thread, for watching its signals.
    PageTextWorker* Worker() const { return m_worker; }

signals:
    // After each page and when the queue is empty (then total is 0).
    void progress(int done, int total);
    // A page's text is in the store.
    void pageStored(int pool, uint localId, int page);
    // A page could not be read: it is stored without text, so it is not
    // tried again, and the reading goes on.
    void pageFailed(int pool, uint localId, int page, const QString& reason);
    // The fax is read, to its end or dropped.
    void faxDone(int pool, uint localId);

private:
    using FaxKey = std::pair<int, uint>;

    void HandOverNext();
    bool IsQueued(int pool, uint localId) const;
    bool FoldersChanged(const QStringList& folders);
    void OnFaxCounted(int pool, uint localId, int pagesLeft, int ticket);
    void OnPageRead(int pool, uint localId, int page, const QString& text, int ticket);
    void OnPageFailed(int pool, uint localId, int page, const QString& reason, int ticket);
    void StorePage(int pool, uint localId, int page, const QString& text);
    void OnFaxDone(int pool, uint localId);
    void ResetCounts();

    StoreSource m_store;
    // Lowest priority: the thread mostly waits for the reader, which keeps
    // to the least priority itself.
    WorkerThread m_thread{QStringLiteral("PageText"), WorkerThread::Priority::Idle};
    PageTextWorker* m_worker = nullptr; // lives in m_thread, deleted when it ends
    std::deque<FaxKey> m_waiting;
    // The fax handed over; read to its end: known to be read this session.
    FaxKey m_current{0, 0};
    int m_currentFirstPage = 0;
    int m_currentLastPage = 0; // once counted
    std::set<FaxKey> m_readToEnd;
    std::set<FaxKey> m_queued; // those in m_waiting, to look up
    std::vector<qint64> m_folderStamps; // of the folders when last listed
    qint64 m_folderListedNs = 0;
    bool m_reading = false;
    bool m_enabled = true;
    int m_pauses = 0;
    int m_done = 0;
    int m_total = 0;
};
