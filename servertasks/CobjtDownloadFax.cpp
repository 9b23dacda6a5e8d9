#include "CobjtDownloadFax.h"

#include "CObjFaxInfoDB.h"
#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "DownloadCheckWorker.h"
#include "FaxFileRename.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "LocalText.h"
#include "TaskRequest.h"
#include "WriteLog.h"
#include "XEvents.h"

#include <QFile>

namespace
{
// The server holds no fax of that id (any more).
constexpr int kNoSuchFax = 404;
const char kNoAnswer[] = "没有收到服务器的应答";

bool FindConvertingFax(CObjFaxInfoDB* db, uint32_t covSeq, FAX_INFO_CREATE* out)
{
    return db && db->SelectCreateByCovSeq(int32_t(covSeq), out);
}

// The image size the fax's stored information declares; 0 when unknown.
int64_t DeclaredSize(CObjFaxInfoDB& db, uint32_t faxId, int boxKind)
{
    switch (boxKind)
    {
    case POOL_RECV:
    {
        FAX_INFO_RECV row;
        return db.SelectRecvPool(faxId, &row) ? int64_t(row.fax_size) : 0;
    }
    case POOL_SEND:
    {
        FAX_INFO_SEND row;
        return db.SelectSendPool(faxId, &row) ? int64_t(row.fax_size) : 0;
    }
    case POOL_MARKET:
    {
        FAX_INFO_MARKET row;
        return db.SelectMarketPool(faxId, &row) ? int64_t(row.fax_size) : 0;
    }
    default:
        return 0;
    }
}

} // namespace

CobjtDownloadFax::CobjtDownloadFax() : CInterfaceTask(TASK_DOWNLOAD_FAX), m_pOutFile(new QFile) {}

CobjtDownloadFax::~CobjtDownloadFax()
{
    // Ended before the last piece (time-out, lost connection) or while the
    // image was checked: a partial or unchecked image is no use to anybody.
    if (m_pCheck)
    {
        m_pCheck.reset(); // waits for its thread
        RemoveTemporary();
    }
    else if (m_pOutFile->isOpen())
    {
        RemoveTemporary();
    }
}

void CobjtDownloadFax::RemoveTemporary()
{
    m_pOutFile->close();
    if (!m_strFilePath.empty())
        QFile::remove(GbkCodec::PathFromGbk(m_strFilePath + ".tmp"));
}

int64_t CobjtDownloadFax::SizeLimit(int64_t declared)
{
    return declared > 0 && declared < kMaxImageBytes ? declared : kMaxImageBytes;
}

// The download stops: the user is told why and the partial file goes.
void CobjtDownloadFax::Fail(int callref, const char* reason)
{
    GetCallRefPool()->FreeCallRef(callref);
    GiveUp(reason);
    EndTask();
}

void CobjtDownloadFax::GiveUp(const char* reason)
{
    WriteLog(2, LocalText("传真%u下载失败:%s"), m_nFaxId, reason);
    Host().ShowTip(std::string(LocalText("下载传真失败:")) + reason, 1);
    RemoveTemporary();
}

void CobjtDownloadFax::OnTimeout()
{
    GiveUp(LocalText(kNoAnswer));
}

InterimAnswerBudget CobjtDownloadFax::GetInterimBudget() const
{
    // A server fills its pieces nearly to the frame's limit; pieces of a
    // quarter kilobyte on average still pass, and so does a quarter more
    // than the image in frame overhead.
    return {16 + int(m_nLimit / 256), m_nLimit + m_nLimit / 4 + 64 * 1024, 0};
}

// The reference stays held until it ages: the rest of the pieces must not
// reach the request that would take it next.
void CobjtDownloadFax::OnAnswerLimit()
{
    GiveUp(LocalText("服务器发来的传真内容没有结束"));
}

void CobjtDownloadFax::Process(int kind, void* data, int length)
{
    if (kind == TASK_CALL_START)
        Start();
    else if (kind == TASK_CALL_MESSAGE)
        OnContentAck(data, length);
    else if (kind == TASK_CALL_RESUME)
        FileChecked();
}

std::string CobjtDownloadFax::TargetPath() const
{
    CObjFaxInfoDB* db = Host().GetFaxInfoDB();
    if (db == nullptr)
        return std::string();
    if (m_nBoxKind >= POOL_RECV && m_nBoxKind <= POOL_MARKET)
        return db->GetFaxFilePath(m_nFaxId, m_nBoxKind);
    FAX_INFO_CREATE created;
    if (m_nBoxKind == POOL_COV && FindConvertingFax(db, m_nFaxId, &created))
        return db->GetFaxFilePath(created.fax_seq_id, POOL_CREATE);
    return std::string();
}

void CobjtDownloadFax::Start()
{
    m_strFilePath = TargetPath();
    // No place for the image, or it is there already: nothing to fetch.
    if (m_strFilePath.empty() || FileExists(m_strFilePath))
    {
        EndTask();
        return;
    }
    CObjFaxInfoDB* db = Host().GetFaxInfoDB();
    m_nLimit = SizeLimit(db != nullptr ? DeclaredSize(*db, m_nFaxId, m_nBoxKind) : 0);
    LINE_MSG_Fax_Req_Cont msg;
    SetRequestHead(GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID), msg);
    Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, uint8_t(m_nBoxKind), 0, &msg.fax_ind);
    Vexo_Line_Set_Fax_Seq_Id(m_nFaxId, &msg.fax_seq_id);
    SendRequest(Host(), msg);
}

void CobjtDownloadFax::PostProgress(int state, int bytes)
{
    XDownFaxContentEvent event(int(m_nFaxId), char(state), bytes, 0);
    Host().Notify(&event);
}

