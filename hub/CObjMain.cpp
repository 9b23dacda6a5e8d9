#include "CObjMain.h"

#include "AppDir.h"
#include "CFeedbackQueue.h"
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
#include "Clock.h"
#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "Constants.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "IModemReceiver.h"
#include "InterimAnswerLimit.h"
#include "LineCodec.h"
#include "LineFrame.h"
#include "LineTypes.h"
#include "LocalText.h"
#include "PasswordDigest.h"
#include "StoreRescue.h"
#include "StreamSanity.h"
#include "WorkerThread.h"
#include "WriteLog.h"
#include "XEvents.h"
#include "XQTcpSocket.h"
#include "XSimpleLog.h"

#include <QDir>

CObjMain* CObjMain::s_pInstance = nullptr;

namespace
{
// Of the messages the server starts itself, only this group's go to a task.
constexpr int kGroupServerStarted = LINE_PRO_ADDR;
} // namespace

CObjMain** CObjMain::Instance()
{
    if (s_pInstance == nullptr)
        new CObjMain(); // stores itself before it builds anything
    return &s_pInstance;
}

void CObjMain::Release()
{
    delete s_pInstance;
}

CObjMain* GetObjMain()
{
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
    m_pFeedback = std::make_unique<CFeedbackQueue>(GetDataDir() + FILE_FEEDBACK);
    MakeProgramFolders();
    m_pMsgPool = std::make_unique<CObjMsgPool>(
        [this](int type, CMsgPoolType* message) { OnPoolMessage(type, message); },
        [this](const CMsgPoolType& message) { return CanHandleNow(message); });
    m_pSubject = std::make_unique<CObjSubject>();
    m_pSubject->Attach(this);
    m_pLog = std::make_unique<XSimpleLog>(GetDataDir() + FILE_RUN_LOG);
    SetLogHost(this);
    // An id stays unused while a call reference of an ended task names it, so
    // a late answer to that task cannot reach the next one.
    m_pTaskPool = std::make_unique<CobjTaskPool>(
        m_pSubject.get(), this, [this] { return IsSocketIdle(); },
        [this](uint16_t uid) { return m_pCallRef && m_pCallRef->IsUIDHeld(uid); });
    m_pSanity = std::make_unique<StreamSanity>();
    m_pInterimAnswers = std::make_unique<InterimAnswerLimit>();
    m_pSocket = std::make_unique<XQTcpSocket>(
        m_pSubject.get(), [this](const uint8_t* frame, int length) { OnRecvFrame(frame, length); });
    m_pCurrentUser = std::make_unique<CObjCurrentUser>();
    SetUserHost(this);
    m_pCallRef = std::make_unique<CobjCallRef>(m_pSubject.get());
    // References freed by ageing or a reconnect may be what the head task
    // waits for.
    m_pCallRef->SetOnEnoughFree([this] { RunNextTask(); });
    CObjConfig::Instance();
    StartModemReceiver();
}

// The one order of release. Each step names what the later ones still
// serve; nothing is left to the members' own destruction order.
CObjMain::~CObjMain()
{
    m_pSubject->Detach(this);
    // 1. The receiver's thread must leave no further message.
    if (GetModemReceiverAccess().freeInstance)
        GetModemReceiverAccess().freeInstance();
    // 2. Tasks: their destructors may still post events, log and write the
    //    stores.
    m_pTaskPool.reset();
    m_keptTasks.clear();
    // 3. Messages not handled yet, then the connection.
    m_pMsgPool.reset();
    m_pSocket.reset();
    // 4. The user, then the settings (saved as they go), then the call
    //    references.
    SetUserHost(nullptr);
    m_pCurrentUser.reset();
    CObjConfig::Release();
    m_pCallRef.reset();
    // 5. The log: waits for a line being written on the modem thread; no
    //    report is queued after it.
    SetLogHost(nullptr);
    m_pLog.reset();
    m_pFeedback.reset();
    // 6. The user's stores: address book, then fax boxes. Damage met from
    //    here on is no longer told.
    if (m_pFaxInfoDBOwner)
        m_pFaxInfoDBOwner->SetDamageListener(nullptr);
    m_pAddressBookDB.reset();
    m_pStoreCheck.reset(); // waits for a check under way (a second on a large store)
    m_pFaxInfoDB.store(nullptr);
    m_pFaxInfoDBOwner.reset();
    // 7. The subject, last: every observer above has detached from it.
    m_pSubject.reset();
    s_pInstance = nullptr;
}

