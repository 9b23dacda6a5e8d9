#include "CobjtSendFax.h"

#include "CObjConfig.h"
#include "CObjFaxInfoDB.h"
#include "Clock.h"
#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "CoverSheet.h"
#include "FaxFileRename.h"
#include "FaxImageMaker.h"
#include "FaxPageLimit.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "LocalText.h"
#include "StrUtil.h"
#include "TaskRequest.h"
#include "WriteLog.h"
#include "XEvents.h"

#include <QFile>

#include <algorithm>

namespace
{
// The type text the server converts by: what follows the last "." of the
// file name; empty when the name has none.
std::string FileType(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return path.substr(dot + 1);
}

} // namespace

CobjtSendFax::CobjtSendFax() : CInterfaceTask(TASK_SEND_FAX), m_pFile(new QFile) {}

// A covered image left by an upload that did not finish is made anew by
// the next one.
CobjtSendFax::~CobjtSendFax()
{
    if (m_pImageWorker)
    {
        const std::string covered = m_pImageWorker->Work().covered;
        m_pImageWorker.reset(); // stops its conversion, waits for its thread
        if (!covered.empty())
            QFile::remove(GbkCodec::PathFromGbk(covered));
    }
    if (!m_strCoveredImage.empty())
        QFile::remove(GbkCodec::PathFromGbk(m_strCoveredImage));
}

void CobjtSendFax::SetFaxSource(uint32_t faxId, int32_t boxKind, uint8_t option, bool serverConvert,
                                bool toConvertPool)
{
    m_nFaxId = faxId;
    m_nBoxKind = boxKind;
    m_cFaxOption = option;
    m_bServerConvert = serverConvert;
    m_bToConvertPool = toConvertPool;
}

std::unique_ptr<CInterfaceTask> CobjtSendFax::CloneForRetry() const
{
    auto copy = std::make_unique<CobjtSendFax>();
    copy->SetFaxSource(m_nFaxId, m_nBoxKind, m_cFaxOption, m_bServerConvert, m_bToConvertPool);
    return copy;
}

void CobjtSendFax::Process(int kind, void* data, int length)
{
    switch (kind)
    {
    case TASK_CALL_START:
        if (!StartLookup())
            StartUpload();
        break;
    case TASK_CALL_IDLE:
        if (m_pLookup)
            m_pLookup->SendKept();
        else if (!m_pImageWorker)
            SendNextFrame();
        break;
    case TASK_CALL_MESSAGE:
        if (m_pLookup)
            LookupAnswered(m_pLookup->OnAnswer(data, length));
        else
            OnAnswer(data, length);
        break;
    case TASK_CALL_RESUME:
        ImageMade();
        break;
    default:
        break;
    }
}

void CobjtSendFax::OnTimeout()
{
    if (m_pLookup)
        TellUndecided(LocalText("服务器没有回答"));
}

// ---- an earlier upload the server may have kept

// A created fax to be sent (not attachments for the server to convert).
bool CobjtSendFax::IsSentCreatedFax() const
{
    return m_nBoxKind == POOL_CREATE && !m_bToConvertPool;
}

// An upload the server would keep twice if it went again: a created fax to
// be sent (its numbers would get it twice) or a modem fax (the server's
// received box would hold it twice).
bool CobjtSendFax::MayBeKeptTwice() const
{
    return IsSentCreatedFax() || m_nBoxKind == POOL_RECV;
}

// True when the fax is looked for on the server first: the whole of an
// earlier upload went, and its answer never came. The upload goes on (or
// not) in LookupAnswered.
bool CobjtSendFax::StartLookup()
{
    CObjFaxInfoDB* db = Host().GetFaxInfoDB();
    if (!MayBeKeptTwice() || db == nullptr)
        return false;
    const uint32_t began = db->UploadBeganOf(m_nBoxKind, m_nFaxId);
    UploadMatch::Facts sought;
    if (began == 0 || !EarlierUpload(began, &sought))
        return false;
    m_nUploadBegan = began;
    m_cPoolType = uint8_t(sought.pool);
    WriteLog(0,
             "Fax %u (pool %d): the answer to its upload begun at %u never came; looking for "
             "it on the server before it goes again",
             m_nFaxId, int(m_nBoxKind), began);
    m_pLookup = std::make_unique<UploadLookup>(Host(), sought, m_nTaskType, m_nUID);
    LookupAnswered(m_pLookup->Start());
    return true;
}

// What the upload begun at began gave the server of the fax; false when the
// fax is no longer stored.
bool CobjtSendFax::EarlierUpload(uint32_t began, UploadMatch::Facts* sought) const
{
    CObjFaxInfoDB* db = Host().GetFaxInfoDB();
    if (m_nBoxKind == POOL_RECV)
    {
        FAX_INFO_RECV received;
        if (!db->SelectRecvPool(m_nFaxId, &received))
            return false;
        *sought = UploadMatch::Sought(received, began);
        return true;
    }
    FAX_INFO_CREATE created;
    if (!db->SelectCreatePool(m_nFaxId, &created))
        return false;
    *sought = UploadMatch::Sought(created, m_bServerConvert, began);
    return true;
}

