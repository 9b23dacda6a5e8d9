// Sending: composed faxes stored as outbox or draft rows with their fax
// image, the compose window opened on stored faxes, and the uploads queued
// and followed.

#include "SendControl.h"

#include "CExFun.h"
#include "CObjConfig.h"
#include "CObjControl.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "ClientDialogs.h"
#include "CobjTaskPool.h"
#include "CobjtSendFax.h"
#include "CoverSheet.h"
#include "FaxImageMaker.h"
#include "FaxNumberList.h"
#include "FaxPageLimit.h"
#include "FileCopy.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "LocalText.h"
#include "MainWindowView.h"
#include "NativePath.h"
#include "NewFaxSave.h"
#include "PageTextControl.h"
#include "PageTextReading.h"
#include "ReceiveControl.h"
#include "SessionControl.h"
#include "WholeFaxMark.h"
#include "WriteLog.h"
#include "XEvents.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>

#include <utility>

namespace
{
constexpr int kNumbersPerRow = 32;
constexpr int8_t kCovStateNone = -1;
constexpr int8_t kCovStateDone = 2;

std::vector<std::string> PathsOf(const QStringList& paths)
{
    std::vector<std::string> out;
    for (const QString& path : paths)
        out.push_back(GbkCodec::PathToGbk(path));
    return out;
}

bool PathExists(const std::string& path)
{
    return !path.empty() && FileExists(path);
}

void RemovePath(const std::string& path)
{
    if (!path.empty())
        QFile::remove(GbkCodec::PathFromGbk(path));
}

// A row of the record as every row starts: its id, box, texts and
// thresholds; numbers, target and image are added per row.
FAX_INFO_CREATE RowOf(const STU_dlgCreateData& d, CLIB_LOCAL_BOX_TYPE box, uint32_t id)
{
    FAX_INFO_CREATE row;
    row.fax_seq_id = id;
    row.secret_ind = d.bSecret ? 1 : 0;
    row.time_fix = uint32_t(d.nTimeFix);
    row.Flags = uint16_t(box);
    row.fax_subject = GbkCodec::FromUnicode(d.strSubject);
    row.time_up = uint32_t(QDateTime::currentSecsSinceEpoch());
    row.if_money_total = d.nMoneyTotal;
    row.if_success_total = d.nSuccessTotal;
    row.server_cov_seq = d.nServerCovSeq;
    row.server_cov_state = d.cServerCovState;
    row.attachments = PathsOf(d.lstAccessory);
    row.cover_name = GbkCodec::FromUnicode(d.strCoverName);
    row.cover_note = GbkCodec::FromUnicode(d.strCoverNote);
    return row;
}

// The recipient line of the row's cover, from the numbers it took.
void TakeCoverRecipient(FAX_INFO_CREATE& row, const STU_dlgCreateData& d)
{
    if (d.strCoverName.isEmpty())
        return;
    QStringList numbers;
    VectorToQStringList(numbers, row.called_nums);
    row.cover_to = GbkCodec::FromUnicode(CoverSheet::RecipientLine(d.strCalled, numbers));
}

void TakeTarget(FAX_INFO_CREATE& row, const BASE_MARKET_& target)
{
    row.total_num = uint32_t(target.nNumCount);
    row.country_info = GbkCodec::FromUnicode(target.strCountry);
    row.province_info = GbkCodec::FromUnicode(target.strProvince);
    row.city_info = GbkCodec::FromUnicode(target.strCity);
    row.vocation_info = GbkCodec::FromUnicode(target.strVocation);
}

// The row takes the fax image: its own copy of the first row's image with
// its size and pages, or, without an image, the marks of a fax still to be
// converted. False only when a copy was needed and failed.
bool GiveImage(CObjMain& hub, FAX_INFO_CREATE& row, const std::string& image)
{
    CObjFaxInfoDB* db = hub.GetFaxInfoDB();
    if (image.empty())
    {
        row.server_cov_state = kCovStateNone;
        if (!SendControl::ServerConverts())
        {
            row.fax_size = 0;
            row.fax_pages = 0;
            row.server_cov_seq = 0;
        }
        return true;
    }
    const std::string own = db->GetFaxFilePath(row.fax_seq_id, POOL_CREATE);
    if (own != image)
    {
        if (FileCopy::Replace(GbkCodec::PathFromGbk(image), GbkCodec::PathFromGbk(own),
                              FileCopy::Permissions::Private) != FileCopy::Result::Ok)
            return false;
        // The copy holds what the converted fax's mark vouches for: forwarded
        // later, it is taken without checking its pages again, as the
        // conversion's was.
        WholeFaxMark::PutOnCopy(NativeFsPath(GbkCodec::PathFromGbk(image)),
                                NativeFsPath(GbkCodec::PathFromGbk(own)));
    }
    row.server_cov_seq = 0;
    row.server_cov_state = kCovStateDone;
    row.fax_size = uint32_t(GetFileLength(own));
    row.fax_pages = uint16_t(CExFun::CountTiffPages(own));
    row.AccessoryMd5 = hub.GetAttachmentsStamp(row.attachments);
    return true;
}

// Why the service would refuse to send the fax made of this image and the
// record's cover, naming the limit and the pages; empty when it takes it.
// A draft is not sent yet: it may still be shortened.
QString LimitRefusal(const STU_dlgCreateData& d, const std::string& image)
{
    if (image.empty())
        return QString();
    const int pages = CExFun::CountTiffPages(image);
    const bool withCover = !d.strCoverName.isEmpty();
    return d.bRefusalsBilingual ? FaxPageLimit::SendRefusalBilingual(pages, withCover)
                                : FaxPageLimit::SendRefusal(pages, withCover);
}

// A fax of the lists, by its list id, with the path of its image.
struct ListedFax
{
    ListedFax(CObjFaxInfoDB* db, uint listId)
        : pool(CObjFaxInfoDB::PoolOfSeq(listId)), localId(CObjFaxInfoDB::FromPoolSeq(listId, pool))
    {
        if (db != nullptr && localId != 0)
            image = db->GetFaxFilePath(localId, pool);
    }
    bool IsKnown() const { return !image.empty(); }
    bool HasImage() const { return PathExists(image); }