void CObjMain::MakeProgramFolders()
{
    // Each folder only after the one before it could be made.
    const std::string dataDir = GetDataDir();
    MakeDirPath(dataDir + DIR_CONFIG) && MakeDirPath(dataDir + DIR_UPDATE) &&
        MakeDirPath(dataDir + DIR_DATA);
    NarrowUserFolders(dataDir + "users/");
}

// Folders and files that earlier versions left readable by every local user
// become the owner's alone, once: a user folder narrowed whole is not walked
// again at each start (it may hold a hundred thousand fax images).
void CObjMain::NarrowUserFolders(const std::string& usersDir)
{
    const QDir users(GbkCodec::PathFromGbk(usersDir));
    for (const QString& name : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        MakePrivateOnce(GbkCodec::PathToGbk(users.filePath(name)) + "/");
}

void CObjMain::StartModemReceiver()
{
    if (CObjConfig::GetInt(CONFIG_RECV_MODEM_FAX, 0) == 0)
        return;
    const ModemReceiverAccess& access = GetModemReceiverAccess();
    IModemReceiver* receiver = access.instance ? access.instance(*this) : nullptr;
    if (receiver == nullptr)
        return;
    StuModemParam param;
    param.strPort = CObjConfig::GetString(CONFIG_USB_COM, std::string());
    param.strFaxFile = GetDataDir() + "Modem.tiff";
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
        if (static_cast<XLoginEvent*>(event)->m_nState == 4 && m_pCurrentUser)
            OpenUserDB();
        break;
    case XEVENT_SEND_SOCKET:
    case XEVENT_TASK_END:
        RunNextTask();
        break;
    case XEVENT_CONNECT_SOCKET:
    case XEVENT_CLOSE_SOCKET:
        // Nothing asked on the old connection is answered on a new one.
        m_pSanity->Reset();
        m_pInterimAnswers->Clear();
        break;
    default:
        break;
    }
}

bool CObjMain::AddTask(CInterfaceTask* task)
{
    if (!m_pTaskPool->AddTask(task))
        return false;
    RunNextTask();
    return true;
}

void CObjMain::RunNextTask()
{
    if (!m_pTaskPool || !m_pCallRef)
        return; // shutting down
    CInterfaceTask* task = m_pTaskPool->GetNextTask();
    if (task == nullptr || !IsSocketIdle() || !m_pCallRef->HasEnoughFree())
        return;
    task->Run(TASK_CALL_START, nullptr, 0);
}

void CObjMain::OnRecvFrame(const uint8_t* frame, int length)
{
    LINE_MSG_HEAD head;
    if (frame == nullptr || length < LINE_FRAME_HEAD_SIZE ||
        !Vexo_Line_Get_Head(frame + LINE_FRAME_HEAD_SIZE, length - LINE_FRAME_HEAD_SIZE, &head))
        return;
    const uint8_t* message = frame + LINE_FRAME_HEAD_SIZE;
    const int messageLength = length - LINE_FRAME_HEAD_SIZE;
    if (!Vexo_Line_Check_Msg(message, messageLength))
    {
        // A frame that lies about its elements: what follows cannot be
        // trusted either, as after a frame that cannot be cut.
        m_pSocket->DropConnection("a message whose elements overrun its frame");
        return;
    }
    if (head.rsp_flag != 0)
    {
        // Answers without a reference are the heartbeat's.
        if (head.callref != 0)
            RouteToTask(head, message, messageLength, true);
    }
    else if (head.pro_ind == kGroupServerStarted)
    {
        RouteToTask(head, message, messageLength, false);
    }
}

