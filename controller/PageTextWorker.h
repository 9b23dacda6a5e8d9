#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class PageTextReader;

// Reads the pages of fax images with Tesseract, one page at a time, in the
// thread it is moved to (PageTextReading gives it one of lowest priority).
// Each page's text leaves by a queued signal; the store is written by the
// window's thread only. Its model is loaded on the first page, in its thread.
class PageTextWorker : public QObject
{
    Q_OBJECT
public:
    explicit PageTextWorker(const QString& languages = QStringLiteral("chi_sim+eng"));
    ~PageTextWorker() override;

    // Called from any thread. While paused, no page is begun; a page being
    // read is finished.
    void SetPaused(bool paused);
    // Ends the fax being read and those already handed over, between pages.
    void CancelHandedOver();
    // Ends every wait for good (before the thread is stopped).
    void Stop();
    // The ticket ReadFax is handed with: faxes of an older one are dropped.
    int Ticket() const { return m_ticket.load(); }

public slots:
    // Reads the pages of the image from firstPage (from 1) to its last.
    void ReadFax(int pool, uint localId, const QString& image, int firstPage, int ticket);

signals:
    // text empty when the page showed none or did not decode; ticket as
    // the fax was handed over with.
    void pageRead(int pool, uint localId, int page, const QString& text, int ticket);
    // The fax is done, read to its end or dropped.
    void faxDone(int pool, uint localId);

private:
    // False when the fax is to be dropped.
    bool WaitForTurn(int ticket);
    bool ReaderReady();

    QString m_languages;
    std::unique_ptr<PageTextReader> m_reader;
    bool m_readerFailed = false;
    QMutex m_mutex;
    QWaitCondition m_resumed;
    bool m_paused = false;
    bool m_stopped = false;
    std::atomic<int> m_ticket{0};
};
