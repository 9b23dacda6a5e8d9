/*
 * Drives a voice-prompt exchange from the task pool's calls. TASK_CALL_START picks fetch or upload
 * by m_cMode, TASK_CALL_IDLE advances an upload by at most one frame, and TASK_CALL_MESSAGE routes
 * answers by the header's message type. An upload reads m_strUploadFile in pieces of up to
 * kPieceBytes and sends them through m_outbox on one call reference taken in StartUpload. A fetch
 * writes each answer piece into a QSaveFile that is committed on the last piece, so voice.rar
 * changes only once the whole prompt has arrived.
 */
#include "CobjtFaxVoice.h"

#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "FileUtil.h"
#include "LocalText.h"
#include "PrivateFileMode.h"
#include "TaskRequest.h"
#include "WriteLog.h"

#include <QFile>
#include <QSaveFile>

namespace
{
// Once m_nUploadState holds this, idle calls stop reading the file and only resend a kept frame.
constexpr int kUploadDone = 2;
// A header message type that Process only traces: it neither ends the task nor touches a call
// reference.
constexpr uint8_t kProgressMessage = 10;

// NativePath converts the separators first, then QString::fromStdString reads the bytes as UTF-8.
QString NativeName(const std::string& path)
{
    return QString::fromStdString(NativePath(path));
}
} // namespace

CobjtFaxVoice::CobjtFaxVoice()
    : CInterfaceTask(TASK_FAX_VOICE), m_pUpload(std::make_unique<QFile>())
{
}

CobjtFaxVoice::~CobjtFaxVoice() = default;

// The file name is appended directly, so the folder string must already end with a separator. An
// empty folder gives an empty path, which StoreFetchedPiece treats as a failure.
std::string CobjtFaxVoice::FetchedVoicePath() const
{
    const std::string userDir = Host().GetUserDir();
    return userDir.empty() ? std::string() : userDir + "voice.rar";
}

void CobjtFaxVoice::Process(int kind, void* data, int length)
{
    if (kind == TASK_CALL_START)
    {
        if (m_cMode == 1)
            SendFetchRequest();
        else
            StartUpload();
        return;
    }
    if (kind == TASK_CALL_IDLE)
    {
        if (m_cMode == 0)
            SendNextUploadFrame();
        return;
    }
    const auto* message = static_cast<const uint8_t*>(data);
    LINE_MSG_HEAD head;
    // Any other kind, or a buffer whose header does not parse, is ignored and the task keeps
    // running.
    if (kind != TASK_CALL_MESSAGE || !Vexo_Line_Get_Head(message, length, &head))
        return;
    const uint8_t type = head.msg_type;
    // Routing goes by the header's type, not by m_cMode.
    if (type == LINE_MSG_Fm_Req_Sound_Ack::kMsgType)
        OnFetchAnswer(message, length);
    else if (type == LINE_MSG_Fm_Set_Sound_Ack::kMsgType)
        OnUploadAnswer(message, length);
    else if (type == kProgressMessage)
        DebugTrace("%s", LocalText("传真进展消息"));
}

void CobjtFaxVoice::SendFetchRequest()
{
    LINE_MSG_Fm_Req_Sound request;
    SetRequestHead(GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID), request);
    Vexo_Line_Set_Voice_Ind(uint8_t(m_nVoiceKind), uint8_t(m_nVoiceMode), &request.voice_ind);
    SendRequest(Host(), request);
}

void CobjtFaxVoice::StartUpload()
{
    // Taken once for the whole upload: every piece and the server's answer use this reference.
    m_nCallRef = GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID);
    m_pUpload->setFileName(NativeName(m_strUploadFile));
    if (!m_pUpload->open(QIODevice::ReadOnly))
    {
        EndUpload("发送语音时打开文件失败");
        return;
    }
    m_nFileSize = m_pUpload->size();
    SendUploadPiece();
}

// One frame per completed write: a refused piece first, then the next one.
void CobjtFaxVoice::SendNextUploadFrame()
{
    // A frame the socket refused is resent before any new piece is read, which keeps the pieces in
    // order.
    if (m_outbox.HasKept())
        m_outbox.SendKept(Host());
    else if (m_nUploadState != kUploadDone)
        SendUploadPiece();
}

