/*
 * Saves a composed fax in up to two steps. Start picks the first id and finds out whether the
 * attachments need converting. If they do, Convert runs FaxImageMaker into a temporary folder.
 * Either way, Finish stores the rows, emits done, and deletes the object. Cancel sets a flag and
 * stops the worker, so Finish stores nothing.
 */
#include "NewFaxSave.h"

#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "FaxImageMaker.h"
#include "GbkCodec.h"
#include "SendControl.h"

#include <QTemporaryDir>
#include <QTimer>

NewFaxSave::NewFaxSave(CObjMain& hub, const STU_dlgCreateData& data, CLIB_LOCAL_BOX_TYPE box,
                       std::shared_ptr<void> pageTextPause, QObject* parent)
    : QObject(parent), m_hub(hub), m_data(data), m_box(box),
      m_pageTextPause(std::move(pageTextPause))
{
}

NewFaxSave::~NewFaxSave() = default;

void NewFaxSave::Start()
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    if (db == nullptr)
    {
        // Deferred by a zero timer, so done is emitted after Start returns, not inside it. With no
        // store, Finish stores nothing.
        QTimer::singleShot(0, this, [this] { Finish(std::string(), QStringLiteral(" ")); });
        return;
    }
    SendControl::DropOldTimedSend(m_data);
    // A draft being edited keeps its own sequence. Otherwise the store's next one is used. This id
    // only builds the row here; Finish takes it afresh.
    const uint32_t firstId =
        SendControl::IsEditingDraft(m_data) ? m_data.uLocalSeq : db->NextCreateSeq();
    const FAX_INFO_CREATE row = SendControl::NewFaxRow(m_data, m_box, firstId);
    const FirstFaxImage found = SendControl::FindFirstImg(m_hub, m_data, row);
    // Without a conversion the rows are stored at once.
    if (found.needsConversion)
        Convert(row.attachments);
    else
        Finish(found.path, QString());
}

void NewFaxSave::Convert(const std::vector<std::string>& attachments)
{
    m_work = std::make_unique<QTemporaryDir>();
    if (!m_work->isValid())
    {
        // The message stands with an empty image, which Finish counts as failed and hands to
        // StoreNewFax.
        QTimer::singleShot(0, this,
                           [this] { Finish(std::string(), QStringLiteral("临时文件夹无法建立")); });
        return;
    }
    FaxImageMaker::Job job;
    job.attachments = attachments;
    job.image = GbkCodec::PathToGbk(m_work->path()) + "/fax.tif";
    // The worker is a child, so deleting this object also deletes it.
    m_pWorker = new FaxImageMaker(std::move(job), this);
    connect(m_pWorker, &FaxImageMaker::progress, this, &NewFaxSave::progress);
    connect(m_pWorker, &FaxImageMaker::done, this,
            [this]
            {
                const FaxImageMaker::Outcome& outcome = m_pWorker->Result();
                // On success, the image path inside the temporary folder. On failure, an empty
                // path with the worker's error converted from GBK.
                Finish(outcome.ok ? m_pWorker->Work().image : std::string(),
                       outcome.ok ? QString() : GbkCodec::ToUnicode(outcome.error));
            });
    m_pWorker->Start();
}

void NewFaxSave::Cancel()
{
    // The flag alone is enough when no worker exists yet; Finish checks it before storing.
    m_bCancelled = true;
    if (m_pWorker != nullptr)
        m_pWorker->Cancel();
}

// The rows are stored under the ids free now: another window may have
// stored its fax while this one converted.
void NewFaxSave::Finish(const std::string& image, const QString& failure)
{
    QList<uint> ids;
    QString reason;
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    if (!m_bCancelled && db != nullptr)
    {
        const uint32_t firstId =
            SendControl::IsEditingDraft(m_data) ? m_data.uLocalSeq : db->NextCreateSeq();
        // An empty image with no failure text is not a failure. That case is the no-conversion
        // path when no first image was found.
        const bool failed = image.empty() && !failure.isEmpty();
        ids = SendControl::StoreNewFax(m_hub, m_data, m_box, firstId, image,
                                       failed ? failure : QString(), &reason);
    }
    m_work.reset(); // the converted image was copied to each row
    m_pageTextPause.reset();
    // After Cancel the reason is blanked, so receivers see empty ids with an empty failure.
    emit done(ids, m_bCancelled ? QString() : reason);
    // Deletion waits for the event loop, so done's receivers can still call Data() during the
    // emit.
    deleteLater();
}