void CobjtSendFax::LookupAnswered(const UploadLookup::Verdict& verdict)
{
    switch (verdict.kind)
    {
    case UploadLookup::Verdict::Pending:
        ResetTimer();
        return;
    case UploadLookup::Verdict::Found:
    {
        m_pLookup.reset();
        WriteLog(1,
                 "Fax %u (pool %d) is on the server already as %u (kept before its upload was "
                 "answered): it does not go again",
                 m_nFaxId, int(m_nBoxKind), verdict.serverId);
        m_bFoundOnServer = true;
        TakeServerId(verdict.serverId, m_cPoolType);
        XPutFaxContentEvent done(int(m_nFaxId), m_cPoolType, XPutFaxContentEvent::kFinished, 0, 0);
        done.m_nServerId = verdict.serverId;
        done.m_bFoundOnServer = true;
        Host().Notify(&done);
        EndTask();
        return;
    }
    case UploadLookup::Verdict::NotFound:
        m_pLookup.reset();
        WriteLog(0, "Fax %u (pool %d) is not on the server: it goes again", m_nFaxId,
                 int(m_nBoxKind));
        Host().GetFaxInfoDB()->SetUploadBegan(m_nBoxKind, m_nFaxId, 0);
        StartUpload();
        return;
    case UploadLookup::Verdict::Undecided:
        TellUndecided(verdict.reason);
        EndTask();
        return;
    }
}

// Not sent: a second copy would go to the numbers (or into the received
// box) if the server kept the first. The fax waits, in the outbox still
// asked to be sent, a modem fax not on the server, and is looked for again
// by the next try.
void CobjtSendFax::TellUndecided(const std::string& reason)
{
    m_pLookup.reset();
    WriteLog(1,
             "Fax %u (pool %d) not sent: whether the server kept its earlier upload is not "
             "known (%s)",
             m_nFaxId, int(m_nBoxKind), reason.c_str());
    XPutFaxContentEvent undecided(int(m_nFaxId), m_cPoolType, XPutFaxContentEvent::kUndecided, 0,
                                  0);
    undecided.m_strReason = reason;
    Host().Notify(&undecided);
}

// ---- preparing

void CobjtSendFax::StartUpload()
{
    if (initialize())
        Announce(); // else ended already, or the image is being made
}

// False when the task ended, or when the image is being made on a worker
// (the upload goes on in ImageMade).
bool CobjtSendFax::initialize()
{
    if (!CollectFiles())
    {
        EndAllUploads();
        return false;
    }
    m_nFileCount = int32_t(m_listFiles.size());
    m_vecAllFiles.assign(m_listFiles.begin(), m_listFiles.end());
    if (!ReadRecord())
    {
        WriteLog(2, "%s", LocalText("CobjtSendFax::initialize() 提取传真信息错误"));
        Host().ShowTip(LocalText("无法读取此传真的信息,请尝试新建传真"), 1);
        EndTask();
        return false;
    }
    FaxImageMaker::Job job;
    job.image = m_listFiles.front();
    job.attachments = m_convertFrom;
    PlanCoverPage(&job);
    if (job.attachments.empty() && !job.cover)
        return CheckPages();
    // The pool's ticks wait: a long conversion is no silent server.
    m_bTimeoutOn = false;
    m_pImageWorker = std::make_unique<FaxImageMaker>(std::move(job));
    FaxImageMaker* worker = m_pImageWorker.get();
    QObject::connect(worker, &FaxImageMaker::done, worker,
                     [this] { Run(TASK_CALL_RESUME, nullptr, 0); });
    // From the converting threads, queued to this object's thread: the
    // windows show where the conversion is.
    const int faxId = int(m_nFaxId);
    ITaskHost* host = &Host();
    QObject::connect(worker, &FaxImageMaker::progress, worker,
                     [host, faxId](int document, int documents, const QString& name, int pagesDone,
                                   int page, int pages)
                     {
                         XConvertProgressEvent event(faxId, document, documents,
                                                     GbkCodec::FromUnicode(name), pagesDone, page,
                                                     pages);
                         host->Notify(&event);
                     });
    worker->Start();
    return false;
}