void CobjtFaxVoice::SendUploadPiece()
{
    const bool first = m_pUpload->pos() == 0;
    char piece[kPieceBytes];
    const qint64 read = m_pUpload->read(piece, kPieceBytes);
    // An empty file ends the upload here on its first read.
    if (read <= 0)
    {
        EndUpload("上传语音时读取0个字节");
        return;
    }
    // For example, a 2000-byte file gives pieces of 800, 800 and 400 bytes, marked FIRST, MIDDLE
    // and LAST. An 800-byte file gives one piece that is both first and last, sent with LAST.
    const bool last = m_pUpload->pos() >= m_nFileSize;
    uint8_t segment = first ? LINE_SEGMENT_FIRST : LINE_SEGMENT_MIDDLE;
    if (last)
    {
        segment = LINE_SEGMENT_LAST;
        m_nUploadState = kUploadDone;
        m_pUpload->close();
    }
    LINE_MSG_Fm_Set_Sound request;
    SetRequestHead(m_nCallRef, request, segment);
    Vexo_Line_Set_Voice_Ind(uint8_t(m_nVoiceKind), uint8_t(m_nVoiceMode), &request.voice_ind);
    Vexo_Line_Set_Voice_Data(first, last, int32_t(read), piece, &request.voice_data);
    const std::vector<uint8_t> frame = PackRequestFrame(request);
    if (frame.empty())
    {
        EndUpload("上传语音时消息打包失败");
        return;
    }
    m_outbox.Send(Host(), frame);
    // The server answers the whole upload on this one reference: it must
    // not age out while the pieces are still going.
    ResetTimer();
    GetCallRefPool()->DelayCallRef(m_nCallRef);
}

InterimAnswerBudget CobjtFaxVoice::GetInterimBudget() const
{
    return {4096, 8 * 1024 * 1024, 0};
}

void CobjtFaxVoice::EndUpload(const char* reason)
{
    WriteLog(2, "%s", LocalText(reason));
    GetCallRefPool()->FreeCallRef(m_nCallRef);
    EndTask();
}

void CobjtFaxVoice::OnFetchAnswer(const uint8_t* message, int length)
{
    LINE_MSG_Fm_Req_Sound_Ack ack;
    if (Vexo_Line_Unpack_Msg(message, length, &ack) != 1)
    {
        WriteLog(2, "%s", LocalText("解包失败Vexo_Line_Unpack_Msg_Fm_Req_Sound_Ack"));
        return;
    }
    CobjCallRef* refs = GetCallRefPool();
    // The reference is delayed before the result is checked. It is freed on an error result, on a
    // failed store, or with the last piece.
    refs->DelayCallRef(ack.head.callref);
    const int result = ack.result.result_code;
    if (result > LINE_RESULT_TOLERATED_LAST)
    {
        refs->FreeCallRef(ack.head.callref);
        DebugTrace(LocalText("请求语音ERROR %d"), result);
        return;
    }
    DebugTrace("%s", LocalText("返回个性化语音信息"));
    if (!StoreFetchedPiece(ack.voice_data))
    {
        refs->FreeCallRef(ack.head.callref);
        WriteLog(2, "%s", LocalText("打开文件失败"));
        EndTask();
        return;
    }
    if (ack.voice_data.last_piece == 1)
    {
        refs->FreeCallRef(ack.head.callref);
        EndTask();
    }
}

bool CobjtFaxVoice::StoreFetchedPiece(const LINE_IE_FLAGGED& piece)
{
    if (piece.first_piece == 1)
    {
        // The prompt replaces the file whole once its last piece is in.
        const std::string path = FetchedVoicePath();
        if (path.empty())
            return false;
        m_pFetched = std::make_unique<QSaveFile>(NativeName(path));
        if (!PrivateFileMode::Open(*m_pFetched))
        {
            m_pFetched.reset();
            return false;
        }
    }
    // Pieces that come without a first piece, or after a commit, are dropped without error.
    if (!m_pFetched)
        return true;
    if (!piece.data.empty())
        m_pFetched->write(piece.data.data(), qint64(piece.data.size()));
    if (piece.last_piece == 1)
    {
        // commit renames the temporary file over voice.rar. QSaveFile discards it instead if a
        // write failed, which leaves the old prompt in place.
        m_pFetched->commit();
        m_pFetched.reset();
    }
    return true;
}

void CobjtFaxVoice::OnUploadAnswer(const uint8_t* message, int length)
{
    LINE_MSG_Fm_Set_Sound_Ack ack;
    CobjCallRef* refs = GetCallRefPool();
    if (Vexo_Line_Unpack_Msg(message, length, &ack) != 1)
    {
        // Without a parsed header there is no answer reference, so the reference this upload holds
        // is freed instead.
        refs->FreeCallRef(m_nCallRef);
        WriteLog(2, "%s", LocalText("解包失败Vexo_Line_Unpack_Msg_Fm_Set_Sound_Ack"));
        EndTask();
        return;
    }
    refs->FreeCallRef(ack.head.callref);
    // The upload accepts only OK, while a fetch also tolerates results up to
    // LINE_RESULT_TOLERATED_LAST.
    if (ack.result.result_code != LINE_RESULT_OK)
    {
        WriteLog(2, LocalText("设置语音ERROR %d"), int(ack.result.result_code));
        EndTask();
        return;
    }
    DebugTrace("%s", LocalText("返回个性化语音设置信息成功"));
    EndTask();
}