    int pool;
    uint32_t localId;
    std::string image;
};

// The store keeps numbers only; the name of a row's one recipient lives on
// in its cover line ("name <number>"), so a draft opened again keeps it.
void NameTheOnlyRecipient(QString& called, const FAX_INFO_LOCAL& fax)
{
    if (fax.called_nums.size() != 1)
        return;
    const QString number = GbkCodec::ToUnicode(fax.called_nums.front());
    const QString line = GbkCodec::ToUnicode(fax.cover_to);
    const QString tail = QStringLiteral(" <") + number + QLatin1Char('>');
    if (line.endsWith(tail) && line.size() > tail.size())
        called =
            line.left(line.size() - tail.size()) + QLatin1Char('<') + number + QStringLiteral(">;");
}

// The recipients text of a stored fax: "<number>;" for each.
QString RecipientsOf(const FAX_INFO_LOCAL& fax)
{
    QString text;
    for (const FAX_INFO_NUMBER& number : fax.numbers)
        text += QLatin1Char('<') + QString::fromStdString(number.num) + QStringLiteral(">;");
    return text;
}
} // namespace

SendControl::SendControl(CObjMain& hub, CObjControl& control)
    : QObject(&control), m_hub(hub), m_control(control)
{
}

bool SendControl::ServerConverts()
{
    return CObjConfig::GetBool(CONFIG_ATTA_SERVER_CONVERT, false);
}

QStringList SendControl::CreatedNumbers(uint32_t createId) const
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    FAX_INFO_CREATE created;
    QStringList numbers;
    if (db != nullptr && db->SelectCreatePool(createId, &created))
        for (const std::string& number : created.called_nums)
            numbers << GbkCodec::ToUnicode(number);
    return numbers;
}