void CObjMain::RouteToTask(const LINE_MSG_HEAD& head, const uint8_t* message, int length,
                           bool isAnswer)
{
    CInterfaceTask* task = FindTaskByCallRef(head.callref);
    if (task == nullptr)
    {
        if (isAnswer)
            NoteStrayAnswer(int(m_pSanity->IsOverflowed(head) ? StreamSanity::Fault::Overflow
                                                              : StreamSanity::Fault::Unasked),
                            head);
        return;
    }
    if (isAnswer && !m_pSanity->IsOfItsRequest(head))
    {
        NoteStrayAnswer(int(StreamSanity::Fault::WrongKind), head);
        return;
    }
    task->ResetTimer();
    task->Run(TASK_CALL_MESSAGE, const_cast<uint8_t*>(message), length);
    if (isAnswer)
        CountInterimAnswer(head, length);
    // The answer may have made the task let the queue pass.
    RunNextTask();
}

// After the task has handled the answer: a request whose reference it still
// holds is still open, and the answer was an interim one.
void CObjMain::CountInterimAnswer(const LINE_MSG_HEAD& head, int length)
{
    CInterfaceTask* task = FindTaskByCallRef(head.callref);
    if (task == nullptr)
    {
        m_pInterimAnswers->Forget(head.callref);
        return;
    }
    if (!m_pInterimAnswers->Accept(head.callref, length, task->GetInterimBudget()))
    {
        m_pInterimAnswers->Forget(head.callref);
        m_pSanity->NoteOverflowed(head.callref);
        task->FailOnAnswerLimit();
    }
}

void CObjMain::NoteStrayAnswer(int fault, const LINE_MSG_HEAD& head)
{
    if (!m_pSanity->Note(StreamSanity::Fault(fault), head))
        return;
    const std::string reason = "the server's answers make no sense (" + m_pSanity->Describe() + ")";
    m_pSocket->DropConnection(reason.c_str());
}

CInterfaceTask* CObjMain::FindTaskByCallRef(int ref)
{
    const int uid = m_pCallRef->GetUID(ref);
    if (uid == 0)
        return nullptr;
    CInterfaceTask* task = m_pTaskPool->GetRunningTask(uint16_t(uid));
    // The reference names the kind of task that asked, too.
    if (task == nullptr || task->GetType() != m_pCallRef->GetTaskType(ref))
        return nullptr;
    return task;
}

bool CObjMain::SendData(const uint8_t* frames, int length)
{
    if (!m_pSocket->SendData(frames, length))
        return false;
    for (const int frame : WholeFrameLengths(frames, length))
    {
        LINE_MSG_HEAD head;
        if (Vexo_Line_Get_Head(frames + LINE_FRAME_HEAD_SIZE, frame - LINE_FRAME_HEAD_SIZE,
                               &head) &&
            head.rsp_flag == 0 && head.callref != 0)
        {
            m_pSanity->NoteRequest(head);
            m_pInterimAnswers->Start(head.callref);
        }
        frames += frame;
    }
    return true;
}

int64_t CObjMain::SocketRoom() const
{
    return m_pSocket ? m_pSocket->Room() : 0;
}

bool CObjMain::IsSocketIdle() const
{
    return m_pSocket && m_pSocket->IsIdle();
}

bool CObjMain::EndTask(CInterfaceTask* task)
{
    return m_pTaskPool && m_pTaskPool->EndTask(task);
}

bool CObjMain::EndTasksByType(int type)
{
    return m_pTaskPool && m_pTaskPool->EndTasksByType(type);
}

void CObjMain::ClearTasksKeepingSends()
{
    for (std::unique_ptr<CInterfaceTask>& copy : m_pTaskPool->CloneTasksForRetry())
        m_keptTasks.push_back(std::move(copy));
    m_pTaskPool->ClearTasks();
    // The old connection is gone with every answer still owed on it.
    m_pCallRef->FreeAll();
}

