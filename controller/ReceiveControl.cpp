#include "ReceiveControl.h"
#include "CObjConfig.h"

#include "CObjControl.h"
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CobjTaskPool.h"
#include "CobjtCheckFaxState.h"
#include "CobjtGetFaxList.h"
#include "CobjtSendFax.h"
#include "FaxBoxes.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "PageTextControl.h"
#include "SendControl.h"
#include "SessionControl.h"
#include "XEvents.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>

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

// The first fax of a pool in the sending box, converted (or needing no
// conversion) and without its image here.
template <class Row> uint32_t FirstImageToFetch(CObjFaxInfoDB* db, int pool)
{
    for (const Row& row : db->BoxRows<Row>(FaxBoxCatalogue::Sending))
        if (ImageReady(row.cov_status) && !ImageExists(db, row.fax_seq_id, pool))
            return row.fax_seq_id;
    return 0;
}
} // namespace

ReceiveControl::ReceiveControl(CObjMain& hub, CObjControl& control)
    : QObject(&control), m_hub(hub), m_control(control)
{
}

// A second upload would find the image renamed under the server's id once
// the first succeeded, and its failure would end every queued upload.
bool ReceiveControl::IsModemUploadQueued(uint32_t faxId) const
{
    return m_hub.GetTaskPool()->AnyTask(
        [faxId](const CInterfaceTask& task)
        {
            const auto* upload = dynamic_cast<const CobjtSendFax*>(&task);
            return upload != nullptr && upload->GetBoxKind() == POOL_RECV &&
                   upload->GetFaxId() == faxId;
        });
}

void ReceiveControl::Time_FaxListUpdate()
{
    Ctl_RecvFax(false);
}

void ReceiveControl::Ctl_RecvFax()
{
    Ctl_RecvFax(false);
}

// One sync of the received, sent and (with the marketing right) marketing
// boxes at a time; AgainGetList fetches every box whole. A box whose list
// is owed starts where that list was to start.
void ReceiveControl::Ctl_RecvFax(bool AgainGetList)
{
    if (m_hub.GetTaskPool()->GetTypeCount(TASK_GET_FAX_LIST) > 0)
        return;
    const int pools = GetConfig()->GetInt(CONFIG_MARKETING_RIGHT, 1) != 0 ? 3 : 2;
    for (int pool = 0; pool < pools; ++pool)
        m_hub.AddTask(new CobjtGetFaxList(
            pool, AgainGetList ? 0 : CobjtGetFaxList::AnchorToAskAgain(m_hub.GetFaxInfoDB(), pool)));
}

bool ReceiveControl::IsListQueued(int pool) const
{
    return m_hub.GetTaskPool()->AnyTask(
        [pool](const CInterfaceTask& task)
        {
            return task.GetType() == TASK_GET_FAX_LIST &&
                   static_cast<const CobjtGetFaxList&>(task).m_nPoolType == pool;
        });
}

void ReceiveControl::AskOwedListsAgain()
{
    for (const int pool : CobjtGetFaxList::OwedPools())
        if (!IsListQueued(pool))
            m_hub.AddTask(new CobjtGetFaxList(
                pool, CobjtGetFaxList::AnchorToAskAgain(m_hub.GetFaxInfoDB(), pool)));
}

namespace
{
// The box a server pool's list fills ("收件箱", ...).
QString PoolBoxName(int pool)
{
    switch (pool)
    {
    case POOL_RECV:
        return FaxBoxCatalogue::Name(FaxBoxCatalogue::Inbox);
    case POOL_SEND:
        return FaxBoxCatalogue::Name(FaxBoxCatalogue::Sent);
    default:
        return FaxBoxCatalogue::Name(FaxBoxCatalogue::Marketing);
    }
}
} // namespace

QString ReceiveControl::CutListText(int pool)
{
    return QStringLiteral("服务器的%1列表一直没有结束,已中止获取;下次连接服务器时将重新获取")
        .arg(PoolBoxName(pool));
}

QString ReceiveControl::UnfinishedListsText() const
{
    QStringList boxes;
    for (const int pool : CobjtGetFaxList::OwedPools())
        if (!IsListQueued(pool)) // one still on its way is not missing yet
            boxes << PoolBoxName(pool);
    if (boxes.isEmpty())
        return QString();
    return QStringLiteral("; %1的列表没有获取完整,下次连接服务器时将重新获取")
        .arg(boxes.join(QStringLiteral("、")));
}