bool SendControl::QueueUpload(uint32_t localId, Upload what)
{
    // Marked before the task may run: a stop at any moment after leaves the
    // fax to be sent by the next run. The mark leaves with the row once the
    // service has it.
    CObjFaxInfoDB* store = m_hub.GetFaxInfoDB();
    const bool marks = what == Upload::Fax && store != nullptr;
    if (marks)
        store->SetSendAsked(localId, true);
    auto* upload = new CobjtSendFax();
    switch (what)
    {
    case Upload::Fax:
        upload->SetFaxSource(localId, POOL_CREATE, 0, ServerConverts(), false);
        break;
    case Upload::Attachments:
        upload->SetFaxSource(localId, POOL_CREATE, 0, true, true);
        break;
    case Upload::ModemFax:
        upload->SetFaxSource(localId, POOL_RECV, 0, false, false);
        break;
    }
    if (!m_hub.AddTask(upload))
    {
        if (marks)
            store->SetSendAsked(localId, false);
        return false;
    }
    if (what == Upload::Attachments)
    {
        // The stamp of what went up: unchanged attachments are not sent
        // for conversion again.
        CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
        FAX_INFO_CREATE row;
        if (db != nullptr && db->SelectCreatePool(localId, &row))
        {
            row.AccessoryMd5 = m_hub.GetAttachmentsStamp(row.attachments);
            db->UpdateCreatePool(localId, row);
        }
    }
    return true;
}

int SendControl::QueueFaxUploads(const QList<uint>& createIds)
{
    int refused = 0;
    for (uint id : createIds)
        if (!QueueUpload(id, Upload::Fax))
            ++refused;
    return refused;
}

std::vector<FAX_INFO_CREATE> SendControl::OutboxFaxes() const
{
    std::vector<FAX_INFO_CREATE> faxes;
    if (CObjFaxInfoDB* db = m_hub.GetFaxInfoDB())
        db->LoadCreateBox(
            FaxBoxCatalogue::Outbox,
            [](FAX_INFO_CREATE* fax, int, bool end, void* user)
            {
                if (!end)
                    static_cast<std::vector<FAX_INFO_CREATE>*>(user)->push_back(*fax);
            },
            &faxes);
    return faxes;
}

void SendControl::ResumeAskedUploads()
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    if (m_bAskedUploadsResumed || db == nullptr)
        return;
    m_bAskedUploadsResumed = true;
    QList<uint> asked;
    for (uint32_t id : db->OutboxIdsAskedToSend())
        asked.append(id);
    QueueFaxUploads(asked);
}

void SendControl::QueueConversionUploads(const QList<uint>& createIds)
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    for (uint id : createIds)
    {
        FAX_INFO_CREATE row;
        if (db != nullptr && db->SelectCreatePool(id, &row) && m_hub.IsAttachmentsChanged(int(id)))
            QueueUpload(id, Upload::Attachments);
    }
}

NewFaxSave* SendControl::SaveNewFax(const STU_dlgCreateData& d, CLIB_LOCAL_BOX_TYPE box)
{
    std::shared_ptr<void> pause;
    if (m_control.PageText() != nullptr)
        pause = m_control.PageText()->Reading().PauseWhileHeld();
    return new NewFaxSave(m_hub, d, box, std::move(pause), this);
}

void SendControl::OpenComposeWindow(const STU_dlgCreateData& d)
{
    if (ClientDialogs* dialogs = m_control.Dialogs())
        dialogs->OpenCompose(d);
}

FAX_INFO_CREATE SendControl::NewFaxRow(const STU_dlgCreateData& d, CLIB_LOCAL_BOX_TYPE box,
                                       uint32_t id)
{
    return RowOf(d, box, id);
}

bool SendControl::IsEditingDraft(const STU_dlgCreateData& d)
{
    return d.uLocalSeq != 0 && d.nPoolType == POOL_CREATE;
}

// A copy of a received or sent fax drops an old timed-send time the user
// left as it was: the copy goes at once.
void SendControl::DropOldTimedSend(STU_dlgCreateData& d)
{
    if (d.uLocalSeq != 0 && !IsEditingDraft(d) && d.nTimeFix == d.nOldTimeFix)
        d.nTimeFix = 0;
}

