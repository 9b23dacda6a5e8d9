/*
 * Runs one address-book synchronisation as a chain of requests and answers. The start sends the
 * local anchor; the anchor answer opens a session under a callref kept for it; the session answer
 * starts uploading when the sync type allows; and each matching upload answer marks its contact
 * and sends the next one, until none is left and the session is closed. Process routes each
 * message by its header's type, and any refused answer or mismatched upload answer ends the task.
 * Records the server pushes down are imported whenever they arrive. The server anchor, the session
 * callref and the upload cursor carry state from one step to the next.
 */
#include "CobjtAddressBook.h"

#include "CObjAddressBookDB.h"
#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "ContactExport.h"
#include "LocalText.h"
#include "TaskRequest.h"
#include "WriteLog.h"

CobjtAddressBook::CobjtAddressBook() : CInterfaceTask(TASK_ADDRESS_BOOK) {}

// Null before login, as the host's store is; every caller here checks it before use.
CObjAddressBookDB* CobjtAddressBook::Book() const
{
    return Host().GetAddressBookDB();
}

void CobjtAddressBook::Process(int kind, void* data, int length)
{
    // The pool's start call only sends the anchor request; nothing else happens until its answer.
    if (kind == TASK_CALL_START)
    {
        SendAnchors();
        return;
    }
    const auto* message = static_cast<const uint8_t*>(data);
    LINE_MSG_HEAD head;
    // Anything other than a message, or a message whose header does not parse, is ignored without
    // ending the task.
    if (kind != TASK_CALL_MESSAGE || !Vexo_Line_Get_Head(message, length, &head))
        return;
    switch (head.msg_type)
    {
    case LINE_MSG_Addr_Swap_Sync_Anchors_Ack::kMsgType:
        OnAnchors(message, length);
        break;
    case LINE_MSG_Addr_Init_Session_Ack::kMsgType:
        OnSession(message, length);
        break;
    case LINE_MSG_Addr_Up_Record_Ack::kMsgType:
        OnUploaded(message, length);
        break;
    case LINE_MSG_Addr_Down_Record::kMsgType:
        OnServerRecord(message, length);
        break;
    // Answers of other types, the close-session answer among them, are ignored; the task ends by
    // its time limit.
    default:
        break;
    }
}

void CobjtAddressBook::SendAnchors()
{
    LINE_MSG_Addr_Swap_Sync_Anchors request;
    // The anchor request takes its own callref, freed when the anchor answer comes; the session
    // later takes a separate one.
    SetRequestHead(GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID), request);
    Vexo_Line_Set_Addrlist_Ind(uint8_t(m_nOpCode), uint8_t(m_nListB), uint8_t(m_nSyncType),
                               uint8_t(m_nAddrlistType), &request.addrlist_ind);
    Vexo_Line_Set_Al_Sync_Id(uint32_t(m_nLocalSyncAnchor), &request.al_sync_id);
    SendRequest(Host(), request);
    DebugTrace(LocalText("请求同步锚addrlist_type%d,localSyncAnchors%d,sync_type%d,op_code%d"),
               m_nAddrlistType, m_nLocalSyncAnchor, m_nSyncType, m_nOpCode);
}

void CobjtAddressBook::OnAnchors(const uint8_t* message, int length)
{
    LINE_MSG_Addr_Swap_Sync_Anchors_Ack ack;
    if (Vexo_Line_Unpack_Msg(message, length, &ack) != 1)
        return;
    // Freed before the result is checked, so a refusal also gives the callref back.
    GetCallRefPool()->FreeCallRef(ack.head.callref);
    if (ack.result.result_code != LINE_RESULT_OK)
    {
        Refused(ack.result.result_code);
        return;
    }
    // From here on, the server's anchor replaces the local one in the session requests.
    m_nServerSyncAnchor = int32_t(ack.al_sync_id.value);
    DebugTrace(LocalText("返回同步锚 al_sync_id:%d,addrlist_ind%d"), m_nServerSyncAnchor,
               int(ack.addrlist_ind.list_d));
    OpenSession();
}

void CobjtAddressBook::OpenSession()
{
    // Kept in a member because every session request and upload reuses this callref.
    m_nCallRef = GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID);
    CObjAddressBookDB* book = Book();
    // Its value goes out as the record count; without a book that count is 0.
    const int waiting = book ? book->FirstPeopleWaitingForUpload() : 0;
    LINE_MSG_Addr_Init_Session request;
    SetRequestHead(m_nCallRef, request);
    Vexo_Line_Set_Addrlist_Ind(uint8_t(m_nOpCode), uint8_t(m_nListB), uint8_t(m_nSyncType),
                               uint8_t(m_nAddrlistType), &request.addrlist_ind);
    Vexo_Line_Set_Al_Sync_Id(uint32_t(m_nServerSyncAnchor), &request.al_sync_id);
    Vexo_Line_Set_Record_Count(uint32_t(waiting), &request.record_count);
    SendRequest(Host(), request);
    DebugTrace(LocalText("请求初始会话,callref:%d"), m_nCallRef);
}

