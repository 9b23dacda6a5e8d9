/*
 * Builds and owns the client's central hub, which reaches every other part through one
 * process-wide instance. It installs itself as the log, user and task host and observes its own
 * event subject. Tasks enter through AddTask, and a task starts only when the socket is idle and
 * enough call references are free. Incoming frames go to the running task found by call reference.
 * Worker-thread messages arrive through the message pool's callbacks. Feedback reports are kept in
 * an XML queue file under the shared log mutex.
 */
#include "CObjMain.h"

#include "AppDir.h"
#include "CInterfaceTask.h"
#include "CMsgConvertDoc.h"
#include "CMsgModemFax.h"
#include "CMsgModemMessage.h"
#include "CObjAddressBookDB.h"
#include "CObjConfig.h"
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "CObjMsgPool.h"
#include "CObjOldContactsImport.h"
#include "CObjOldFaxImport.h"
#include "CObjRecvSeq.h"
#include "CObjSubject.h"
#include "CXmlDoc.h"
#include "CXmlSettingsFile.h"
#include "Clock.h"
#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "Constants.h"
#include "FileUtil.h"
#include "IModemReceiver.h"
#include "LineFrame.h"
#include "LineTypes.h"
#include "LocalText.h"
#include "PasswordDigest.h"
#include "StrUtil.h"
#include "WriteLog.h"
#include "XEvents.h"
#include "XQTcpSocket.h"
#include "XSimpleLog.h"

#include <cstdlib>
#include <mutex>

CObjMain* CObjMain::s_pInstance = nullptr;

namespace
{
// The client's brand and version as every feedback report names them.
const char* const kFeedbackBrand = "Marovia";
// Of the messages the server starts itself, only this group's go to a task.
constexpr int kGroupServerStarted = LINE_PRO_ADDR;
} // namespace

CObjMain** CObjMain::Instance()
{
    if (s_pInstance == nullptr)
        new CObjMain(); // stores itself before it builds anything
    // The address of the slot is returned, so a caller holding it sees null once the hub is
    // destroyed.
    return &s_pInstance;
}

void CObjMain::Release()
{
    // The destructor clears s_pInstance, so a later Instance call builds a new hub.
    delete s_pInstance;
}

CObjMain* GetObjMain()
{
    // Builds the hub on its first call.
    return *CObjMain::Instance();
}

CObjFaxInfoDB* GetFaxInfoDB()
{
    return GetObjMain()->GetFaxInfoDB();
}

CObjMain::CObjMain()
{
    // Stored first, so what is built below already reaches the hub.
    s_pInstance = this;
    MakeProgramFolders();
    // The pool hands each message to OnPoolMessage and asks CanHandleNow whether it may be handled
    // yet.
    m_pMsgPool =
        new CObjMsgPool([this](int type, CMsgPoolType* message) { OnPoolMessage(type, message); },
                        [this](const CMsgPoolType& message) { return CanHandleNow(message); });
    m_pSubject = new CObjSubject();
    // The hub observes its own subject, so login, send-done and task-end events reach
    // UpdateObserver.
    m_pSubject->Attach(this);
    m_pLog = new XSimpleLog(GetAppDir() + FILE_RUN_LOG);
    // Installed once the log exists; from here on, WriteLog calls from any thread reach this hub.
    SetLogHost(this);
    // IsSocketIdle checks m_pSocket for null, so the pool may ask it before the socket below is
    // built.
    m_pTaskPool = new CobjTaskPool(m_pSubject, [this] { return IsSocketIdle(); });
    // Each frame the socket receives is passed to OnRecvFrame.
    m_pSocket = new XQTcpSocket(m_pSubject, [this](const uint8_t* frame, int length)
                                { OnRecvFrame(frame, length); });
    m_pCurrentUser = new CObjCurrentUser();
    SetUserHost(this);
    m_pCallRef = new CobjCallRef(m_pSubject);
    SetTaskHost(this);
    // Created before StartModemReceiver, which reads its settings.
    CObjConfig::Instance();
    StartModemReceiver();
}

