// Receiving, downloading and conversion by the server.

#include "CObjConfig.h"
#include "CObjControl.h"
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CdlgTessary.h"
#include "CobjTaskPool.h"
#include "CobjtCheckFaxState.h"
#include "CobjtGetFaxList.h"
#include "CobjtSendFax.h"
#include "FaxImageWorker.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "PageTextControl.h"
#include "SessionControl.h"
#include "XEvents.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <QTreeWidget>

namespace
{
// Server conversion states (server_cov_state, cov_status).
constexpr int kCovConverting = 1;
constexpr int kCovConverted = 2;
constexpr int kCovNotNeeded = 3;
// How long a request waits for its fax's download.
constexpr qint64 kAwaitImageMs = 60000;

bool ImageReady(int covState)
{
    return covState == kCovConverted || covState == kCovNotNeeded;
}

bool ImageExists(CObjFaxInfoDB* db, uint32_t localId, int pool)
{
    return FileExists(db->GetFaxFilePath(localId, pool));
}

void RemoveImage(const std::string& path)
{
    QFile::remove(GbkCodec::PathFromGbk(path));
}

// The first fax of a pool that is not in the recycle box, still being sent,
// converted (or needing no conversion) and without its image here.
template <class Row>
uint32_t FirstImageToFetch(CObjFaxInfoDB* db, const char* table, int pool,
                           bool (CObjFaxInfoDB::*step)(sqlite3_stmt*, Row*))
{
    sqlite3_stmt* stmt = db->PrepareQuery(
        std::string("SELECT * FROM ") + table + " WHERE Flags&(?)<>? AND is_send_end=0;",
        {SqlValue::Int(FAX_FLAG_RECYCLE), SqlValue::Int(FAX_FLAG_RECYCLE)});
    uint32_t found = 0;
    Row row;
    while (found == 0 && (db->*step)(stmt, &row))
        if (ImageReady(row.cov_status) && !ImageExists(db, row.fax_seq_id, pool))
            found = row.fax_seq_id;
    db->FinalizeQuery(stmt);
    return found;
}

// An upload of this modem fax waits in the task queue (or runs): a second
// one would find the image renamed under the server's id once the first
// succeeded, and its failure would end every queued upload.
bool IsModemUploadQueued(uint32_t faxId)
{
    return GetObjMain()->GetTaskPool()->AnyTask(
        [faxId](const CInterfaceTask& task)
        {
            const auto* upload = dynamic_cast<const CobjtSendFax*>(&task);
            return upload != nullptr && upload->GetBoxKind() == POOL_RECV &&
                   upload->GetFaxId() == faxId;
        });
}
} // namespace

void CObjControl::Time_FaxListUpdate()
{
    Ctl_RecvFax(false);
}

void CObjControl::Ctl_RecvFax()
{
    Ctl_RecvFax(false);
}

// One sync of the received, sent and (with the marketing right) marketing
// boxes at a time; AgainGetList fetches every box whole.
void CObjControl::Ctl_RecvFax(bool AgainGetList)
{
    CObjMain* hub = GetObjMain();
    if (hub->GetTaskPool()->GetTypeCount(TASK_GET_FAX_LIST) > 0)
        return;
    const int pools = GetConfig()->GetInt(CONFIG_MARKETING_RIGHT, 1) != 0 ? 3 : 2;
    for (int pool = 0; pool < pools; ++pool)
    {
        auto* task = new CobjtGetFaxList();
        task->m_nPoolType = pool;
        task->m_nSyncAnchor = AgainGetList ? 0 : CobjtGetFaxList::StoredAnchor(pool);
        hub->AddTask(task);
    }
}

void CObjControl::DownloadCurFax()
{
    DownloadFax(GetCurFaxId());
}

void CObjControl::DownloadFax(uint listId)
{
    const int pool = CObjFaxInfoDB::PoolOfSeq(listId);
    // Only the server's pools have images to fetch; a created fax is made here.
    if (listId == 0 || pool > POOL_MARKET)
        return;
    GetObjMain()->AddDownloadFaxTask(int32_t(CObjFaxInfoDB::FromPoolSeq(listId, pool)), pool);
}