int CObjMain::RequeueKeptTasks()
{
    std::vector<std::unique_ptr<CInterfaceTask>> kept;
    kept.swap(m_keptTasks);
    int queued = 0;
    for (std::unique_ptr<CInterfaceTask>& task : kept)
        queued += AddTask(task.release()) ? 1 : 0;
    return queued;
}

// ---- requests started through the hub

void CObjMain::Login(const std::string& account, const std::string& password)
{
    // Typed now: digested whatever its length, even 32 characters.
    LoginWithDigest(account, HashPassword(password));
}

void CObjMain::LoginWithDigest(const std::string& account, const std::string& digest)
{
    if (m_pTaskPool->GetTypeCount(TASK_LOGIN) > 0 || !m_taskMakers.login)
        return;
    AddTask(m_taskMakers.login(account, digest, CLIENT_VERSION_TEXT));
}

void CObjMain::ModifyPass(const std::string& oldPass, const std::string& newPass)
{
    if (oldPass.empty() || newPass.empty() || !m_taskMakers.modifyPass)
        return;
    AddTask(m_taskMakers.modifyPass(oldPass, newPass));
}

bool CObjMain::AddDownloadFaxTask(int32_t faxId, int32_t boxKind)
{
    // A fax under an id the server never gave has no image there: the
    // server would answer with another fax's, or none.
    if (CObjFaxInfoDB::IsLocalId(boxKind, uint32_t(faxId)))
        return false;
    if (m_taskMakers.downloadFax)
        AddTask(m_taskMakers.downloadFax(faxId, boxKind));
    return true;
}

void CObjMain::ShowTip(const std::string& text, char level)
{
    XShowTipEvent tip(level, text);
    Notify(&tip);
}

CObjConfig* CObjMain::GetConfig()
{
    return CObjConfig::Instance();
}

std::string CObjMain::HashPassword(const std::string& password)
{
    return ::HashPassword(password.c_str());
}

// ---- user stores

void CObjMain::OpenUserDB()
{
    if (m_bUserDBOpen || m_pCurrentUser == nullptr)
        return;
    const std::string userDir = m_pCurrentUser->GetUserDir();
    if (userDir.empty())
        return;
    const std::string faxPath = userDir + DIR_DATA + FILE_FAX_INFO_DB;
    const std::string bookPath = userDir + DIR_DATA + FILE_ADDRESS_BOOK_DB;
    // Asked before anything is opened or narrowed: a file the user made
    // read-only stays so (narrowing would give the owner back its right to
    // write), and a fax store that cannot be written is only read, so that
    // nothing pretends to be stored.
    const std::vector<std::string> unwritable = UnwritablePlaces(userDir);
    const bool faxStoreWritable = IsPlaceWritable(userDir + DIR_DATA) && IsPlaceWritable(faxPath);
    // Damage a statement meets is told on this thread, later: it may be met
    // on the modem thread, or inside a transaction.
    m_pStoreCheck =
        std::make_unique<WorkerThread>(QStringLiteral("store check"), WorkerThread::Priority::Idle);
    m_pFaxInfoDBOwner = std::make_unique<CObjFaxInfoDB>(
        userDir,
        faxStoreWritable ? CObjFaxInfoDB::Access::ReadWrite : CObjFaxInfoDB::Access::ReadOnly);
    m_pFaxInfoDBOwner->SetDamageListener([this, faxPath] { TellDamageMetLater(faxPath); });
    m_pFaxInfoDB.store(m_pFaxInfoDBOwner.get());
    m_pAddressBookDB = std::make_unique<CObjAddressBookDB>(bookPath);
    m_pAddressBookDB->SetDamageListener([this, bookPath] { TellDamageMetLater(bookPath); });
    m_bUserDBOpen = true;
    if (unwritable.empty())
        MakePrivate(userDir + DIR_DATA); // the stores may have been created just now
    ReportStoreOpening(m_pFaxInfoDBOwner->GetDamage(), IsFaxStoreOpen(),
                       m_pFaxInfoDBOwner->DamageMet());
    ReportStoreOpening(m_pAddressBookDB->GetDamage(), m_pAddressBookDB->IsOpen(),
                       m_pAddressBookDB->DamageMet());
    if (!unwritable.empty())
        ReportUnwritable(unwritable);
    else if (IsFaxStoreOpen())
        MigrateSyncAnchors();
    if (!unwritable.empty())
        return;
    std::vector<std::string> toCheck;
    if (IsFaxStoreOpen() && !m_pFaxInfoDBOwner->GetDamage().found)
        toCheck.push_back(faxPath);
    if (m_pAddressBookDB->IsOpen() && !m_pAddressBookDB->GetDamage().found)
        toCheck.push_back(bookPath);
    CheckStoresInBackground(toCheck);
}