QList<uint> SendControl::StoreNewFax(CObjMain& hub, STU_dlgCreateData& d,
                                     CLIB_LOCAL_BOX_TYPE FaxType, uint32_t firstId,
                                     const std::string& image, const QString& failure,
                                     QString* conversionError)
{
    CObjFaxInfoDB* db = hub.GetFaxInfoDB();
    if (db == nullptr)
        return {};
    const bool editing = IsEditingDraft(d);
    const QString refusal =
        failure.isEmpty() && FaxType != LOCAL_BOX_DRAFT ? LimitRefusal(d, image) : QString();
    if (!refusal.isEmpty() && !editing)
        RemovePath(image);
    if (!failure.isEmpty() || !refusal.isEmpty())
    {
        const QString reason = refusal.isEmpty() ? failure : refusal;
        if (conversionError != nullptr)
            *conversionError = reason;
        else
            CExFun::ShowMessage(reason);
        return {};
    }

    QStringList numbers = d.lstNumber;
    QVector<BASE_MARKET_> targets = d.arrMarkObj;
    QList<uint> ids;
    std::vector<std::string> newImages;
    bool stored = db->BeginTransaction();
    for (bool first = true; stored; first = false)
    {
        const bool inPlace = first && editing;
        FAX_INFO_CREATE row = RowOf(d, FaxType, first ? firstId : db->NextCreateSeq());
        TakeFaxNumbers(row.called_nums, numbers, kNumbersPerRow);
        TakeCoverRecipient(row, d);
        if (!targets.isEmpty())
            TakeTarget(row, targets.takeFirst());
        if (!GiveImage(hub, row, image))
            WriteLog(2, "%s", LocalText("复制传真图片失败"));
        if (!inPlace)
            newImages.push_back(db->GetFaxFilePath(row.fax_seq_id, POOL_CREATE));
        if (inPlace)
        {
            // The draft keeps the stamp and state it had when the window
            // opened: a changed attachment list still reads as changed.
            row.server_cov_state = d.cServerCovState;
            row.AccessoryMd5 = GbkCodec::FromUnicode(d.strAccessoryMd5);
            stored = db->UpdateCreatePool(d.uLocalSeq, row);
        }
        else
        {
            stored = db->InsertCreatePool(row);
        }
        ids.append(row.fax_seq_id);
        if (numbers.isEmpty() && targets.isEmpty())
            break;
    }
    stored = stored && db->CommitTransaction();
    if (!stored)
    {
        // Nothing half-stored: no row, no image of a new row, no ids.
        db->RollbackTransaction();
        for (const std::string& path : newImages)
            RemovePath(path);
        WriteLog(2, "%s", LocalText("保存新建传真失败"));
        ids.clear();
    }
    return ids;
}

// The first row's image: the draft's own when it is current, the source
// fax's copied when that is the only attachment, else the target a
// conversion is still to write unless the server converts.
FirstFaxImage SendControl::FindFirstImg(CObjMain& hub, const STU_dlgCreateData& d,
                                        const FAX_INFO_CREATE& stuCreate)
{
    CObjFaxInfoDB* db = hub.GetFaxInfoDB();
    if (db == nullptr || (d.uLocalSeq == 0 && stuCreate.attachments.empty()))
        return {};
    const std::string source =
        d.uLocalSeq != 0 ? db->GetFaxFilePath(d.uLocalSeq, d.nPoolType) : std::string();
    const std::string target = db->GetFaxFilePath(stuCreate.fax_seq_id, POOL_CREATE);
    if (stuCreate.attachments.empty())
    {
        RemovePath(target);
        return {};
    }
    const std::string stamp = hub.GetAttachmentsStamp(stuCreate.attachments);
    bool convert = true;
    if (d.nPoolType == 0xffff || d.nPoolType == POOL_CREATE)
    {
        if (stamp == GbkCodec::FromUnicode(d.strAccessoryMd5) && PathExists(target))
            return {target, false};
    }
    else if (stuCreate.attachments.size() == 1 && stuCreate.attachments.front() == source)
    {
        // A stored fax sent again as it is: its image needs no conversion.
        convert = false;
        if (PathExists(source) &&
            FileCopy::Replace(GbkCodec::PathFromGbk(source), GbkCodec::PathFromGbk(target),
                              FileCopy::Permissions::Private) == FileCopy::Result::Ok)
            return {target, false};
    }
    if (convert && !ServerConverts())
        return {target, true};
    RemovePath(target);
    return {};
}