CObjMain::~CObjMain()
{
    // Detached first, so events posted while the parts below are torn down no longer reach
    // UpdateObserver and RunNextTask.
    m_pSubject->Detach(this);
    // The receiver's thread must leave no further message.
    if (GetModemReceiverAccess().freeInstance)
        GetModemReceiverAccess().freeInstance();
    // Task destructors may still post events and write the stores.
    delete m_pTaskPool;
    m_pTaskPool = nullptr;
    // Cleared once the pool is gone; EndTask also checks m_pTaskPool for null in the meantime.
    SetTaskHost(nullptr);
    delete m_pMsgPool;
    m_pMsgPool = nullptr;
    delete m_pSocket;
    m_pSocket = nullptr;
    SetUserHost(nullptr);
    delete m_pCurrentUser;
    m_pCurrentUser = nullptr;
    CObjConfig::Release();
    delete m_pCallRef;
    m_pCallRef = nullptr;
    // Waits for a line being written on the modem thread.
    SetLogHost(nullptr);
    delete m_pLog;
    m_pLog = nullptr;
    delete m_pAddressBookDB;
    m_pAddressBookDB = nullptr;
    // exchange sets the pointer to null before the store is freed, so readers of the atomic see
    // null, not a freed store.
    delete m_pFaxInfoDB.exchange(nullptr);
    delete m_pSubject;
    m_pSubject = nullptr;
    // Cleared last, so a later Instance call builds a new hub.
    s_pInstance = nullptr;
}

void CObjMain::MakeProgramFolders()
{
    // Each folder only after the one before it could be made.
    const std::string appDir = GetAppDir();
    MakeDirPath(appDir + DIR_CONFIG) && MakeDirPath(appDir + DIR_UPDATE) &&
        MakeDirPath(appDir + DIR_DATA);
}

void CObjMain::StartModemReceiver()
{
    // Off unless the config turns modem receiving on; 0 is also the default when the key is
    // missing.
    if (CObjConfig::GetInt(CONFIG_RECV_MODEM_FAX, 0) == 0)
        return;
    const ModemReceiverAccess& access = GetModemReceiverAccess();
    // Either the access function or the instance it returns may be absent; in both cases no
    // receiver starts.
    IModemReceiver* receiver = access.instance ? access.instance() : nullptr;
    if (receiver == nullptr)
        return;
    StuModemParam param;
    param.strPort = CObjConfig::GetString(CONFIG_USB_COM, std::string());
    param.strFaxFile = GetAppDir() + "Modem.tiff";
    receiver->Start(param);
    receiver->SetRingNumber(CObjConfig::GetInt(CONFIG_RING_NUMBER, 0));
    receiver->SetAutoAnswer(CObjConfig::GetInt(CONFIG_IS_AUTO_RECV, 0) != 0);
}

// ---- events and tasks

void CObjMain::Notify(CXEvent* event)
{
    m_pSubject->Notify(event);
}

void CObjMain::UpdateObserver(CXEvent* event)
{
    switch (event->GetType())
    {
    case XEVENT_LOGIN:
        // State 4 means the login is complete; OpenUserDB itself opens the stores only once.
        if (static_cast<XLoginEvent*>(event)->m_nState == 4 && m_pCurrentUser)
            OpenUserDB();
        break;
    // A freed connection or an ended task may let the next waiting task start.
    case XEVENT_SEND_SOCKET:
    case XEVENT_TASK_END:
        RunNextTask();
        break;
    default:
        break;
    }
}

bool CObjMain::AddTask(CInterfaceTask* task)
{
    // Only an accepted task leads to an attempt to start the next one.
    if (!m_pTaskPool->AddTask(task))
        return false;
    RunNextTask();
    return true;
}

void CObjMain::RunNextTask()
{
    CInterfaceTask* task = m_pTaskPool->GetNextTask();
    // The task stays queued while the socket is busy or free call references run short; a later
    // send-done or task-end event retries.
    if (task == nullptr || !IsSocketIdle() || !m_pCallRef->HasEnoughFree())
        return;
    task->Run(TASK_CALL_START, nullptr, 0);
}

