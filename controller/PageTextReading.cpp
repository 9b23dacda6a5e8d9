#include "PageTextReading.h"

#include "CObjFaxInfoDB.h"
#include "FaxImageFile.h"
#include "FaxSearchIndex.h"
#include "GbkCodec.h"
#include "PageTextWorker.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

PageTextReading::PageTextReading(StoreSource store, QObject* parent, const QString& languages)
    : QObject(parent), m_store(std::move(store)), m_worker(new PageTextWorker(languages))
{
    m_thread.setObjectName(QStringLiteral("PageText"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &PageTextWorker::pageRead, this, &PageTextReading::OnPageRead,
            Qt::QueuedConnection);
    connect(m_worker, &PageTextWorker::faxDone, this, &PageTextReading::OnFaxDone,
            Qt::QueuedConnection);
    // Lowest priority (SCHED_IDLE on Linux): the reading takes only a core
    // nothing else wants.
    m_thread.start(QThread::IdlePriority);
}

PageTextReading::~PageTextReading()
{
    m_worker->Stop();
    m_thread.quit();
    m_thread.wait();
}

void PageTextReading::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        return;
    m_waiting.clear();
    m_worker->CancelHandedOver();
    ResetCounts();
}

void PageTextReading::Add(int pool, uint localId)
{
    CObjFaxInfoDB* store = m_store();
    if (!m_enabled || !store)
        return;
    for (const Fax& fax : m_waiting)
        if (fax.pool == pool && fax.localId == localId)
            return;
    const QString image = GbkCodec::PathFromGbk(store->GetFaxFilePath(localId, pool));
    FaxImageFile file;
    if (!file.Open(image))
        return;
    const int firstPage = store->SearchIndex().PagesRead(pool, localId) + 1;
    if (firstPage > file.PageCount())
        return;
    m_waiting.push_back(Fax{pool, localId, image, firstPage});
    m_total += file.PageCount() - firstPage + 1;
    emit progress(m_done, m_total);
    HandOverNext();
}

void PageTextReading::AddUnread()
{
    CObjFaxInfoDB* store = m_store();
    if (!m_enabled || !store)
        return;
    for (const int pool : {int(POOL_RECV), int(POOL_SEND), int(POOL_CREATE)})
    {
        const std::set<uint32_t> read = store->SearchIndex().FaxesRead(pool);
        // Any fax's path names the pool's folder; the images are named by
        // their local ids.
        const QFileInfo folder(GbkCodec::PathFromGbk(store->GetFaxFilePath(1, pool)));
        const QStringList images =
            folder.dir().entryList({QStringLiteral("*.tif")}, QDir::Files, QDir::Name);
        for (const QString& image : images)
        {
            bool number = false;
            const uint localId = image.chopped(4).toUInt(&number);
            // Of the created faxes only those sent through the modem.
            if (number && localId != 0 && read.count(localId) == 0 &&
                (pool != POOL_CREATE || CObjFaxInfoDB::IsLocalSend(localId)))
                Add(pool, localId);
        }
    }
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
    if (m_reading || m_waiting.empty() || IsPaused())
        return;
    const Fax fax = m_waiting.front();
    m_waiting.pop_front();
    m_reading = true;
    QMetaObject::invokeMethod(m_worker, "ReadFax", Qt::QueuedConnection, Q_ARG(int, fax.pool),
                              Q_ARG(uint, fax.localId), Q_ARG(QString, fax.image),
                              Q_ARG(int, fax.firstPage), Q_ARG(int, m_worker->Ticket()));
}

void PageTextReading::OnPageRead(int pool, uint localId, int page, const QString& text, int ticket)
{
    // A page of a fax dropped while it was on its way is not kept: it may
    // belong to the store of the user before.
    if (!m_enabled || ticket != m_worker->Ticket())
        return;
    CObjFaxInfoDB* store = m_store();
    if (store && store->SearchIndex().SetPageText(pool, localId, page, text.toStdString()))
        emit pageStored(pool, localId, page);
    ++m_done;
    emit progress(m_done, m_total);
}

void PageTextReading::OnFaxDone(int pool, uint localId)
{
    m_reading = false;
    emit faxDone(pool, localId);
    if (m_waiting.empty())
        ResetCounts();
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