void CObjControl::DownFaxContentEvent(CXEvent* event)
{
    const auto* download = static_cast<XDownFaxContentEvent*>(event);
    if (download->m_cState != 2)
    {
        ShowStatusText(QString::asprintf("任务[下载传真]  进度: %0.2fKB",
                                         double(download->m_nBytes) / 1024.0));
        return;
    }
    ShowStatusText(QStringLiteral("任务[下载传真]  进度:已完成"));
    if (m_pPageText != nullptr)
        m_pPageText->ReadNew();
    RunAwaitedImageUse();
    const uint current = GetCurFaxId();
    const int pool = CObjFaxInfoDB::PoolOfSeq(current);
    const uint faxId = uint(download->m_nFaxId);
    const bool isCurrent =
        current != 0 && (current == faxId || current == CObjFaxInfoDB::ToPoolSeq(faxId, pool) ||
                         (pool == POOL_CREATE && isUserCovPool(current)));
    if (!isCurrent)
        return;
    Ctl_itemChanged();
    if (pool == POOL_CREATE)
        RefreshConvertingRow(download->m_nFaxId);
}

void CObjControl::UseImageOnceFetched(uint listId, ImageUse use)
{
    m_nAwaitedImage = listId;
    m_eAwaitedUse = use;
    m_nAwaitedSinceMs = QDateTime::currentMSecsSinceEpoch();
    DownloadFax(listId);
    ShowStatusText(QStringLiteral("正在下载传真图像,下载完成后继续..."));
}

// Called as a download ends, inside the hub's event delivery: the request
// (a window, a file dialog) is carried out from the event loop.
void CObjControl::RunAwaitedImageUse()
{
    const uint listId = m_nAwaitedImage;
    if (listId == 0 || !FaxImageExists(listId))
        return;
    m_nAwaitedImage = 0;
    if (QDateTime::currentMSecsSinceEpoch() - m_nAwaitedSinceMs > kAwaitImageMs)
        return;
    const ImageUse use = m_eAwaitedUse;
    QTimer::singleShot(0, this,
                       [this, listId, use]
                       {
                           switch (use)
                           {
                           case ImageUse::Forward:
                               ForwardFax(listId);
                               break;
                           case ImageUse::SaveAs:
                               SaveImageAs(listId);
                               break;
                           case ImageUse::View:
                               OpenFaxEditor(listId, true);
                               break;
                           case ImageUse::Open:
                               OpenStoredFax(listId);
                               break;
                           }
                       });
}

// The outbox row of the fax the server converts under this number.
void CObjControl::RefreshConvertingRow(int covSeq)
{
    CObjFaxInfoDB* db = GetFaxInfoDB();
    FAX_INFO_CREATE fax;
    if (db != nullptr &&
        db->SelectCreatePoolBySql("SELECT * FROM tb_CreatePool WHERE Flags=? AND server_cov_seq=?",
                                  &fax,
                                  {SqlValue::Int(LOCAL_BOX_WAIT_SEND), SqlValue::Int(covSeq)}) &&
        fax.fax_seq_id != 0)
        UpdateCreateFaxRow(&fax);
}

void CObjControl::AutoDownloadFaxImage()
{
    CObjFaxInfoDB* db = GetFaxInfoDB();
    if (db == nullptr)
        return;
    if (const uint32_t id =
            FirstImageToFetch(db, "tb_SendPool", POOL_SEND, &CObjFaxInfoDB::StepSendPool))
    {
        GetObjMain()->AddDownloadFaxTask(int32_t(id), POOL_SEND);
        return;
    }
    if (const uint32_t id =
            FirstImageToFetch(db, "tb_MarketPool", POOL_MARKET, &CObjFaxInfoDB::StepMarketPool))
    {
        GetObjMain()->AddDownloadFaxTask(int32_t(id), POOL_MARKET);
        return;
    }
    sqlite3_stmt* stmt = db->PrepareQuery("SELECT * FROM tb_CreatePool WHERE Flags=?",
                                          {SqlValue::Int(LOCAL_BOX_WAIT_SEND)});
    FAX_INFO_CREATE fax;
    int32_t covSeq = 0;
    while (covSeq == 0 && db->StepCreatePool(stmt, &fax))
        if (fax.server_cov_seq != 0 && fax.server_cov_state == kCovConverted &&
            !ImageExists(db, fax.fax_seq_id, POOL_CREATE))
            covSeq = fax.server_cov_seq;
    db->FinalizeQuery(stmt);
    if (covSeq != 0)
        GetObjMain()->AddDownloadFaxTask(covSeq, POOL_COV);
}