void CobjtDownloadFax::OnContentAck(const void* data, int length)
{
    LINE_MSG_Fax_Req_Cont_Ack ack;
    if (Vexo_Line_Unpack_Msg(static_cast<const uint8_t*>(data), length, &ack) != 1)
    {
        WriteLog(2, "%s", LocalText("请求传真内容解包失败Vexo_Line_Unpack_Msg_Fax_Req_Cont_Ack"));
        EndTask();
        return;
    }
    const int callref = ack.head.callref;
    const int result = ack.result.result_code;
    if (result > LINE_RESULT_TOLERATED_LAST)
    {
        GetCallRefPool()->FreeCallRef(callref);
        WriteLog(1, "%s%d", LocalText("请求传真内容失败"), result);
        std::string tip = LocalText("请求传真内容失败:") + std::to_string(result);
        // Not found: nothing to try again, the user is told why.
        if (result == kNoSuchFax)
            tip += LocalText("，服务器上已没有这份传真（已被删除或已过保存期限），无法下载。");
        Host().ShowTip(tip, 1);
        EndTask();
        return;
    }
    // An answer that names no fax claims none; one naming another is refused.
    if (ack.fax_seq_id.value != 0 && ack.fax_seq_id.value != m_nFaxId)
    {
        Fail(callref, LocalText("回答的传真编号不符"));
        return;
    }
    GetCallRefPool()->DelayCallRef(callref);
    const LINE_IE_FLAGGED& content = ack.fax_content;
    if (content.first_piece)
    {
        m_pOutFile->close();
        m_pOutFile->setFileName(GbkCodec::PathFromGbk(m_strFilePath + ".tmp"));
        m_nWritten = 0;
        if (!m_pOutFile->open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            !m_pOutFile->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        {
            GetCallRefPool()->FreeCallRef(callref);
            WriteLog(2, "%s", LocalText("打开文件失败"));
            EndTask();
            return;
        }
    }
    if (!m_pOutFile->isOpen())
    {
        // The server answered, but with pieces of an image whose start it
        // never sent: no answer is not what happened.
        Fail(callref, LocalText("服务器发来的传真内容缺少开头部分"));
        return;
    }
    if (m_nWritten + int64_t(content.data.size()) > m_nLimit)
    {
        Fail(callref, LocalText("图像超过传真信息所说的大小"));
        return;
    }
    if (!WritePiece(content.data))
    {
        // The disk refused: the image would be cut, so the download stops
        // here.
        WriteLog(2, "%s", LocalText("写入下载的传真失败"));
        Fail(callref, LocalText("写入文件失败"));
        return;
    }
    PostProgress(0, int(m_nWritten));
    if (content.last_piece)
        CheckFile(callref);
}

bool CobjtDownloadFax::WritePiece(const std::string& data)
{
    if (data.empty())
        return true;
    const qint64 wrote = m_pOutFile->write(data.data(), qint64(data.size()));
    if (wrote != qint64(data.size()))
        return false;
    m_nWritten += wrote;
    return true;
}

// The answer is complete: the file is closed and checked on a worker (a
// long fax has thousands of page directories) before it takes its final
// name in FileChecked.
void CobjtDownloadFax::CheckFile(int callref)
{
    GetCallRefPool()->FreeCallRef(callref);
    const bool flushed = m_pOutFile->isOpen() && m_pOutFile->flush();
    m_pOutFile->close();
    if (!flushed)
    {
        WriteLog(2, "%s", LocalText("写入下载的传真失败"));
        GiveUp(LocalText("写入文件失败"));
        EndTask();
        return;
    }
    // The pool's ticks wait: a long check is no silent server.
    m_bTimeoutOn = false;
    m_pCheck =
        std::make_unique<DownloadCheckWorker>(m_strFilePath + ".tmp", m_nBoxKind == POOL_COV);
    DownloadCheckWorker* check = m_pCheck.get();
    QObject::connect(check, &DownloadCheckWorker::done, check,
                     [this] { Run(TASK_CALL_RESUME, nullptr, 0); });
    check->Start();
}

// Back on the GUI thread: a readable image takes the final name and the
// store learns of it; any other is removed and the user told why.
void CobjtDownloadFax::FileChecked()
{
    // Deleted later: this runs inside the worker's own signal.
    std::unique_ptr<DownloadCheckWorker, void (*)(DownloadCheckWorker*)> check(
        m_pCheck.release(), [](DownloadCheckWorker* w) { w->deleteLater(); });
    const DownloadCheckWorker::Outcome& outcome = check->Result();
    if (!outcome.problem.empty())
    {
        GiveUp(outcome.problem.c_str());
        EndTask();
        return;
    }
    if (!RenameFaxFile(m_strFilePath + ".tmp", m_strFilePath))
    {
        WriteLog(2, "%s%s", LocalText("下载传真后rename error"), m_strFilePath.c_str());
        RemoveTemporary();
        EndTask();
        return;
    }
    if (m_nBoxKind == POOL_COV)
        RecordConvertedImage(outcome.pages);
    PostProgress(2, 0);
    EndTask();
}

void CobjtDownloadFax::RecordConvertedImage(int pages)
{
    FAX_INFO_CREATE created;
    CObjFaxInfoDB* db = Host().GetFaxInfoDB();
    if (!FindConvertingFax(db, m_nFaxId, &created))
        return;
    created.fax_size = uint32_t(GetFileLength(m_strFilePath));
    created.fax_pages = uint16_t(pages);
    db->UpdateCreatePool(created.fax_seq_id, created);
}