// Back on the GUI thread with the image (and its cover) made.
void CobjtSendFax::ImageMade()
{
    // Deleted later: this runs inside the worker's own signal.
    std::unique_ptr<FaxImageMaker, void (*)(FaxImageMaker*)> worker(
        m_pImageWorker.release(), [](FaxImageMaker* w) { w->deleteLater(); });
    const FaxImageMaker::Outcome& outcome = worker->Result();
    m_bTimeoutOn = true;
    ResetTimer();
    if (!outcome.ok)
    {
        WriteLog(2, "%s", outcome.error.c_str());
        XShowTipEvent tip(1, outcome.error);
        Host().Notify(&tip);
        EndAllUploads();
        return;
    }
    if (!m_convertFrom.empty())
    {
        Host().KeepConvertedImage(int(m_nFaxId), outcome.imagePages);
        m_nPages = uint16_t(outcome.imagePages);
        m_nFaxSize = uint32_t(GetFileLength(worker->Work().image));
    }
    if (worker->Work().cover)
        UseCoveredImage(worker->Work().covered, outcome.coveredPages);
    if (CheckPages())
        Announce();
}

void CobjtSendFax::Announce()
{
    m_nUploadBegan = uint32_t(Clock::Now());
    m_nCallRef = GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID);
    m_nSegment = LINE_SEGMENT_FIRST;
    SendUpInfo();
}

// False when the task ended: no pages, or more than the service takes.
bool CobjtSendFax::CheckPages()
{
    if (m_nPages == 0 && !m_bServerConvert)
    {
        Host().ShowTip(LocalText("此传真生成的图片页数为0,可能是虚拟打印机安装不正确"), 1);
        WriteLog(2, "%s", LocalText("页数为0"));
        EndAllUploads();
        return false;
    }
    const std::string refusal =
        m_cPoolType != POOL_RECV ? FaxPageLimit::Refusal(m_nPages) : std::string();
    if (!refusal.empty())
    {
        Host().ShowTip(refusal, 1);
        SetAsideRefused(refusal);
        EndTask();
        return false;
    }
    return true;
}

// A created fax the service refuses (a limit that changed since it was
// made) would wait in the outbox for good: it goes back to the drafts, and
// its followers hear the reason.
void CobjtSendFax::SetAsideRefused(const std::string& reason)
{
    FAX_INFO_CREATE row;
    if (m_nBoxKind != POOL_CREATE || !Host().GetFaxInfoDB()->SelectCreatePool(m_nFaxId, &row))
        return;
    row.Flags = uint16_t(LOCAL_BOX_DRAFT);
    Host().GetFaxInfoDB()->UpdateCreatePool(m_nFaxId, row);
    Host().GetFaxInfoDB()->SetSendAsked(m_nFaxId, false);
    XPutFaxContentEvent refused(int(m_nFaxId), POOL_CREATE, XPutFaxContentEvent::kRefused, 0, 0);
    refused.m_strReason = reason;
    Host().Notify(&refused);
}

bool CobjtSendFax::CollectFiles()
{
    CObjFaxInfoDB* db = Host().GetFaxInfoDB();
    if (db == nullptr)
        return false;
    const std::string image = db->GetFaxFilePath(m_nFaxId, m_nBoxKind);
    if (m_nBoxKind == POOL_RECV)
    {
        if (FileExists(image))
            m_listFiles.push_back(image);
        else
            WriteLog(2, "%s", LocalText("上传modem文件找不到TIF文件"));
    }
    else if (m_nBoxKind == POOL_CREATE)
    {
        CollectCreatedFaxFiles(image);
    }
    return !m_listFiles.empty();
}

bool CobjtSendFax::CollectCreatedFaxFiles(const std::string& image)
{
    ITaskHost& host = Host();
    if (FileExists(image) && !host.IsAttachmentsChanged(int(m_nFaxId)))
    {
        m_listFiles.push_back(image);
        return true;
    }
    FAX_INFO_LOCAL record;
    if (!Host().GetFaxInfoDB()->SelectByType(m_nFaxId, POOL_CREATE, &record))
        return false;
    if (m_bServerConvert)
    {
        m_listFiles.assign(record.attachments.begin(), record.attachments.end());
        return true;
    }
    if (record.attachments.empty())
    {
        XShowTipEvent tip(1, LocalText("此传真没有添加附件"));
        host.Notify(&tip);
        return false;
    }
    // Converted again on a worker before the announcement (initialize).
    m_convertFrom.assign(record.attachments.begin(), record.attachments.end());
    m_listFiles.push_back(image);
    return true;
}

bool CobjtSendFax::ReadRecord()
{
    FAX_INFO_LOCAL record;
    if (!Host().GetFaxInfoDB()->SelectByType(m_nFaxId, m_nBoxKind, &record))
        return false;
    m_nPages = record.fax_pages;
    m_strCaller = record.caller;
    m_strSubject = record.fax_subject;
    m_listNumbers.assign(record.called_nums.begin(), record.called_nums.end());
    m_nTimeFix = record.time_fix;
    m_nFaxSize = record.fax_size;
    m_cSecret = record.secret_ind;
    m_strCountry = record.country_info;
    m_strProvince = record.province_info;
    m_strCity = record.city_info;
    m_strVocation =
        record.vocation_info == LocalText("所有行业") ? std::string() : record.vocation_info;
    m_nMoneyTotal = record.if_money_total;
    m_nSuccessTotal = record.if_success_total;
    m_cSecRecv = uint8_t(CObjConfig::GetInt(CONFIG_SEC_RECV, 0));
    if (m_nBoxKind == POOL_RECV)
        m_cPoolType = POOL_RECV;
    else if (m_bToConvertPool)
        m_cPoolType = POOL_COV;
    else
        m_cPoolType = m_listNumbers.empty() ? POOL_MARKET : POOL_SEND;
    m_bLocalImage = !m_bServerConvert;
    m_bConvertOnServer = m_bServerConvert;
    m_bGroupSend = m_listNumbers.size() > 1;
    return true;
}