void CobjtAddressBook::OnSession(const uint8_t* message, int length)
{
    LINE_MSG_Addr_Init_Session_Ack ack;
    if (Vexo_Line_Unpack_Msg(message, length, &ack) != 1)
        return;
    if (ack.result.result_code != LINE_RESULT_OK)
    {
        Refused(ack.result.result_code);
        return;
    }
    DebugTrace(LocalText("初始会话成功:%d"), int(ack.result.result_code));
    // Sync types above 2 only open the session: nothing goes up and the session is not closed from
    // here, so only server records are taken in.
    if (m_nSyncType <= 2)
        UploadNext();
}

void CobjtAddressBook::UploadNext()
{
    CObjAddressBookDB* book = Book();
    for (;;)
    {
        std::string xml;
        // Gives the XML and id of the next contact past the cursor, or 0 when none is left or
        // there is no book; 0 closes the session.
        const int peopleId = book ? ExportContactsXml(*book, xml, m_nLastOfferedPeopleId) : 0;
        if (peopleId == 0)
        {
            m_nUploadingPeopleId = 0;
            CloseSession();
            return;
        }
        // The cursor moves past the contact even when it is skipped below, so an oversized record
        // is not retried in this session and the loop cannot spin on it.
        m_nLastOfferedPeopleId = peopleId;
        // The record goes whole or not at all: a cut record is malformed XML.
        const std::vector<uint8_t> frame = UploadFrame(peopleId, xml);
        if (frame.empty())
        {
            WriteLog(2, "Contact %d not uploaded: its record of %d bytes does not fit in a frame",
                     peopleId, int(xml.size()));
            continue;
        }
        // Only one contact is in flight; the next goes only after this one's answer.
        m_nUploadingPeopleId = peopleId;
        SendFrame(Host(), frame);
        DebugTrace(LocalText("请求上传记录LUID%d"), peopleId);
        return;
    }
}

std::vector<uint8_t> CobjtAddressBook::UploadFrame(int peopleId, const std::string& xml) const
{
    LINE_MSG_Addr_Up_Record request;
    SetRequestHead(m_nCallRef, request);
    // Fixed indicator values and a zero anchor, independent of the task's fields; the LUID keeps
    // only the low 16 bits, so contact 70000 goes up as 4464.
    Vexo_Line_Set_Addrlist_Ind(0, 1, 0, 1, &request.addrlist_ind);
    Vexo_Line_Set_LUID(uint16_t(peopleId), &request.LUID);
    Vexo_Line_Set_Sync_Anchor(0, &request.sync_anchor);
    // An empty XML leaves the record element absent.
    SetText(Vexo_Line_Set_Record_Data, xml, &request.record_data);
    return PackRequestFrame(request);
}

void CobjtAddressBook::OnUploaded(const uint8_t* message, int length)
{
    LINE_MSG_Addr_Up_Record_Ack ack;
    if (Vexo_Line_Unpack_Msg(message, length, &ack) != 1)
        return;
    if (ack.result.result_code != LINE_RESULT_OK)
    {
        Refused(ack.result.result_code);
        return;
    }
    // The answer names the contact by the 16 bits that went up; the one in
    // flight is marked, and only when the answer is about it.
    const int peopleId = m_nUploadingPeopleId;
    // Compared in 16 bits on both sides: contact 70000 matches an answer carrying 4464. An answer
    // with nothing in flight, or for another contact, ends the whole session.
    if (peopleId == 0 || ack.LUID.value != uint16_t(peopleId))
    {
        WriteLog(2, "Contact upload answer for LUID %d does not match contact %d",
                 int(ack.LUID.value), peopleId);
        EndTask();
        return;
    }
    // Cleared before marking, so a repeated answer for the same contact no longer matches.
    m_nUploadingPeopleId = 0;
    if (CObjAddressBookDB* book = Book())
        book->MarkPeopleUploaded(peopleId);
    DebugTrace(LocalText("上传记录成功LUID%d"), peopleId);
    // The next contact goes up only now, which keeps uploads one at a time.
    UploadNext();
}

void CobjtAddressBook::OnServerRecord(const uint8_t* message, int length)
{
    LINE_MSG_Addr_Down_Record record;
    // A record that does not unpack is dropped silently; the session goes on.
    if (Vexo_Line_Unpack_Msg(message, length, &record) != 1)
        return;
    const std::string& text = record.record_data.data;
    // What the server sends is stored through bound values only.
    if (CObjAddressBookDB* book = Book())
        book->ImportContactXml(text);
    DebugTrace(LocalText("服务端传送信息:%s"), text.c_str());
}

void CobjtAddressBook::CloseSession()
{
    LINE_MSG_Addr_Close_Session request;
    SetRequestHead(m_nCallRef, request);
    // The list-B value is fixed at 1 here, and the anchor sent is the server's.
    Vexo_Line_Set_Addrlist_Ind(uint8_t(m_nOpCode), 1, uint8_t(m_nSyncType),
                               uint8_t(m_nAddrlistType), &request.addrlist_ind);
    Vexo_Line_Set_Sync_Anchor(uint32_t(m_nServerSyncAnchor), &request.sync_anchor);
    SendRequest(Host(), request);
    DebugTrace("%s", LocalText("请求关闭会话"));
}

// Every refused step ends the task with the result code logged.
void CobjtAddressBook::Refused(int result)
{
    WriteLog(2, "SwapSyncAnchorsAck Error:%d", result);
    EndTask();
}