namespace
{
// "传真数据文件" or "地址簿数据文件", as the user knows the store at path.
std::string StoreName(const std::string& path)
{
    return IsAddressBookPath(path) ? LocalText("地址簿数据文件") : LocalText("传真数据文件");
}
} // namespace

// The whole check of every page does not sit on the opening: it reads the
// whole file, so it runs on a worker with connections of its own. It finds
// what no opening looks for (damage after a clean end, an index that lost
// rows); what it finds is mended at the next opening, when nothing holds
// the store.
void CObjMain::CheckStoresInBackground(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
    {
        auto sound = std::make_shared<bool>(true);
        m_pStoreCheck->Run([path, sound] { *sound = StoreRescue::FullCheckIsSound(path); },
                           [this, path, sound]
                           {
                               if (!*sound)
                                   ReportDamageInUse(path, StoreRescue::MarkForRescue(path));
                           });
    }
}

void CObjMain::TellDamageMetLater(const std::string& path)
{
    // The worker's object lives on this thread; its end drops what waits.
    QMetaObject::invokeMethod(
        m_pStoreCheck.get(),
        [this, path] { ReportDamageInUse(path, StoreRescue::IsMarkedForRescue(path)); },
        Qt::QueuedConnection);
}

// Rows behind a damaged page are missing from every list until the store is
// mended; without a word the user would take the lists for whole. Told once
// a session for each store, however often it is met.
void CObjMain::ReportDamageInUse(const std::string& path, bool markedForRescue)
{
    if (!m_toldDamaged.insert(path).second)
        return;
    const std::string name = StoreName(path);
    const std::string shown = IsAddressBookPath(path) ? LocalText(",部分联系人可能无法显示:")
                                                      : LocalText(",部分传真可能无法显示:");
    if (!markedForRescue)
    {
        WriteLog(2, LocalText("%s已损坏:%s"), name.c_str(), path.c_str());
        ShowTip(name + LocalText("已损坏") + shown + path, 1);
        return;
    }
    WriteLog(2, LocalText("%s已损坏:%s,下次启动时修复"), name.c_str(), path.c_str());
    ShowTip(name + LocalText("已损坏") + shown + path +
                LocalText("\n\n下次启动时将原样保存损坏的文件,并用能读出的记录建立新的数据文件。") +
                (IsAddressBookPath(path) ? std::string()
                                         : LocalText("服务器上的传真列表将重新全部获取。")),
            1);
}

std::vector<std::string> CObjMain::UnwritablePlaces(const std::string& userDir)
{
    const std::string data = userDir + DIR_DATA;
    const std::string places[] = {data,
                                  data + FILE_FAX_INFO_DB,
                                  data + FILE_ADDRESS_BOOK_DB,
                                  userDir + "files/",
                                  userDir + DIR_MODEM_FILE,
                                  userDir + DIR_SEND_FILE,
                                  userDir + DIR_MARKET_FILE,
                                  userDir + DIR_CREATE_FILE};
    std::vector<std::string> unwritable;
    for (const std::string& place : places)
        if (!IsPlaceWritable(place))
            unwritable.push_back(place);
    return unwritable;
}