void SendControl::ForwardFax(uint listId)
{
    const ListedFax listed(m_hub.GetFaxInfoDB(), listId);
    if (!listed.IsKnown())
        return;
    if (!listed.HasImage())
    {
        m_control.Receiving()->UseImageOnceFetched(listId, ReceiveControl::ImageUse::Forward);
        return;
    }
    FAX_INFO_LOCAL fax;
    if (listed.pool > POOL_MARKET ||
        !m_hub.GetFaxInfoDB()->SelectByType(listed.localId, listed.pool, &fax))
        return;
    STU_dlgCreateData d;
    d.nPoolType = listed.pool;
    d.uLocalSeq = listed.localId;
    d.lstAccessory = QStringList{GbkCodec::PathFromGbk(listed.image)};
    if (listed.pool != POOL_RECV)
    {
        d.bSecret = true;
        d.strSubject = GbkCodec::ToUnicode(fax.fax_subject);
    }
    OpenComposeWindow(d);
}

void SendControl::OpenStoredFax(uint listId)
{
    const ListedFax listed(m_hub.GetFaxInfoDB(), listId);
    if (!listed.IsKnown())
        return;
    if (listed.pool != POOL_CREATE && !listed.HasImage())
    {
        m_control.Receiving()->UseImageOnceFetched(listId, ReceiveControl::ImageUse::Open);
        return;
    }
    const int pool = listed.pool;
    const uint32_t localId = listed.localId;
    const std::string& image = listed.image;
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    if (pool == POOL_RECV)
    {
        m_control.OpenFaxEditor(listId, true);
        return;
    }
    FAX_INFO_LOCAL fax;
    if (!db->SelectByType(localId, pool, &fax))
        return;
    // An outbox fax the server has converted: its image is fetched while
    // the window is open.
    if (fax.server_cov_seq != 0 && fax.cov_state == kCovStateDone && !PathExists(image))
        m_hub.AddDownloadFaxTask(fax.server_cov_seq, POOL_COV);
    STU_dlgCreateData d;
    d.bSecret = fax.secret_ind != 0;
    d.nPoolType = pool;
    d.uLocalSeq = localId;
    d.strSubject = GbkCodec::ToUnicode(fax.fax_subject);
    d.nOldTimeFix = int(fax.time_fix);
    d.strAccessoryMd5 = GbkCodec::ToUnicode(fax.AccessoryMd5);
    d.lstAccessory = QStringList{GbkCodec::PathFromGbk(image)};
    d.nServerCovSeq = fax.server_cov_seq;
    d.cServerCovState = fax.cov_state;
    if (!fax.country_info.empty())
    {
        BASE_MARKET_ target;
        target.strCountry = GbkCodec::ToUnicode(fax.country_info);
        target.strProvince = GbkCodec::ToUnicode(fax.province_info);
        target.strCity = GbkCodec::ToUnicode(fax.city_info);
        target.strVocation = GbkCodec::ToUnicode(fax.vocation_info);
        target.nNumCount = int(fax.total_num);
        target.nSendNum = int(fax.send_num);
        target.nSuccessNum = int(fax.success_num);
        d.arrMarkObj.append(target);
        d.nMoneyTotal = fax.if_money_total;
        d.nSuccessTotal = fax.if_success_total;
    }
    d.strCalled = RecipientsOf(fax);
    if (pool == POOL_CREATE)
    {
        d.strCoverName = GbkCodec::ToUnicode(fax.cover_name);
        d.strCoverNote = GbkCodec::ToUnicode(fax.cover_note);
        d.strCalled = GbkCodec::ToUnicode(CObjFaxInfoDB::JoinNumbers(fax.called_nums));
        NameTheOnlyRecipient(d.strCalled, fax);
        d.lstAccessory.clear();
        for (const std::string& path : fax.attachments)
            d.lstAccessory.append(GbkCodec::PathFromGbk(path));
    }
    OpenComposeWindow(d);
}

