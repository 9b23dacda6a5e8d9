#include "PageTextReading.h"

#include "AppDir.h"
#include "CObjFaxInfoDB.h"
#include "FaxSearchIndex.h"
#include "GbkCodec.h"
#include "PageTextWorker.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

#include <sys/stat.h>

PageTextReading::PageTextReading(StoreSource store, const QString& readerProgram,
                                 const QStringList& readerArguments, QObject* parent)
    : QObject(parent), m_store(std::move(store)),
      m_worker(new PageTextWorker(readerProgram, readerArguments))
{
    m_thread.Adopt(m_worker);
    connect(m_worker, &PageTextWorker::faxCounted, this, &PageTextReading::OnFaxCounted,
            Qt::QueuedConnection);
    connect(m_worker, &PageTextWorker::pageRead, this, &PageTextReading::OnPageRead,
            Qt::QueuedConnection);
    connect(m_worker, &PageTextWorker::pageFailed, this, &PageTextReading::OnPageFailed,
            Qt::QueuedConnection);
    connect(m_worker, &PageTextWorker::faxDone, this, &PageTextReading::OnFaxDone,
            Qt::QueuedConnection);
}

PageTextReading::~PageTextReading()
{
    // The worker waits for its thread once the reading under way has stopped.
    m_worker->Stop();
}

QString PageTextReading::DefaultReaderProgram()
{
    return GbkCodec::PathFromGbk(GetAppDir()) + QStringLiteral("tessary-page-text-reader");
}

void PageTextReading::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        return;
    m_waiting.clear();
    m_queued.clear();
    m_readToEnd.clear();
    m_folderStamps.clear();
    m_worker->CancelHandedOver();
    ResetCounts();
}

bool PageTextReading::IsQueued(int pool, uint localId) const
{
    const FaxKey fax{pool, localId};
    return (m_reading && m_current == fax) ||
           m_queued.count(fax) != 0;
}

void PageTextReading::Add(int pool, uint localId)
{
    if (!m_enabled || !m_store() || IsQueued(pool, localId))
        return;
    // A fax added again (a new download of it) is counted again.
    m_readToEnd.erase({pool, localId});
    // A received fax is what the user looks for first: it goes ahead of the
    // sent ones waiting (not of the fax being read).
    auto place = m_waiting.end();
    if (pool == POOL_RECV)
        place = std::find_if(m_waiting.begin(), m_waiting.end(),
                             [](const FaxKey& waiting) { return waiting.first != POOL_RECV; });
    m_waiting.insert(place, FaxKey{pool, localId});
    m_queued.insert({pool, localId});
    HandOverNext();
}

void PageTextReading::AddUnread()
{
    CObjFaxInfoDB* store = m_store();
    if (!m_enabled || !store)
        return;
    const int pools[] = {int(POOL_RECV), int(POOL_SEND), int(POOL_CREATE)};
    QStringList folders;
    // Any fax's path names the pool's folder; the images are named by their
    // local ids.
    for (const int pool : pools)
        folders << QFileInfo(GbkCodec::PathFromGbk(store->GetFaxFilePath(1, pool))).absolutePath();
    if (!FoldersChanged(folders))
        return;
    for (int i = 0; i < folders.size(); ++i)
    {
        const int pool = pools[i];
        const QStringList images =
            QDir(folders[i]).entryList({QStringLiteral("*.tif")}, QDir::Files, QDir::Name);
        for (const QString& image : images)
        {
            bool number = false;
            const uint localId = image.chopped(4).toUInt(&number);
            // Of the created faxes only those sent through the modem.
            if (number && localId != 0 && m_readToEnd.count({pool, localId}) == 0 &&
                !IsQueued(pool, localId) &&
                (pool != POOL_CREATE || CObjFaxInfoDB::IsLocalSend(localId)))
            {
                m_waiting.emplace_back(pool, localId);
                m_queued.insert({pool, localId});
            }
        }
    }
    HandOverNext();
}