// A store or folder that cannot be written loses every new fax without a
// word. The sync anchors stay where they are (the sync keeps them while its
// rows are refused), so nothing is skipped once the files can be written.
// The message says what is lost: the address book alone keeps no faxes.
void CObjMain::ReportUnwritable(const std::vector<std::string>& places)
{
    std::string list;
    bool faxesLost = false;
    bool contactsLost = false;
    for (const std::string& place : places)
    {
        WriteLog(2, LocalText("无法写入:%s"), place.c_str());
        list += place + "\n";
        const bool isBook = IsAddressBookPath(place);
        const bool isDataFolder =
            place.size() >= DIR_DATA.size() &&
            place.compare(place.size() - DIR_DATA.size(), DIR_DATA.size(), DIR_DATA) == 0;
        contactsLost = contactsLost || isBook || isDataFolder;
        faxesLost = faxesLost || !isBook;
    }
    std::string consequences;
    if (faxesLost)
        consequences += LocalText("\n新收到的传真将不会被保存,直到它们可以写入为止。");
    if (contactsLost)
        consequences += LocalText("\n地址簿的修改将不会被保存,直到它可以写入为止。");
    ShowTip(LocalText("以下文件或文件夹无法写入:\n") + list + consequences, 1);
}

// Each box's sync position lives in the fax-box store, written with the
// rows it covers. A store without a record of its own comes from an older
// client, which kept the position in user.xml: read once, it stands when
// the store has rows (they came with it) and is dropped for an empty store
// (made anew: a position past rows it lacks would skip them). From then on
// user.xml's position is not read again.
void CObjMain::MigrateSyncAnchors()
{
    CObjFaxInfoDB* store = GetFaxInfoDB();
    const bool hasRows = store->HasServerFaxes();
    for (int kind = POOL_RECV; kind <= POOL_MARKET; ++kind)
    {
        uint32_t recorded = 0;
        if (store->GetSyncAnchor(kind, &recorded))
            continue;
        const uint32_t saved = hasRows ? uint32_t(GetConfig()->GetSyncAnchor(kind)) : 0;
        if (!store->SetSyncAnchor(kind, saved))
            WriteLog(2, "The sync position of box %d could not be recorded", kind);
        else if (saved != 0)
            WriteLog(1, "Box %d: the sync position %u of the settings moved into the fax store",
                     kind, saved);
    }
}

void CObjMain::ReportStoreOpening(const StoreDamage& damage, bool open, bool damageMet)
{
    if (damage.found)
        ReportDamagedStore(damage);
    else if (!open)
        ReportUnopenedStore(damage.path);
    else if (damageMet)
        ReportDamageInUse(damage.path, StoreRescue::IsMarkedForRescue(damage.path));
}

// A store that does not open for a reason not its own (no rights) is left as
// it is and every operation on it fails; without a word the user would only
// see empty boxes or an empty address book.
void CObjMain::ReportUnopenedStore(const std::string& path)
{
    WriteLog(2, LocalText("无法打开数据文件:%s"), path.c_str());
    ShowTip(LocalText("无法打开数据文件:") + path +
                LocalText("\n\n文件可能没有读写权限,它保持原样,没有被改动。"),
            1);
}

// A damaged store found at opening: which file, where the damaged copy is
// kept and how many rows the new store holds; or, for a file that cannot be
// written, that it was left as it is.
void CObjMain::ReportDamagedStore(const StoreDamage& damage)
{
    m_toldDamaged.insert(damage.path);
    const std::string name = StoreName(damage.path);
    const bool book = IsAddressBookPath(damage.path);
    if (damage.setAside.empty())
    {
        WriteLog(2, LocalText("%s已损坏:%s,它无法写入,保持原样"), name.c_str(),
                 damage.path.c_str());
        ShowTip(name + LocalText("已损坏:") + damage.path +
                    LocalText("\n\n它无法写入,因此保持原样,没有被改动") +
                    (book ? LocalText(";能读出的联系人照常显示,部分联系人可能无法显示。")
                          : LocalText(";能读出的传真照常显示,部分传真可能无法显示。")),
                1);
        return;
    }
    WriteLog(2, LocalText("%s已损坏:%s,已另存为 %s,保留 %d 条记录,%d 条无法读出"), name.c_str(),
             damage.path.c_str(), damage.setAside.c_str(), damage.rowsKept, damage.rowsLost);
    ShowTip(name + LocalText("已损坏:") + damage.path + LocalText("\n\n损坏的文件已原样保存为 ") +
                damage.setAside + LocalText("。能读出的 ") + std::to_string(damage.rowsKept) +
                (book ? LocalText(" 条记录(联系人和分组)已放入新的地址簿;无法读出的联系人已丢失。")
                      : LocalText(" 条记录已放入新的数据文件,服务器上的传真列表将重新全部获取;"
                                  "只保存在本机的传真中无法读出的部分已丢失。")),
            1);
}