// The outbox row of a fax whose attachments went up for conversion shows
// its new state in place: the list, and the row the user works on, stay.
void SendControl::UpdateOutboxRow(uint32_t localId)
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    FAX_INFO_CREATE fax;
    if (db == nullptr || !db->SelectCreatePool(localId, &fax) ||
        !m_control.HasFaxRow(CObjFaxInfoDB::ToPoolSeq(localId, POOL_CREATE)))
    {
        m_control.RefreshFaxList();
        return;
    }
    m_control.UpdateCreateFaxRow(&fax);
}

void SendControl::UploadProgressed(const XPutFaxContentEvent& upload)
{
    if (upload.m_cState == XPutFaxContentEvent::kRefused)
    {
        // Set aside in the drafts: both boxes show it changed.
        m_control.Boxes()->UpdateBoxCounts();
        const CURRENT_SEL_GROUPS shown = m_control.Boxes()->GetCurSelGroup();
        if (shown == GROUP_OUTBOX || shown == GROUP_DRAFTS)
            m_control.RefreshFaxList();
        m_control.ShowStatusText(QStringLiteral("任务[上传传真]  未发送,已放回草稿箱: %1")
                                     .arg(GbkCodec::ToUnicode(upload.m_strReason)));
        return;
    }
    if (upload.m_cState == XPutFaxContentEvent::kUndecided && upload.m_nKind == POOL_RECV)
    {
        // A second copy would only stand twice in the account's received
        // box: nobody is asked, the receive pool's next try looks again.
        m_control.ShowStatusText(
            QStringLiteral("任务[上传传真]  收到的传真上次上传时中断,无法确定服务器是否已经收到"
                           "(%1),暂不重新上传;稍后再查找")
                .arg(GbkCodec::ToUnicode(upload.m_strReason)));
        return;
    }
    if (upload.m_cState == XPutFaxContentEvent::kUndecided)
    {
        UploadUndecided(uint32_t(upload.m_nFaxId), GbkCodec::ToUnicode(upload.m_strReason));
        return;
    }
    if (upload.m_cState != XPutFaxContentEvent::kFinished)
    {
        if (m_control.PageText() != nullptr && !m_pageTextPause)
            m_pageTextPause = m_control.PageText()->Reading().PauseWhileHeld();
        m_control.ShowStatusText(QStringLiteral("任务[上传传真]  进度:已经上传 %1KB/%2KB")
                                     .arg(upload.m_nSent / 1024.0, 0, 'f', 2)
                                     .arg(upload.m_nTotal / 1024.0, 0, 'f', 2));
        return;
    }
    if (upload.m_nKind == POOL_COV)
    {
        if (m_control.Boxes()->GetCurSelGroup() == GROUP_OUTBOX)
            UpdateOutboxRow(uint32_t(upload.m_nFaxId));
        if (m_control.Session()->CovStateTimer() != nullptr)
            m_control.Session()->CovStateTimer()->start(5000);
        m_control.ShowStatusText(QStringLiteral("任务[上传附件]  进度:已完成"));
        return;
    }
    m_bFaxUploaded = true;
    m_control.ShowStatusText(
        upload.m_bFoundOnServer
            ? QStringLiteral("任务[上传传真]  服务器已收到上次上传的传真,未再次发送")
            : QStringLiteral("任务[上传传真]  进度:已完成"));
}

// Whether the server kept the cut upload of an outbox fax cannot be told:
// the user decides, who knows whether a second copy may reach the numbers.
// A client nobody looks at (in the tray, minimised, started for the
// command line) asks nothing: the fax waits in the outbox and is looked for
// again by the next login.
void SendControl::UploadUndecided(uint32_t createId, const QString& reason)
{
    FAX_INFO_CREATE fax;
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    if (db == nullptr || !db->SelectCreatePool(createId, &fax))
        return;
    const QString subject = GbkCodec::ToUnicode(fax.fax_subject);
    const QString what =
        QStringLiteral("待发件箱中的传真「%1」上次上传时中断,无法确定服务器是否已经收到(%2)")
            .arg(subject, reason);
    MainWindowView* window = m_control.GetdlgTessary();
    if (window == nullptr || !window->IsInView())
    {
        m_control.ShowStatusText(QStringLiteral("任务[上传传真]  ") + what +
                                 QStringLiteral(",未重新发送;下次登录时再查找"));
        return;
    }
    m_control.ShowStatusText(QStringLiteral("任务[上传传真]  ") + what);
    // Not inside the event's delivery: a box runs an event loop.
    QTimer::singleShot(0, this, [this, createId, what] { AskToSendAgain(createId, what); });
}