// The box counts ask for unread faxes at every sync: the folders are listed
// again only when one of them has changed since the last listing, or changed
// so shortly before it (file times tick coarsely, a few ms) that a file may
// have come in the same tick.
bool PageTextReading::FoldersChanged(const QStringList& folders)
{
    constexpr qint64 kSettledNs = 100 * 1000 * 1000;
    std::vector<qint64> stamps; // modified, in ns since the epoch (-1: none)
    for (const QString& folder : folders)
    {
        struct stat info
        {
        };
        stamps.push_back(::stat(QFile::encodeName(folder).constData(), &info) == 0
                             ? qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec
                             : -1);
    }
    const bool settled = std::all_of(m_folderStamps.begin(), m_folderStamps.end(),
                                     [this](qint64 stamp)
                                     { return m_folderListedNs - stamp > kSettledNs; });
    if (stamps == m_folderStamps && settled)
        return false;
    m_folderStamps = std::move(stamps);
    m_folderListedNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    return true;
}

void PageTextReading::Pause()
{
    if (m_pauses++ == 0)
        m_worker->SetPaused(true);
}

std::shared_ptr<void> PageTextReading::PauseWhileHeld()
{
    Pause();
    QPointer<PageTextReading> self(this);
    return std::shared_ptr<void>(nullptr,
                                 [self](void*)
                                 {
                                     if (self)
                                         self->Resume();
                                 });
}

void PageTextReading::Resume()
{
    if (m_pauses == 0)
        return;
    if (--m_pauses == 0)
    {
        m_worker->SetPaused(false);
        HandOverNext();
    }
}

void PageTextReading::HandOverNext()
{
    CObjFaxInfoDB* store = m_store();
    if (m_reading || m_waiting.empty() || IsPaused() || !store)
        return;
    m_current = m_waiting.front();
    m_waiting.pop_front();
    m_queued.erase(m_current);
    m_reading = true;
    const auto [pool, localId] = m_current;
    // Pages read before (this session or one before it) are not read again.
    const int firstPage = store->SearchIndex().PagesRead(pool, localId) + 1;
    m_currentFirstPage = firstPage;
    m_currentLastPage = 0;
    const QString image = GbkCodec::PathFromGbk(store->GetFaxFilePath(localId, pool));
    QMetaObject::invokeMethod(m_worker, "ReadFax", Qt::QueuedConnection, Q_ARG(int, pool),
                              Q_ARG(uint, localId), Q_ARG(QString, image), Q_ARG(int, firstPage),
                              Q_ARG(int, m_worker->Ticket()));
}

void PageTextReading::OnFaxCounted(int pool, uint localId, int pagesLeft, int ticket)
{
    if (!m_enabled || ticket != m_worker->Ticket())
        return;
    if (pagesLeft == 0)
    {
        m_readToEnd.insert({pool, localId});
        return;
    }
    if (m_current == FaxKey{pool, localId})
        m_currentLastPage = m_currentFirstPage + pagesLeft - 1;
    m_total += pagesLeft;
    emit progress(m_done, m_total);
}

void PageTextReading::OnPageRead(int pool, uint localId, int page, const QString& text, int ticket)
{
    // A page of a fax dropped while it was on its way is not kept: it may
    // belong to the store of the user before.
    if (!m_enabled || ticket != m_worker->Ticket())
        return;
    StorePage(pool, localId, page, text);
}

void PageTextReading::OnPageFailed(int pool, uint localId, int page, const QString& reason,
                                   int ticket)
{
    if (!m_enabled || ticket != m_worker->Ticket())
        return;
    emit pageFailed(pool, localId, page, reason);
    // Kept without text: a page that crashes the reader is not tried again
    // at every start.
    StorePage(pool, localId, page, QString());
}

void PageTextReading::StorePage(int pool, uint localId, int page, const QString& text)
{
    CObjFaxInfoDB* store = m_store();
    if (store && store->SearchIndex().SetPageText(pool, localId, page, text.toStdString()))
        emit pageStored(pool, localId, page);
    if (m_current == FaxKey{pool, localId} && page == m_currentLastPage)
        m_readToEnd.insert(m_current);
    ++m_done;
    emit progress(m_done, m_total);
}

void PageTextReading::OnFaxDone(int pool, uint localId)
{
    m_reading = false;
    emit faxDone(pool, localId);
    if (m_waiting.empty())
    {
        ResetCounts();
        // Nothing more to read: the reader's model leaves memory until the
        // next fax.
        QMetaObject::invokeMethod(m_worker, "StopReader", Qt::QueuedConnection);
    }
    HandOverNext();
}

void PageTextReading::ResetCounts()
{
    if (m_reading || !m_waiting.empty() || m_total == 0)
        return;
    m_done = 0;
    m_total = 0;
    emit progress(0, 0);
}