// A created fax with a cover goes up as its cover followed by its image.
// The page is made for this row, into a file beside the image, which stays
// without it: a draft or an outbox fax opened again gets no second cover.
// What the page says is read here; it is drawn on the worker.
void CobjtSendFax::PlanCoverPage(FaxImageMaker::Job* job)
{
    FAX_INFO_CREATE row;
    if (m_nBoxKind != POOL_CREATE || m_bServerConvert || m_listFiles.size() != 1 ||
        !Host().GetFaxInfoDB()->SelectCreatePool(m_nFaxId, &row) || row.cover_name.empty())
        return;
    QString warning;
    job->coverPage = CoverSheet::PageOf(row, &warning);
    if (!warning.isEmpty())
        Host().ShowTip(GbkCodec::FromUnicode(warning), 1);
    job->cover = true;
    job->covered = job->image.substr(0, job->image.rfind('.')) + "-cover.tif";
}

void CobjtSendFax::UseCoveredImage(const std::string& covered, int pages)
{
    m_strCoveredImage = covered;
    m_listFiles.assign(1, covered);
    m_vecAllFiles.assign(1, covered);
    m_nPages = uint16_t(pages);
    m_nFaxSize = uint32_t(GetFileLength(covered));
}

void CobjtSendFax::EndAllUploads()
{
    Host().EndTasksByType(TASK_SEND_FAX); // this one too
}

// ---- sending

int CobjtSendFax::CurrentFileNo() const
{
    return m_nFileCount - int(m_listFiles.size()) + 1;
}

// One frame per completed write: a refused frame first, then the rest of
// the announcement, then the next piece.
void CobjtSendFax::SendNextFrame()
{
    if (m_outbox.HasKept())
    {
        m_outbox.SendKept(Host());
        return;
    }
    if (m_nSegment != LINE_SEGMENT_LAST)
        SendUpInfo();
    else if (m_nContentState == 1)
        SendPieces();
}

// A frame that did not pack is never sent nor kept: the upload ends with the
// reason instead of waiting for an answer that cannot come.
void CobjtSendFax::Transmit(const std::vector<uint8_t>& frame)
{
    if (frame.empty())
    {
        WriteLog(2, "%s", LocalText("上传传真时消息打包失败"));
        Host().ShowTip(LocalText("传真信息过长,无法上传"), 1);
        GetCallRefPool()->FreeCallRef(m_nCallRef);
        EndTask();
        return;
    }
    m_outbox.Send(Host(), frame);
}

void CobjtSendFax::FillUpInfo(LINE_MSG_Fax_Up_Info& msg)
{
    Vexo_Line_Set_Fax_Ind(uint8_t(CurrentFileNo()), m_bLocalImage, m_bGroupSend, m_bConvertOnServer,
                          m_cPoolType, m_cFaxOption, &msg.fax_ind);
    Vexo_Line_Set_Fax_Marks(m_cSecret, m_cSecRecv, &msg.fax_marks);
    if (!m_strCaller.empty())
        Vexo_Line_Set_Caller(int32_t(m_strCaller.size()), m_strCaller.data(), &msg.caller);
    if (m_nTimeFix != 0)
        Vexo_Line_Set_Time_Fix(m_nTimeFix, &msg.time_fix);
    Vexo_Line_Set_Fax_Pages(m_nPages, &msg.fax_pages);
    Vexo_Line_Set_Fax_Size(m_nFaxSize, &msg.fax_size);
    if (m_bServerConvert)
    {
        for (size_t i = 0; i < m_vecAllFiles.size(); ++i)
        {
            const std::string type = FileType(m_vecAllFiles[i]);
            if (type.empty())
                continue;
            msg.accessory_type.emplace_back();
            Vexo_Line_Set_Accessory_Type(uint8_t(i + 1), m_bConvertOnServer, int32_t(type.size()),
                                         type.data(), &msg.accessory_type.back());
        }
    }
    for (size_t i = 0; i < kNumbersPerInfo && !m_listNumbers.empty(); ++i)
    {
        const std::string& number = m_listNumbers.front();
        msg.called.emplace_back();
        Vexo_Line_Set_Called(int32_t(number.size()), number.data(), &msg.called.back());
        m_listNumbers.pop_front();
    }
    if (m_cPoolType == POOL_MARKET)
    {
        SetText(Vexo_Line_Set_Country_Info, m_strCountry, &msg.country_info);
        SetText(Vexo_Line_Set_Province_Info, m_strProvince, &msg.province_info);
        SetText(Vexo_Line_Set_City_Info, m_strCity, &msg.city_info);
        SetText(Vexo_Line_Set_Vocation_Info, m_strVocation, &msg.vocation_info);
        Vexo_Line_Set_If_Money_Total(uint32_t(m_nMoneyTotal), &msg.if_money_total);
        Vexo_Line_Set_If_Success_Total(uint32_t(m_nSuccessTotal), &msg.if_success_total);
    }
}