void ReceiveControl::DownloadFax(uint listId)
{
    const int pool = CObjFaxInfoDB::PoolOfSeq(listId);
    // Only the server's pools have images to fetch; a created fax is made here.
    if (listId == 0 || pool > POOL_MARKET)
        return;
    m_hub.AddDownloadFaxTask(int32_t(CObjFaxInfoDB::FromPoolSeq(listId, pool)), pool);
}

void ReceiveControl::DownFaxContentEvent(const XDownFaxContentEvent& download)
{
    if (download.m_cState != 2)
    {
        m_control.ShowStatusText(
            QString::asprintf("任务[下载传真]  进度: %0.2fKB", double(download.m_nBytes) / 1024.0));
        return;
    }
    m_control.ShowStatusText(QStringLiteral("任务[下载传真]  进度:已完成"));
    if (m_control.PageText() != nullptr)
        m_control.PageText()->ReadNew();
    RunAwaitedImageUse();
    const uint current = m_control.GetCurFaxId();
    const int pool = CObjFaxInfoDB::PoolOfSeq(current);
    const uint faxId = uint(download.m_nFaxId);
    const bool isCurrent =
        current != 0 && (current == faxId || current == CObjFaxInfoDB::ToPoolSeq(faxId, pool) ||
                         (pool == POOL_CREATE && isUserCovPool(current)));
    if (!isCurrent)
        return;
    m_control.Ctl_itemChanged();
    if (pool == POOL_CREATE)
        RefreshConvertingRow(download.m_nFaxId);
}

void ReceiveControl::UseImageOnceFetched(uint listId, ImageUse use)
{
    m_nAwaitedImage = listId;
    m_eAwaitedUse = use;
    m_nAwaitedSinceMs = QDateTime::currentMSecsSinceEpoch();
    DownloadFax(listId);
    m_control.ShowStatusText(QStringLiteral("正在下载传真图像,下载完成后继续..."));
}

// Called as a download ends, inside the hub's event delivery: the request
// (a window, a file dialog) is carried out from the event loop.
void ReceiveControl::RunAwaitedImageUse()
{
    const uint listId = m_nAwaitedImage;
    if (listId == 0 || !m_control.Boxes()->FaxImageExists(listId))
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
                               m_control.Sending()->ForwardFax(listId);
                               break;
                           case ImageUse::SaveAs:
                               m_control.SaveImageAs(listId);
                               break;
                           case ImageUse::View:
                               m_control.OpenFaxEditor(listId, true);
                               break;
                           case ImageUse::Open:
                               m_control.Sending()->OpenStoredFax(listId);
                               break;
                           }
                       });
}

// The outbox row of the fax the server converts under this number.
void ReceiveControl::RefreshConvertingRow(int covSeq)
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    if (db == nullptr)
        return;
    for (FAX_INFO_CREATE& fax : db->BoxRows<FAX_INFO_CREATE>(FaxBoxCatalogue::Outbox))
        if (fax.server_cov_seq == covSeq)
        {
            if (fax.fax_seq_id != 0)
                m_control.UpdateCreateFaxRow(&fax);
            return;
        }
}

void ReceiveControl::AutoDownloadFaxImage()
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    if (db == nullptr)
        return;
    if (const uint32_t id = FirstImageToFetch<FAX_INFO_SEND>(db, POOL_SEND))
    {
        m_hub.AddDownloadFaxTask(int32_t(id), POOL_SEND);
        return;
    }
    if (const uint32_t id = FirstImageToFetch<FAX_INFO_MARKET>(db, POOL_MARKET))
    {
        m_hub.AddDownloadFaxTask(int32_t(id), POOL_MARKET);
        return;
    }
    for (const FAX_INFO_CREATE& fax : db->BoxRows<FAX_INFO_CREATE>(FaxBoxCatalogue::Outbox))
        if (fax.server_cov_seq != 0 && fax.server_cov_state == kCovConverted &&
            !ImageExists(db, fax.fax_seq_id, POOL_CREATE))
        {
            m_hub.AddDownloadFaxTask(fax.server_cov_seq, POOL_COV);
            return;
        }
}