void CObjMain::OnRecvFrame(const uint8_t* frame, int length)
{
    // Frames too short to hold both the frame head and the message head are dropped.
    if (frame == nullptr || length < LINE_FRAME_HEAD_SIZE + LINE_MSG_HEAD_SIZE)
        return;
    const uint8_t* message = frame + LINE_FRAME_HEAD_SIZE;
    const int proInd = message[0];
    // The call reference is little-endian in bytes 3 and 4 of the message: bytes 0x34 and 0x12
    // give 0x1234.
    const int ref = message[3] | (message[4] << 8);
    // The high bit of byte 5 marks an answer, and the low seven bits give the type: 0x85 is an
    // answer of type 5.
    const bool answer = (message[5] & 0x80) != 0;
    const int msgType = message[5] & 0x7F;
    const int messageLength = length - LINE_FRAME_HEAD_SIZE;
    // Unsolicited messages go to a task only for the server-started group and log no miss; any
    // other unsolicited message is dropped.
    if (answer)
    {
        // Answers without a reference are the heartbeat's.
        if (ref != 0)
            RouteToTask(ref, message, messageLength, true, proInd, msgType);
    }
    else if (proInd == kGroupServerStarted)
    {
        RouteToTask(ref, message, messageLength, false, proInd, msgType);
    }
}

void CObjMain::RouteToTask(int ref, const uint8_t* message, int length, bool logMiss, int proInd,
                           int msgType)
{
    CInterfaceTask* task = FindTaskByCallRef(ref);
    if (task == nullptr)
    {
        if (logMiss)
            WriteLog(2, LocalText("返回数据无任务来执行 callref:%d msg0:%d msg1:%d"), ref, proInd,
                     msgType);
        return;
    }
    task->ResetTimer();
    task->Run(TASK_CALL_MESSAGE, const_cast<uint8_t*>(message), length);
}

CInterfaceTask* CObjMain::FindTaskByCallRef(int ref)
{
    // A reference that no task holds maps to uid 0.
    const int uid = m_pCallRef->GetUID(ref);
    if (uid == 0)
        return nullptr;
    return m_pTaskPool->GetRunningTask(uint16_t(uid));
}

// The third argument is not used; the whole frame goes to the socket.
bool CObjMain::SendData(const uint8_t* frame, int length, int)
{
    return m_pSocket->SendData(frame, length);
}

bool CObjMain::IsSocketIdle() const
{
    // False while no socket exists, during construction and after teardown.
    return m_pSocket && m_pSocket->IsIdle();
}

bool CObjMain::EndTask(CInterfaceTask* task)
{
    // False once the pool is gone, so a task that ends during teardown is not passed on.
    return m_pTaskPool && m_pTaskPool->EndTask(task);
}

// ---- requests started through the hub

void CObjMain::Login(const std::string& account, const std::string& password)
{
    // At most one login task may be in the pool at a time; without a login maker the call does
    // nothing.
    if (m_pTaskPool->GetTypeCount(TASK_LOGIN) > 0 || !m_taskMakers.login)
        return;
    // A 32-character password is a saved digest already.
    const std::string digest =
        password.size() == size_t(kPasswordDigestLength) ? password : HashPassword(password);
    AddTask(m_taskMakers.login(account, digest, CLIENT_VERSION_TEXT));
}

void CObjMain::ModifyPass(const std::string& oldPass, const std::string& newPass)
{
    // Nothing is sent when either password is empty.
    if (oldPass.empty() || newPass.empty() || !m_taskMakers.modifyPass)
        return;
    AddTask(m_taskMakers.modifyPass(oldPass, newPass));
}

bool CObjMain::AddDownloadFaxTask(int32_t faxId, int32_t boxKind)
{
    if (m_taskMakers.downloadFax)
        AddTask(m_taskMakers.downloadFax(faxId, boxKind));
    return true;
}