// The subject takes what room the rest of the announcement leaves in a
// frame the server reads whole (at most 2000 bytes, the same bound this
// client keeps for what it reads), cut at a whole GBK character. The first
// announcement carries the most numbers, so a subject cut for it fits every
// later one, which sends the same text.
void CobjtSendFax::FitSubject(LINE_MSG_Fax_Up_Info& msg)
{
    constexpr int32_t kCapacity = LINE_FRAME_MAX_RECV - LINE_FRAME_HEAD_SIZE;
    // Tag, two length bytes and the piece flags stand before the text.
    constexpr int32_t kSubjectOverhead = 4;
    msg.fax_subject = LINE_IE_FLAGGED();
    std::vector<uint8_t> packed(LINE_PACK_CAPACITY);
    const int32_t rest = Vexo_Line_Pack_Msg(packed.data(), LINE_PACK_CAPACITY, &msg);
    const int32_t room = rest > 0 ? kCapacity - rest - kSubjectOverhead : 0;
    const std::string cut = CutGbkText(m_strSubject, size_t(std::max(room, 0)));
    if (cut.size() < m_strSubject.size())
        WriteLog(1, LocalText("传真主题过长,上传时截为%d字节"), int(cut.size()));
    m_strSubject = cut;
    SetText(Vexo_Line_Set_Fax_Subject, m_strSubject, &msg.fax_subject);
}

void CobjtSendFax::SendUpInfo()
{
    if (m_outbox.HasKept())
        return;
    LINE_MSG_Fax_Up_Info msg;
    FillUpInfo(msg);
    SetText(Vexo_Line_Set_Fax_Subject, m_strSubject, &msg.fax_subject);
    const int flag = m_listNumbers.empty() ? LINE_SEGMENT_LAST : m_nSegment;
    SetRequestHead(m_nCallRef, msg, uint8_t(flag));
    std::vector<uint8_t> frame = PackRequestFrame(msg);
    if ((frame.empty() || frame.size() > size_t(LINE_FRAME_MAX_RECV)) && !m_strSubject.empty())
    {
        FitSubject(msg);
        frame = PackRequestFrame(msg);
    }
    m_nSegment = flag == LINE_SEGMENT_LAST ? LINE_SEGMENT_LAST : LINE_SEGMENT_MIDDLE;
    Transmit(frame);
}

bool CobjtSendFax::OpenFrontFile()
{
    if (m_pFile->isOpen())
        return true;
    if (m_listFiles.empty())
        return false;
    m_pFile->setFileName(GbkCodec::PathFromGbk(m_listFiles.front()));
    if (!m_pFile->open(QIODevice::ReadOnly))
        return false;
    m_nFileSize = int32_t(m_pFile->size());
    return true;
}

// The pieces the connection has room for, packed one after the other into
// one reused run of frames and handed over in one write: per piece, a write
// of its own and a turn of its own cost more than the piece. A file's last
// piece ends the run; the next file starts at the next turn.
void CobjtSendFax::SendPieces()
{
    if (m_outbox.HasKept() || m_nContentState != 1)
        return;
    const int64_t room = Host().SocketRoom();
    m_run.clear();
    bool fileEnded = false;
    qint64 position = 0;
    do
    {
        if (!AppendPiece(&position, &fileEnded))
            return; // the task has ended
    } while (!fileEnded && int64_t(m_run.size()) + LINE_FRAME_MAX_SEND <= room);
    if (m_nContentState == 2)
        NoteWholeUploadSent();
    Transmit(m_run);
    XPutFaxContentEvent progress(int(m_nFaxId), m_cPoolType, 0, m_nFileSize, int(position));
    Host().Notify(&progress);
    // The server answers the whole upload on this one reference: it must
    // not age out while the pieces are still going.
    ResetTimer();
    GetCallRefPool()->DelayCallRef(m_nCallRef);
}