// One modem fax the server does not hold yet per tick, oldest row first.
void CObjControl::Time_UpRecvPool()
{
    CObjMain* hub = GetObjMain();
    CObjFaxInfoDB* db = GetFaxInfoDB();
    // Offline, an upload could only wait; one queued before the link dropped
    // is kept by the hub and comes back with the next login.
    if (db == nullptr || !hub->GetCurrentUser()->IsOnline())
        return;
    sqlite3_stmt* stmt =
        db->PrepareQuery("SELECT * FROM [tb_RecvPool] WHERE Flags&?<>?;",
                         {SqlValue::Int(FAX_FLAG_ON_SERVER), SqlValue::Int(FAX_FLAG_ON_SERVER)});
    FAX_INFO_RECV fax;
    uint32_t faxId = 0;
    while (faxId == 0 && db->StepRecvPool(stmt, &fax))
        if (!IsModemUploadQueued(fax.fax_seq_id))
            faxId = fax.fax_seq_id;
    db->FinalizeQuery(stmt);
    if (faxId == 0)
        return;
    auto* upload = new CobjtSendFax();
    upload->SetFaxSource(faxId, POOL_RECV, 0, false, false);
    hub->AddTask(upload);
}

void CObjControl::checkCovState()
{
    CObjMain* hub = GetObjMain();
    CObjFaxInfoDB* db = GetFaxInfoDB();
    if (db == nullptr || hub->GetTaskPool()->GetTypeCount(TASK_CHECK_FAX_STATE) > 0 ||
        GetCurSelGroup() != GROUP_OUTBOX)
        return;
    auto query = std::make_unique<CobjtCheckFaxState>();
    sqlite3_stmt* stmt =
        db->PrepareQuery("SELECT * FROM tb_CreatePool WHERE [Flags]=? AND [server_cov_seq]>0 AND "
                         "[server_cov_state]<=?",
                         {SqlValue::Int(LOCAL_BOX_WAIT_SEND), SqlValue::Int(kCovConverting)});
    FAX_INFO_CREATE fax;
    while (db->StepCreatePool(stmt, &fax))
    {
        query->m_listFaxId.push_back(uint32_t(fax.server_cov_seq));
        query->m_listPoolType.push_back(POOL_COV);
    }
    db->FinalizeQuery(stmt);
    if (query->m_listFaxId.empty())
    {
        // Nothing waits for the server: the next outbox click or conversion
        // upload starts the polling again.
        if (m_pSession->CovStateTimer() != nullptr)
            m_pSession->CovStateTimer()->stop();
        return;
    }
    hub->AddTask(query.release());
}

bool CObjControl::isUserCovPool(uint localSeq, FAX_INFO_CREATE stuCreate)
{
    if (stuCreate.fax_seq_id != 0)
        return stuCreate.server_cov_seq != 0;
    CObjFaxInfoDB* db = GetFaxInfoDB();
    FAX_INFO_CREATE stored;
    return db != nullptr &&
           db->SelectCreatePool(CObjFaxInfoDB::FromPoolSeq(localSeq, POOL_CREATE), &stored) &&
           stored.server_cov_seq != 0;
}

bool CObjControl::isUserCovPool(uint localSeq)
{
    return isUserCovPool(localSeq, FAX_INFO_CREATE());
}