void CObjMain::ShowTip(const std::string& text, char level)
{
    XShowTipEvent tip(level, text);
    Notify(&tip);
}

std::string CObjMain::HashPassword(const std::string& password)
{
    // The :: qualifier calls the global HashPassword, not this member.
    return ::HashPassword(password.c_str());
}

// ---- user stores

void CObjMain::OpenUserDB()
{
    // Opens the stores once per hub; a later completion event leaves them as they are.
    if (m_bUserDBOpen || m_pCurrentUser == nullptr)
        return;
    const std::string userDir = m_pCurrentUser->GetUserDir();
    // m_bUserDBOpen stays false here, so the next completed login tries again.
    if (userDir.empty())
        return;
    // Published through the atomic, so readers on other threads see the pointer only once the
    // store is fully built.
    m_pFaxInfoDB.store(new CObjFaxInfoDB(userDir));
    m_pAddressBookDB = new CObjAddressBookDB(userDir + DIR_DATA + FILE_ADDRESS_BOOK_DB);
    m_bUserDBOpen = true;
}

void CObjMain::ImportOldContacts()
{
    if (m_pAddressBookDB != nullptr)
        CObjOldContactsImport::ImportOldContacts(*m_pAddressBookDB, GetUserDir());
}

int CObjMain::ImportOldLocalFaxes()
{
    CObjFaxInfoDB* store = GetFaxInfoDB();
    // Before the stores are open, nothing is imported and 0 is returned.
    if (store == nullptr)
        return 0;
    return CObjOldFaxImport::ImportOldLocalFaxes(*store, GetUserDir());
}

std::string CObjMain::GetUserDir()
{
    const std::string dir = m_pCurrentUser ? m_pCurrentUser->GetUserDir() : std::string();
    // Logged at level 2, so an empty user folder also queues a feedback report.
    if (dir.empty())
        WriteLog(2, "%s", LocalText("用户目录为空"));
    return dir;
}

uint32_t CObjMain::NewRecvSeq()
{
    const std::string userDir = m_pCurrentUser ? m_pCurrentUser->GetUserDir() : std::string();
    uint32_t seq = 0;
    // seq stays 0 when numbering fails, and the caller receives that 0.
    const CObjRecvSeq::Result result = CObjRecvSeq::NewRecvSeq(GetFaxInfoDB(), userDir, &seq);
    if (result != CObjRecvSeq::RECV_SEQ_OK)
        WriteLog(1, "No number for a fax received by the modem (result %d)", int(result));
    return seq;
}

// ---- worker-thread messages

bool CObjMain::CanHandleNow(const CMsgPoolType& message) const
{
    // A fax from the modem waits in the pool until the user's fax-box
    // store is open; nothing else waits.
    return message.GetType() != MSG_POOL_MODEM_FAX || GetFaxInfoDB() != nullptr;
}

void CObjMain::OnPoolMessage(int type, CMsgPoolType* message)
{
    switch (type)
    {
    case MSG_POOL_MODEM_FAX:
    {
        // The fax is stored before the event, so observers of the new-fax event can find the
        // record.
        StoreModemFax(message);
        XModemNewfaxEvent newFax;
        Notify(&newFax);
        break;
    }
    case MSG_POOL_MODEM_MESSAGE:
    {
        auto* status = static_cast<CMsgModemMessage*>(message);
        XModemDeviceEvent device(status->m_strText, status->m_bRinging);
        Notify(&device);
        break;
    }
    case MSG_POOL_CONVERT_DOC:
    {
        // A client whose own conversion fails lets the server convert.
        const int result = static_cast<CMsgConvertDoc*>(message)->m_nResult;
        CObjConfig* config = GetConfig();
        // A nonzero result turns server conversion on and 0 turns it off; the config is saved at
        // once, so the choice lasts.
        config->SetInt(CONFIG_ATTA_SERVER_CONVERT, result != 0 ? 1 : 0);
        config->Save();
        break;
    }
    default:
        break;
    }
}