// The front file's next piece packed at the end of m_run; position is where
// the file was read to, fileEnded whether that was its last piece. False
// when the task ended (nothing to read, or a frame that did not pack).
bool CobjtSendFax::AppendPiece(qint64* position, bool* fileEnded)
{
    const bool firstPiece = !m_pFile->isOpen();
    char buffer[kPieceSize];
    const qint64 read = OpenFrontFile() ? m_pFile->read(buffer, kPieceSize) : -1;
    if (read <= 0)
    {
        WriteLog(2, "%s", LocalText("上传内容时读取0个字节"));
        GetCallRefPool()->FreeCallRef(m_nCallRef);
        EndTask();
        return false;
    }
    const int fileNo = CurrentFileNo();
    *position = m_pFile->pos();
    *fileEnded = *position >= m_nFileSize;
    int flag = firstPiece ? LINE_SEGMENT_FIRST : LINE_SEGMENT_MIDDLE;
    if (*fileEnded)
    {
        flag = LINE_SEGMENT_LAST;
        m_pFile->close();
        m_listFiles.pop_front();
        if (m_listFiles.empty())
            m_nContentState = 2;
    }
    LINE_MSG_Fax_Up_Cont msg;
    SetRequestHead(m_nCallRef, msg, uint8_t(flag));
    Vexo_Line_Set_Fax_Ind(uint8_t(fileNo), m_bLocalImage, 0, m_bConvertOnServer, m_cPoolType,
                          m_cFaxOption, &msg.fax_ind);
    Vexo_Line_Set_Fax_Content(firstPiece, *fileEnded, int32_t(read), buffer, &msg.fax_content);
    if (AppendRequestFrame(msg, m_run))
        return true;
    Transmit({}); // ends the upload with the reason
    return false;
}

// Noted before the last piece goes: from then on the server may keep the
// fax, and an upload after a crash or a cut line looks for it first.
void CobjtSendFax::NoteWholeUploadSent()
{
    if (MayBeKeptTwice() &&
        !Host().GetFaxInfoDB()->SetUploadBegan(m_nBoxKind, m_nFaxId, m_nUploadBegan))
        WriteLog(2,
                 "Fax %u: the start of its upload was not noted; a restart before the "
                 "server's answer would send it again",
                 m_nFaxId);
}

// ---- answers

void CobjtSendFax::OnAnswer(const void* data, int length)
{
    LINE_MSG_HEAD head;
    if (!Vexo_Line_Get_Head(static_cast<const uint8_t*>(data), length, &head) ||
        head.pro_ind != LINE_PRO_FAX)
        return;
    switch (head.msg_type)
    {
    case LINE_MSG_Fax_Up_Info_Ack::kMsgType:
        OnUpInfoAck(data, length);
        break;
    case LINE_MSG_Fax_Up_Cont_Ack::kMsgType:
        OnUpContAck(data, length);
        break;
    case LINE_MSG_Fax_Process::kMsgType:
        OnProcess(data, length);
        break;
    default:
        EndTask();
        break;
    }
}

void CobjtSendFax::OnUpInfoAck(const void* data, int length)
{
    LINE_MSG_Fax_Up_Info_Ack ack;
    if (Vexo_Line_Unpack_Msg(static_cast<const uint8_t*>(data), length, &ack) != 1)
    {
        WriteLog(2, "%s", LocalText("Vexo_Line_Unpack_Msg_Fax_Up_Info_Ack解包ERROR"));
        EndTask();
        return;
    }
    GetCallRefPool()->DelayCallRef(ack.head.callref);
    const int result = ack.result.result_code;
    if (result == LINE_RESULT_OK)
    {
        // A late answer to an earlier segment, once every piece is out,
        // must not start the content again.
        if (m_nContentState == 2)
            return;
        m_nContentState = 1;
        SendPieces();
        return;
    }
    GetCallRefPool()->FreeCallRef(ack.head.callref);
    std::string tip;
    if (result == LINE_RESULT_LOW_BALANCE)
    {
        tip = LocalText("当前余额过少，无法使用群发功能!");
    }
    else
    {
        tip = LocalText("上传传真信息异常:") + std::to_string(result);
        WriteLog(2, "SendInfoAck error %d(PoolType:%d)", result, int(ack.fax_ind.pool_type));
    }
    Host().ShowTip(tip, 1);
    EndAllUploads();
}

void CobjtSendFax::OnUpContAck(const void* data, int length)
{
    LINE_MSG_Fax_Up_Cont_Ack ack;
    if (Vexo_Line_Unpack_Msg(static_cast<const uint8_t*>(data), length, &ack) != 1)
    {
        EndTask();
        return;
    }
    GetCallRefPool()->FreeCallRef(ack.head.callref);
    const int result = ack.result.result_code;
    if (result != LINE_RESULT_OK)
    {
        // Refused: the server did not keep it, nothing to look for.
        if (MayBeKeptTwice())
            Host().GetFaxInfoDB()->SetUploadBegan(m_nBoxKind, m_nFaxId, 0);
        Host().ShowTip(LocalText("上传传真内容异常:") + std::to_string(result), 1);
        WriteLog(2, "SendContentAck error %d", result);
        EndTask();
        return;
    }
    const int poolType = ack.fax_ind.pool_type;
    const uint32_t serverId = ack.fax_seq_id.value;
    TakeServerId(serverId, poolType);
    XPutFaxContentEvent done(int(m_nFaxId), poolType, 2, m_nFileSize, 0);
    done.m_nServerId = serverId;
    Host().Notify(&done);
    EndTask();
}