bool CObjControl::downCovFaxContent(uint localSeq, FAX_INFO_CREATE stuCreate)
{
    if (stuCreate.fax_seq_id == 0)
    {
        CObjFaxInfoDB* db = GetFaxInfoDB();
        if (db == nullptr ||
            !db->SelectCreatePool(CObjFaxInfoDB::FromPoolSeq(localSeq, POOL_CREATE), &stuCreate))
            return false;
    }
    if (!ImageReady(stuCreate.server_cov_state) || stuCreate.server_cov_seq <= 0)
        return false;
    GetObjMain()->AddDownloadFaxTask(stuCreate.server_cov_seq, POOL_COV);
    return true;
}

bool CObjControl::downCovFaxContent(uint localSeq)
{
    return downCovFaxContent(localSeq, FAX_INFO_CREATE());
}

// The image of the current outbox fax: converted here or by the server, or
// fetched once the server has converted it.
void CObjControl::DownOrCreateImage()
{
    CObjFaxInfoDB* db = GetFaxInfoDB();
    const uint localId = CObjFaxInfoDB::FromPoolSeq(GetCurFaxId(), POOL_CREATE);
    FAX_INFO_CREATE fax;
    if (db == nullptr || localId == 0 || !db->SelectCreatePool(localId, &fax))
        return;
    QWidget* list = m_pMainWindow != nullptr ? m_pMainWindow->ui.tree_FaxList : nullptr;
    const std::string image = db->GetFaxFilePath(localId, POOL_CREATE);
    const bool changed = GetObjMain()->IsAttachmentsChanged(int(localId));
    if (!changed && FileExists(image))
    {
        ShowInfoTag(list, QStringLiteral("图像已经存在"), 1);
        return;
    }
    if (!changed && fax.server_cov_seq != 0)
    {
        if (fax.server_cov_state == kCovConverted)
        {
            GetObjMain()->AddDownloadFaxTask(fax.server_cov_seq, POOL_COV);
            ShowInfoTag(list, QStringLiteral("开始下载"), 1);
        }
        else
        {
            ShowInfoTag(list, QStringLiteral("还未转换完，请稍等"), 1);
        }
        return;
    }
    MakeOutboxImage(fax, changed);
}

// Asks the server to convert the attachments, or converts them here.
void CObjControl::MakeOutboxImage(FAX_INFO_CREATE& fax, bool attachmentsChanged)
{
    CObjMain* hub = GetObjMain();
    CObjFaxInfoDB* db = GetFaxInfoDB();
    RemoveImage(db->GetFaxFilePath(fax.fax_seq_id, POOL_CREATE));
    if (GetConfig()->GetInt(CONFIG_ATTA_SERVER_CONVERT, 0) != 0)
    {
        auto* upload = new CobjtSendFax();
        upload->SetFaxSource(fax.fax_seq_id, POOL_CREATE, 0, true, true);
        hub->AddTask(upload);
        fax.AccessoryMd5 = hub->GetAttachmentsStamp(fax.attachments);
        db->UpdateCreatePool(fax.fax_seq_id, fax);
        if (attachmentsChanged && m_pMainWindow != nullptr)
            ShowInfoTag(m_pMainWindow->ui.tree_FaxList, QStringLiteral("申请服务器转换"), 1);
        return;
    }
    if (fax.attachments.empty())
        return;
    // Converted on a worker; the record is brought up to date when it is
    // done, if the fax is still there.
    FaxImageWorker::Job job;
    job.attachments = fax.attachments;
    job.image = db->GetFaxFilePath(fax.fax_seq_id, POOL_CREATE);
    auto* worker = new FaxImageWorker(std::move(job), this);
    const int faxId = int(fax.fax_seq_id);
    connect(worker, &FaxImageWorker::done, this,
            [this, worker, faxId]
            {
                worker->deleteLater();
                if (!worker->Result().ok)
                    ShowMessageLater(GbkCodec::ToUnicode(worker->Result().error));
                else
                    GetObjMain()->KeepConvertedImage(faxId, worker->Result().imagePages);
            });
    worker->Start();
}