void CObjMain::StoreModemFax(CMsgPoolType* message)
{
    CObjFaxInfoDB* store = GetFaxInfoDB();
    if (message == nullptr || store == nullptr)
        return;
    const FAX_INFO_RECV& fax = static_cast<CMsgModemFax*>(message)->m_stFax;
    if (!store->InsertRecvPool(fax))
        return; // not stored: not uploaded either
    DebugTrace("%s", LocalText("新建上传MODEM传真任务"));
    if (m_taskMakers.uploadModemFax)
        AddTask(m_taskMakers.uploadModemFax(fax.fax_seq_id));
}

// ---- feedback queue

std::string CObjMain::FeedbackPath()
{
    return GetAppDir() + FILE_FEEDBACK;
}

void CObjMain::AddFeedback(const std::string& text)
{
    // Without a current user the account field is empty.
    const std::string account = m_pCurrentUser ? m_pCurrentUser->GetAccount() : std::string();
    std::string line = TimeToString(uint32_t(Clock::Now()), "%y%m%d %H:%M:%S #");
    // A line holds a two-digit year, month, day and time, then '#' with the brand and version, '#'
    // with the account, '#' with the text, and CR LF.
    line += kFeedbackBrand + VER_MAIN + " #" + account + " #" + text + "\r\n";
    SaveFeedback(line);
}

void CObjMain::SaveFeedback(const std::string& line)
{
    if (line.empty())
        return;
    // One read-change-write at a time, whichever thread reports.
    std::lock_guard<std::recursive_mutex> lock(LogFeedbackMutex());
    const std::string path = FeedbackPath();
    CXmlDoc doc;
    // A queue that no longer reads is moved aside, not written over; the
    // line logged about it is itself a report that starts a new queue, so
    // look again before starting one.
    CXmlSettingsFile::LoadResult loaded = CXmlSettingsFile::Load(doc, path, "Root");
    if (loaded == CXmlSettingsFile::LoadResult::Fresh)
        loaded = CXmlSettingsFile::Load(doc, path, "Root");
    // A Blocked queue file is not written, and this report is lost.
    if (loaded == CXmlSettingsFile::LoadResult::Blocked)
        return;
    doc.XmlCreatePath("Root.Feedback");
    doc.AddChildElem("I");
    // The id is the current time in seconds; two reports in the same second share an id, and
    // DeleteFeedback removes the first one with it.
    doc.SetChildAttrib("id", int(Clock::Now()));
    doc.SetChildAttrib("cont", line);
    doc.XmlSaveFile(path);
}

int CObjMain::GetFirstFeedback(std::string& cont)
{
    std::lock_guard<std::recursive_mutex> lock(LogFeedbackMutex());
    CXmlDoc doc;
    // Returns 0 when the file, the path or any entry is missing; cont is then left unchanged.
    if (!doc.XmlLoadFile(FeedbackPath()) || !doc.XmlFindPath("Root.Feedback") ||
        !doc.FindChildElem("I"))
        return 0;
    cont = doc.GetChildAttrib("cont");
    // atoi gives 0 for an id that does not read as a number, the same value as an empty queue.
    return std::atoi(doc.GetChildAttrib("id").c_str());
}

void CObjMain::DeleteFeedback(int id)
{
    std::lock_guard<std::recursive_mutex> lock(LogFeedbackMutex());
    const std::string path = FeedbackPath();
    CXmlDoc doc;
    if (!doc.XmlLoadFile(path) || !doc.XmlFindPath("Root.Feedback"))
        return;
    // Each FindChildElem call moves to the next entry; when no id matches, the loop ends without
    // saving.
    while (doc.FindChildElem("I"))
    {
        if (std::atoi(doc.GetChildAttrib("id").c_str()) == id)
        {
            // Only the first entry with the id is removed, and the file is saved at once.
            doc.RemoveChildElem();
            doc.XmlSaveFile(path);
            return;
        }
    }
}