void CobjtSendFax::OnProcess(const void* data, int length)
{
    LINE_MSG_Fax_Process msg;
    if (Vexo_Line_Unpack_Msg(static_cast<const uint8_t*>(data), length, &msg) != 1 ||
        msg.result.result_code <= LINE_RESULT_TOLERATED_LAST)
        return;
    WriteLog(2, "Vexo_Line_Unpack_Msg_Fax_Process error %d", int(msg.result.result_code));
    EndTask();
}

// ---- moving the record to the server's id

// The server has the fax as serverId in its pool: the local record becomes
// that fax, whether the server's answer said so or a lookup found it.
void CobjtSendFax::TakeServerId(uint32_t serverId, int poolType)
{
    // Whatever fails here after, it is not sent again.
    if (IsSentCreatedFax())
        Host().GetFaxInfoDB()->SetSendAsked(m_nFaxId, false);
    if (poolType == POOL_RECV)
        MoveModemFax(serverId);
    else if (poolType == POOL_COV)
        MoveToConvertPool(serverId);
    else
        MoveCreatedFax(serverId, poolType);
}

// The server holds the modem fax now: marked so before anything else can
// fail, so that the receive pool never uploads it again. It takes the
// server's id; where a list sync stored the server's copy first, the two
// rows become that one.
void CobjtSendFax::MoveModemFax(uint32_t serverId)
{
    CObjFaxInfoDB* db = Host().GetFaxInfoDB();
    FAX_INFO_RECV fax;
    if (!db->SelectRecvPool(m_nFaxId, &fax))
        return;
    if (!db->SetRecvOnServer(m_nFaxId))
        WriteLog(2, "Modem fax %u uploaded as %u, but not marked as on the server", m_nFaxId,
                 serverId);
    FAX_INFO_RECV synced;
    if (serverId != m_nFaxId && db->SelectRecvPool(serverId, &synced))
        JoinSyncedModemFax(serverId);
    else
        RenumberModemFax(fax, serverId);
}

void CobjtSendFax::RenumberModemFax(FAX_INFO_RECV fax, uint32_t serverId)
{
    CObjFaxInfoDB* db = Host().GetFaxInfoDB();
    fax.fax_seq_id = serverId;
    fax.Flags |= FAX_FLAG_ON_SERVER;
    // The image follows the row only: a row left under the local id must
    // still find its image.
    if (!db->UpdateRecvPool(m_nFaxId, fax))
    {
        WriteLog(2, "Modem fax %u uploaded as %u, but its row was not renumbered", m_nFaxId,
                 serverId);
        return;
    }
    if (!RenameFaxFile(db->GetFaxFilePath(m_nFaxId, POOL_RECV),
                       db->GetFaxFilePath(serverId, POOL_RECV)))
        WriteLog(2, "Modem fax %u renumbered as %u, but its image kept the old name", m_nFaxId,
                 serverId);
}

// The synced row stays, taking this row's remark; the image received here
// stays unless the synced fax has one already.
void CobjtSendFax::JoinSyncedModemFax(uint32_t serverId)
{
    CObjFaxInfoDB* db = Host().GetFaxInfoDB();
    if (!db->JoinUploadedRecvFax(m_nFaxId, serverId))
    {
        WriteLog(2,
                 "Modem fax %u uploaded as %u, which a list sync had stored already; the two "
                 "rows could not be made one",
                 m_nFaxId, serverId);
        return;
    }
    WriteLog(1, "Modem fax %u uploaded as %u, which a list sync had stored already: one fax now",
             m_nFaxId, serverId);
    const std::string image = db->GetFaxFilePath(m_nFaxId, POOL_RECV);
    const std::string target = db->GetFaxFilePath(serverId, POOL_RECV);
    if (FileExists(target))
        QFile::remove(GbkCodec::PathFromGbk(image));
    else if (!RenameFaxFile(image, target))
        WriteLog(2, "Modem fax %u joined %u, but its image kept the old name", m_nFaxId, serverId);
}

void CobjtSendFax::MoveToConvertPool(uint32_t serverId)
{
    CObjFaxInfoDB* db = Host().GetFaxInfoDB();
    FAX_INFO_CREATE fax;
    if (!db->SelectCreatePool(m_nFaxId, &fax))
        return;
    fax.server_cov_seq = int32_t(serverId);
    fax.server_cov_state = 0;
    db->UpdateCreatePool(m_nFaxId, fax);
}