// One modem fax the server does not hold yet per tick, oldest row first.
void ReceiveControl::Time_UpRecvPool()
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    // Offline, an upload could only wait; one queued before the link dropped
    // is kept by the hub and comes back with the next login.
    if (db == nullptr || !m_hub.GetCurrentUser()->IsOnline())
        return;
    const std::vector<uint32_t> notOnServer = db->RecvIdsNotOnServer();
    const auto next = std::find_if_not(notOnServer.begin(), notOnServer.end(),
                                       [this](uint32_t id) { return IsModemUploadQueued(id); });
    if (next == notOnServer.end())
        return;
    m_control.Sending()->QueueUpload(*next, SendControl::Upload::ModemFax);
}

void ReceiveControl::checkCovState()
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    if (db == nullptr || m_hub.GetTaskPool()->GetTypeCount(TASK_CHECK_FAX_STATE) > 0 ||
        m_control.Boxes()->GetCurSelGroup() != GROUP_OUTBOX)
        return;
    auto query = std::make_unique<CobjtCheckFaxState>();
    for (const FAX_INFO_CREATE& fax : db->BoxRows<FAX_INFO_CREATE>(FaxBoxCatalogue::Outbox))
        if (fax.server_cov_seq > 0 && fax.server_cov_state <= kCovConverting)
        {
            query->m_listFaxId.push_back(uint32_t(fax.server_cov_seq));
            query->m_listPoolType.push_back(POOL_COV);
        }
    if (query->m_listFaxId.empty())
    {
        // Nothing waits for the server: the next outbox click or conversion
        // upload starts the polling again.
        if (m_control.Session()->CovStateTimer() != nullptr)
            m_control.Session()->CovStateTimer()->stop();
        return;
    }
    m_hub.AddTask(query.release());
}

bool ReceiveControl::isUserCovPool(uint localSeq, FAX_INFO_CREATE stuCreate)
{
    if (stuCreate.fax_seq_id != 0)
        return stuCreate.server_cov_seq != 0;
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    FAX_INFO_CREATE stored;
    return db != nullptr &&
           db->SelectCreatePool(CObjFaxInfoDB::FromPoolSeq(localSeq, POOL_CREATE), &stored) &&
           stored.server_cov_seq != 0;
}

bool ReceiveControl::isUserCovPool(uint localSeq)
{
    return isUserCovPool(localSeq, FAX_INFO_CREATE());
}

bool ReceiveControl::downCovFaxContent(uint localSeq, FAX_INFO_CREATE stuCreate)
{
    if (stuCreate.fax_seq_id == 0)
    {
        CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
        if (db == nullptr ||
            !db->SelectCreatePool(CObjFaxInfoDB::FromPoolSeq(localSeq, POOL_CREATE), &stuCreate))
            return false;
    }
    if (!ImageReady(stuCreate.server_cov_state) || stuCreate.server_cov_seq <= 0)
        return false;
    m_hub.AddDownloadFaxTask(stuCreate.server_cov_seq, POOL_COV);
    return true;
}

bool ReceiveControl::downCovFaxContent(uint localSeq)
{
    return downCovFaxContent(localSeq, FAX_INFO_CREATE());
}

// The image of the current outbox fax: converted here or by the server, or
// fetched once the server has converted it.
void ReceiveControl::DownOrCreateImage()
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    const uint localId = CObjFaxInfoDB::FromPoolSeq(m_control.GetCurFaxId(), POOL_CREATE);
    FAX_INFO_CREATE fax;
    if (db == nullptr || localId == 0 || !db->SelectCreatePool(localId, &fax))
        return;
    const std::string image = db->GetFaxFilePath(localId, POOL_CREATE);
    const bool changed = m_hub.IsAttachmentsChanged(int(localId));
    if (!changed && FileExists(image))
    {
        emit listTip(QStringLiteral("图像已经存在"));
        return;
    }
    if (!changed && fax.server_cov_seq != 0)
    {
        if (fax.server_cov_state == kCovConverted)
        {
            m_hub.AddDownloadFaxTask(fax.server_cov_seq, POOL_COV);
            emit listTip(QStringLiteral("开始下载"));
        }
        else
        {
            emit listTip(QStringLiteral("还未转换完，请稍等"));
        }
        return;
    }
    m_control.Sending()->MakeOutboxImage(fax, changed);
}
