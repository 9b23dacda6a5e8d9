#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <deque>
#include <functional>
#include <memory>

class CObjFaxInfoDB;
class PageTextWorker;

// The background reading of fax pages into the search index, on the
// window's thread: faxes wait in a queue and are handed to the worker
// (PageTextWorker, one thread of lowest priority) one at a time; each page's
// text it sends back is written into the store, whose index follows. Reading
// pauses while the user converts or sends, and nothing is read while it is
// turned off.
class PageTextReading : public QObject
{
    Q_OBJECT
public:
    // The store the texts go to, looked up for each fax and page (the user's
    // store changes with the account); null while none is open.
    using StoreSource = std::function<CObjFaxInfoDB*()>;

    explicit PageTextReading(StoreSource store, QObject* parent = nullptr,
                             const QString& languages = QStringLiteral("chi_sim+eng"));
    ~PageTextReading() override;

    // Off drops the faxes waiting and the one being read.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }

    // A fax whose image is in the store's folder (received, downloaded,
    // sent): its pages not read yet are read after those waiting.
    void Add(int pool, uint localId);

    // Every received or sent fax whose image is in the store's folders and
    // of which no page has been read: after a download, a fax received or
    // sent, and at the start. Faxes not yet read are still found by their
    // other fields.
    void AddUnread();

    // Counted: reading goes on once every Pause has had its Resume.
    void Pause();
    void Resume();
    bool IsPaused() const { return m_pauses > 0; }
    // A Pause that lasts as long as the holder keeps it (harmless once this
    // object is gone).
    std::shared_ptr<void> PauseWhileHeld();

    // Pages read and pages to read since the queue was last empty.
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
    // The fax is read, to its end or dropped.
    void faxDone(int pool, uint localId);

private:
    struct Fax
    {
        int pool;
        uint localId;
        QString image;
        int firstPage;
    };

    void HandOverNext();
    void OnPageRead(int pool, uint localId, int page, const QString& text, int ticket);
    void OnFaxDone(int pool, uint localId);
    void ResetCounts();

    StoreSource m_store;
    QThread m_thread;
    PageTextWorker* m_worker = nullptr; // lives in m_thread, deleted when it ends
    std::deque<Fax> m_waiting;
    bool m_reading = false;
    bool m_enabled = true;
    int m_pauses = 0;
    int m_done = 0;
    int m_total = 0;
};