void SendControl::AskToSendAgain(uint32_t createId, const QString& what)
{
    ClientDialogs* dialogs = m_control.Dialogs();
    const bool again =
        dialogs != nullptr &&
        dialogs->Confirm(what + QStringLiteral("。\n重新发送时,收件人可能收到两份。"),
                         QStringLiteral("重新发送"), QStringLiteral("暂不发送"));
    // The box ran an event loop: the fax may be gone or sent by now.
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    FAX_INFO_CREATE fax;
    if (db == nullptr || !db->SelectCreatePool(createId, &fax) || fax.Flags != LOCAL_BOX_WAIT_SEND)
        return;
    if (!again)
    {
        // Kept in the outbox for the user to send when they know; a send
        // from there looks for it on the server again first.
        db->SetSendAsked(createId, false);
        WriteLog(0, "Fax %u: the user keeps it in the outbox unsent", createId);
        return;
    }
    WriteLog(0, "Fax %u: sent again at the user's word", createId);
    db->SetUploadBegan(POOL_CREATE, createId, 0);
    QueueUpload(createId, Upload::Fax);
}

// The sent box learns of the uploads once the last queued one has ended,
// however it ended: a refused or failed upload must not hold back the
// others' states.
void SendControl::UploadTaskEnded(int taskType)
{
    if (taskType != TASK_SEND_FAX && taskType != 0)
        return;
    // Not inside the task pool's delivery: the sync queues tasks of its own.
    QTimer::singleShot(0, this,
                       [this]
                       {
                           if (m_hub.GetTaskPool()->GetTypeCount(TASK_SEND_FAX) > 0)
                               return;
                           m_pageTextPause.reset();
                           const bool uploaded = std::exchange(m_bFaxUploaded, false);
                           m_control.Receiving()->Ctl_RecvFax(false);
                           m_control.Boxes()->UpdateBoxCounts();
                           const CURRENT_SEL_GROUPS shown = m_control.Boxes()->GetCurSelGroup();
                           if (shown == GROUP_SENDING || shown == GROUP_OUTBOX)
                               m_control.RefreshFaxList();
                           if (uploaded)
                               m_control.Boxes()->SelectSendingBox();
                       });
}

void SendControl::MakeOutboxImage(const FAX_INFO_CREATE& fax, bool attachmentsChanged)
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    RemovePath(db->GetFaxFilePath(fax.fax_seq_id, POOL_CREATE));
    if (ServerConverts())
    {
        QueueUpload(fax.fax_seq_id, Upload::Attachments);
        if (attachmentsChanged)
            emit listTip(QStringLiteral("申请服务器转换"));
        return;
    }
    if (fax.attachments.empty())
        return;
    // Converted on a worker; the record is brought up to date when it is
    // done, if the fax is still there.
    FaxImageMaker::Job job;
    job.attachments = fax.attachments;
    job.image = db->GetFaxFilePath(fax.fax_seq_id, POOL_CREATE);
    auto* worker = new FaxImageMaker(std::move(job), this);
    const int faxId = int(fax.fax_seq_id);
    connect(worker, &FaxImageMaker::done, this,
            [this, worker, faxId]
            {
                worker->deleteLater();
                if (worker->Result().ok)
                {
                    m_hub.KeepConvertedImage(faxId, worker->Result().imagePages);
                    return;
                }
                // Not inside this delivery: a box left open would hold it.
                const QString error = GbkCodec::ToUnicode(worker->Result().error);
                QTimer::singleShot(0, this, [error] { CExFun::ShowMessage(error); });
            });
    worker->Start();
}