// What the server was given of the created fax: with the pages announced
// when this task sent it.
UploadMatch::Facts CobjtSendFax::WhatWentUp(const FAX_INFO_CREATE& created) const
{
    UploadMatch::Facts facts = UploadMatch::Sought(created, m_bServerConvert, m_nUploadBegan);
    if (!m_bFoundOnServer && !m_bServerConvert)
        facts.pages = m_nPages;
    return facts;
}

// The created fax moves into its box under the server's id; it leaves the
// outbox (and its image leaves CreateFile) only when the insert worked. A
// fax stored under that id already is this one when a list sync brought
// it; any other keeps its place beside it under an id of its own.
void CobjtSendFax::MoveCreatedFax(uint32_t serverId, int poolType)
{
    CObjFaxInfoDB* db = Host().GetFaxInfoDB();
    FAX_INFO_CREATE created;
    if (!db->SelectCreatePool(m_nFaxId, &created))
        return;
    FAX_INFO_LOCAL stored;
    const bool idStored = db->SelectByType(serverId, poolType, &stored);
    const bool thisFax =
        idStored && UploadMatch::Matches(WhatWentUp(created), UploadMatch::Of(stored));
    if (idStored && !thisFax && !SetAsideStoredFax(serverId, poolType))
    {
        WriteLog(2,
                 "Fax %u was taken by the server as %u, an id stored for another fax that "
                 "could not be set aside; it stays in the outbox, not to be sent again",
                 m_nFaxId, serverId);
        Host().ShowTip(LocalText("传真已由服务器接收(编号") + std::to_string(serverId) +
                           LocalText("),但未能存入已发送箱;它留在待发件箱中,请勿重复发送"),
                       1);
        return;
    }
    FAX_INFO_LOCAL fax;
    CObjFaxInfoDB::CreateToLocal(&fax, created);
    fax.fax_seq_id = serverId;
    fax.pool_type = poolType;
    fax.is_send_end = false;
    if (!m_strCoveredImage.empty())
    {
        fax.fax_pages = m_nPages;
        fax.fax_size = m_nFaxSize;
    }
    db->BeginTransaction();
    const bool moved = thisFax || db->InsertByType(fax);
    if (moved)
        db->DeleteByType(m_nFaxId, POOL_CREATE);
    db->CommitTransaction();
    if (!moved)
    {
        WriteLog(2,
                 "Fax %u was taken by the server as %u but not stored in the sent box; it "
                 "stays in the outbox, not to be sent again",
                 m_nFaxId, serverId);
        return;
    }
    if (!m_bServerConvert)
        KeepSentImage(created, serverId, poolType);
}

// What went up is what the sent box keeps: with a cover, the covered image,
// and the image without it goes. A fax found on the server kept no covered
// image here: the sent box fetches the server's when it needs it.
void CobjtSendFax::KeepSentImage(const FAX_INFO_CREATE& created, uint32_t serverId, int poolType)
{
    CObjFaxInfoDB* db = Host().GetFaxInfoDB();
    const std::string image = db->GetFaxFilePath(m_nFaxId, POOL_CREATE);
    const std::string target = db->GetFaxFilePath(serverId, poolType);
    const bool wentUpAsItIs = m_strCoveredImage.empty() && created.cover_name.empty();
    if (FileExists(target) || (m_bFoundOnServer && !wentUpAsItIs))
    {
        QFile::remove(GbkCodec::PathFromGbk(image));
        return;
    }
    const std::string sent = m_strCoveredImage.empty() ? image : m_strCoveredImage;
    if (!RenameFaxFile(sent, target))
        WriteLog(2, "%s", LocalText("上传传真后raname error"));
    else if (!m_strCoveredImage.empty())
        QFile::remove(GbkCodec::PathFromGbk(image));
}

// The fax stored under the id the server has now given this one moves to
// an id of its own, with its image; the user is told, as both are kept.
bool CobjtSendFax::SetAsideStoredFax(uint32_t serverId, int poolType)
{
    CObjFaxInfoDB* db = Host().GetFaxInfoDB();
    const uint32_t aside = db->SetAsideServerFax(poolType, serverId);
    if (aside == 0)
        return false;
    const std::string image = db->GetFaxFilePath(serverId, poolType);
    if (FileExists(image) && !RenameFaxFile(image, db->GetFaxFilePath(aside, poolType)))
        WriteLog(2, "The image of fax %u kept the name of %u", aside, serverId);
    WriteLog(1,
             "The server gave fax %u the id %u, stored already for another fax: that fax "
             "is kept as %u",
             m_nFaxId, serverId, aside);
    Host().ShowTip(
        LocalText("服务器给新发出的传真的编号") +
            std::to_string(CObjFaxInfoDB::ToPoolSeq(serverId, poolType)) +
            LocalText("与本机已有的一份传真相同。两份传真都已保留,原来那份现在的编号是") +
            std::to_string(CObjFaxInfoDB::ToPoolSeq(aside, poolType)) +
            LocalText(",它的状态不再向服务器查询。"),
        1);
    return true;
}