void CObjMain::ImportOldContacts()
{
    if (m_pAddressBookDB != nullptr)
        CObjOldContactsImport::ImportOldContacts(*m_pAddressBookDB, GetUserDir());
}

int CObjMain::ImportOldLocalFaxes()
{
    CObjFaxInfoDB* store = GetFaxInfoDB();
    if (store == nullptr)
        return 0;
    return CObjOldFaxImport::ImportOldLocalFaxes(*store, GetUserDir());
}

std::string CObjMain::GetUserDir()
{
    const std::string dir = m_pCurrentUser ? m_pCurrentUser->GetUserDir() : std::string();
    if (dir.empty())
        WriteLog(2, "%s", LocalText("用户目录为空"));
    return dir;
}

uint32_t CObjMain::NewRecvSeq()
{
    const std::string userDir = m_pCurrentUser ? m_pCurrentUser->GetUserDir() : std::string();
    uint32_t seq = 0;
    const CObjRecvSeq::Result result = CObjRecvSeq::NewRecvSeq(GetFaxInfoDB(), userDir, &seq);
    if (result != CObjRecvSeq::RECV_SEQ_OK)
        WriteLog(1, "No number for a fax received by the modem (result %d)", int(result));
    return seq;
}

// ---- worker-thread messages

bool CObjMain::CanHandleNow(const CMsgPoolType& message) const
{
    // A fax from the modem waits in the pool until the user's fax-box
    // store is open (a store whose file failed to open takes nothing);
    // nothing else waits.
    return message.GetType() != MSG_POOL_MODEM_FAX || IsFaxStoreOpen();
}

bool CObjMain::IsFaxStoreOpen() const
{
    const CObjFaxInfoDB* store = GetFaxInfoDB();
    return store != nullptr && store->IsOpen();
}

void CObjMain::OnPoolMessage(int type, CMsgPoolType* message)
{
    switch (type)
    {
    case MSG_POOL_MODEM_FAX:
    {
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
    {
        // Not stored: not uploaded either; its image stays in the inbox folder.
        WriteLog(2, "Modem fax %u not stored; its file stays at %s", fax.fax_seq_id,
                 store->GetFaxFilePath(fax.fax_seq_id, POOL_RECV).c_str());
        return;
    }
    DebugTrace("%s", LocalText("新建上传MODEM传真任务"));
    if (m_taskMakers.uploadModemFax)
        AddTask(m_taskMakers.uploadModemFax(fax.fax_seq_id));
}

// ---- feedback queue

void CObjMain::AddFeedback(const std::string& text)
{
    const std::string account = m_pCurrentUser ? m_pCurrentUser->GetAccount() : std::string();
    SaveFeedback(CFeedbackQueue::MakeReportLine(uint32_t(Clock::Now()), account, text));
}

void CObjMain::SaveFeedback(const std::string& line)
{
    if (m_pFeedback)
        m_pFeedback->Save(line);
}

int CObjMain::GetFirstFeedback(std::string& cont)
{
    return m_pFeedback ? m_pFeedback->GetFirst(cont) : 0;
}

void CObjMain::DeleteFeedback(int id)
{
    if (m_pFeedback)
        m_pFeedback->Delete(id);
}
