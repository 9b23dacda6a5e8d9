#pragma once

#include "CInterfaceObserver.h"
#include "LogHost.h"
#include "TaskHost.h"
#include "UserHost.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CFeedbackQueue;
class CInterfaceTask;
class CMsgPoolType;
class CObjAddressBookDB;
class CObjConfig;
class CObjCurrentUser;
class CObjFaxInfoDB;
class IDocConverter;
struct FAX_INFO_CREATE;
class CObjMsgPool;
class CObjSubject;
class CobjCallRef;
class CobjTaskPool;
class CXEvent;
class InterimAnswerLimit;
class StreamSanity;
class XQTcpSocket;
class WorkerThread;
class XSimpleLog;
struct LINE_MSG_HEAD;
struct StoreDamage;

// The fax client's application core: one object, created at start-up before
// any window and deleted at exit, that owns the event subject, the server
// connection, the current user, the message pool, the task queue, the call
// references, the log and, after login, the user's stores, and is the one
// place through which they are reached (GetObjMain). Server tasks are
// handed it as their host (ITaskHost) by the task queue.
//
// It starts the head task whenever the connection is free or a task ends,
// routes every received frame to its task by call reference, turns the
// worker threads' messages into work on the GUI thread, and keeps the
// feedback queue. GUI thread, but for the calls named as safe elsewhere.
class CObjMain : public CInterfaceObserver, public ILogHost, public IUserHost, public ITaskHost
{
public:
    // The tasks the hub creates itself come from the server-task layer;
    // until that layer registers them, these requests queue nothing.
    struct TaskMakers
    {
        std::function<CInterfaceTask*(const std::string& account, const std::string& digest,
                                      const std::string& version)>
            login;
        std::function<CInterfaceTask*(const std::string& oldPass, const std::string& newPass)>
            modifyPass;
        std::function<CInterfaceTask*(int32_t faxId, int32_t boxKind)> downloadFax;
        // The upload of a fax the modem received, stored under this local id.
        std::function<CInterfaceTask*(uint32_t faxSeqId)> uploadModemFax;
    };

    // The address of the singleton pointer; creates the hub on first use.
    static CObjMain** Instance();
    // Deletes the hub, when there is one.
    static void Release();

    ~CObjMain() override;
    CObjMain(const CObjMain&) = delete;
    CObjMain& operator=(const CObjMain&) = delete;

    CObjSubject* GetSubject() const { return m_pSubject.get(); }
    XQTcpSocket* GetSocket() const { return m_pSocket.get(); }
    CObjCurrentUser* GetCurrentUser() override { return m_pCurrentUser.get(); }
    CObjMsgPool* GetMsgPool() const { return m_pMsgPool.get(); }
    CobjTaskPool* GetTaskPool() const { return m_pTaskPool.get(); }
    CobjCallRef* GetCallRef() const { return m_pCallRef.get(); }
    XSimpleLog* GetLog() override { return m_pLog.get(); }
    CObjAddressBookDB* GetAddressBookDB() const override { return m_pAddressBookDB.get(); }
    // Any thread: the modem thread asks for it too.
    CObjFaxInfoDB* GetFaxInfoDB() const override { return m_pFaxInfoDB.load(); }
    // The settings (CObjConfig::Instance), made with the hub.
    CObjConfig* GetConfig() override;
    // The user's fax-box store is there and its file opened. Any thread.
    bool IsFaxStoreOpen() const;

    // ---- events and tasks
    void Notify(CXEvent* event) override;
    void UpdateObserver(CXEvent* event) override;
    // Queues the task (the hub owns it from here on, also when refused).
    bool AddTask(CInterfaceTask* task);
    // Starts the next task (CobjTaskPool::GetNextTask) when the connection
    // is idle and more than 15 call references are free.
    void RunNextTask();
    // One frame cut from the stream: routed to the task holding its call
    // reference, or dropped. A message whose elements overrun it, or many
    // answers no running task asked for or of the wrong kind (StreamSanity),
    // break the stream: the connection is made anew. Each request is held
    // to its task's budget of interim answers (InterimAnswerLimit).
    void OnRecvFrame(const uint8_t* frame, int length);
    CInterfaceTask* FindTaskByCallRef(int ref);
    // Sends one frame or a run of whole frames (an upload's pieces) in one
    // write; a run that does not cut into whole frames is refused.
    bool SendData(const uint8_t* frames, int length) override;
    bool IsSocketIdle() const override;
    // Bytes a run of frames may take now (XQTcpSocket::Room); 0 when none.
    int64_t SocketRoom() const override;
    bool EndTask(CInterfaceTask* task) override;
    bool EndTasksByType(int type) override;
    // After the connection was lost: empties the task pool (as
    // CobjTaskPool::ClearTasks), but keeps a fresh copy of every queued task
    // that is redone after a reconnect (the user's fax uploads), in queue
    // order, and frees every call reference of the old connection. Kept
    // copies add up over several reconnects until requeued.
    void ClearTasksKeepingSends();
    // Once logged in again: queues the kept copies (AddTask) and forgets
    // them; the number the pool accepted.
    int RequeueKeptTasks();
    int GetKeptTaskCount() const { return int(m_keptTasks.size()); }
    CobjCallRef* GetCallRefPool() override { return m_pCallRef.get(); }

    // ---- requests started through the hub
    void Login(const std::string& account, const std::string& password) override;
    void LoginWithDigest(const std::string& account, const std::string& digest) override;
    void ModifyPass(const std::string& oldPass, const std::string& newPass);
    bool AddDownloadFaxTask(int32_t faxId, int32_t boxKind);
    void ShowTip(const std::string& text, char level) override;
    static std::string HashPassword(const std::string& password);

    // ---- fax images of created faxes (CObjMainAttachments.cpp)
    // convert false: 1 when the image exists. convert true: converts the
    // stored fax's attachments into its image and records pages and size;
    // non-zero on success.
    int ConvertFaxAttachments(int faxId, bool convert);
    // Converts attachments into image with converter (null: none could be
    // made); false with the reason (GBK) when no image with pages came of
    // it; pages gets the pages. Touches nothing of the hub: safe on a
    // worker thread.
    static bool ConvertWith(IDocConverter* converter, const std::vector<std::string>& attachments,
                            const std::string& image, std::string* error, int* pages = nullptr);
    // A stored fax's image converted with pages: the pages, the size and
    // the attachments' stamp go to its record.
    bool KeepConvertedImage(int faxId, int pages) override;
    // The text of the last failed conversion, cleared by the call.
    std::string TakeLastError();
    // MD5 over every attachment's path and last-write time, in list order.
    std::string GetAttachmentsStamp(const std::vector<std::string>& attachments);
    bool SaveAttachmentsStamp(int faxId);
    // True unless the record exists and its stamp is current.
    bool IsAttachmentsChanged(int faxId) override;
    bool MakeSureFaxImage(int faxId);

    // ---- user stores
    void OpenUserDB();
    bool IsUserDBOpen() const { return m_bUserDBOpen; }
    // The current user's folder; logs an error when there is none yet.
    std::string GetUserDir() override;

    // A number for a fax the modem received, kept in the user's settings as
    // the last one handed out; 0 when none can be given (nobody logged in
    // yet, or every number is held). Modem thread.
    uint32_t NewRecvSeq();
    // Moves the contacts of the user's older "AddressBook.xml" into the
    // address book, once; nothing before the stores are open.
    void ImportOldContacts();
    // Moves the faxes an older client kept waiting to be sent into the
    // created-fax pool; the number stored, 0 before the stores are open.
    int ImportOldLocalFaxes();

    // ---- worker-thread messages (GUI thread)
    void OnPoolMessage(int type, CMsgPoolType* message);

    // ---- feedback queue "Data/FeedBack.xml" (CFeedbackQueue); safe on any thread
    // Queues the text as a report line of the logged-in account.
    void AddFeedback(const std::string& text) override;
    void SaveFeedback(const std::string& line);
    // The id of the oldest report with its text in cont; 0 when none.
    int GetFirstFeedback(std::string& cont);
    void DeleteFeedback(int id) override;

    // ---- seams for the layers above
    void SetTaskMakers(const TaskMakers& makers) { m_taskMakers = makers; }

private:
    CObjMain();
    void MakeProgramFolders();
    static void NarrowUserFolders(const std::string& usersDir);
    // The user hears of each store's state at login: damage found and
    // mended (or left), a store that did not open, damage met meanwhile.
    void ReportStoreOpening(const StoreDamage& damage, bool open, bool damageMet);
    void ReportDamagedStore(const StoreDamage& damage);
    void ReportUnopenedStore(const std::string& path);
    void CheckStoresInBackground(const std::vector<std::string>& paths);
    // Damage met by a statement, on any thread: told on this one.
    void TellDamageMetLater(const std::string& path);
    void ReportDamageInUse(const std::string& path, bool markedForRescue);
    static std::vector<std::string> UnwritablePlaces(const std::string& userDir);
    void ReportUnwritable(const std::vector<std::string>& places);
    void MigrateSyncAnchors();
    void StartModemReceiver();
    bool CanHandleNow(const CMsgPoolType& message) const;
    void StoreModemFax(CMsgPoolType* message);
    void RouteToTask(const LINE_MSG_HEAD& head, const uint8_t* message, int length, bool isAnswer);
    void CountInterimAnswer(const LINE_MSG_HEAD& head, int length);
    void NoteStrayAnswer(int fault, const LINE_MSG_HEAD& head);

    // Owned; the destructor releases them one by one in the order it states
    // (tasks first, while everything they may use is still there; the
    // subject last).
    std::unique_ptr<CFeedbackQueue> m_pFeedback;
    std::unique_ptr<CObjAddressBookDB> m_pAddressBookDB;
    std::unique_ptr<CObjFaxInfoDB> m_pFaxInfoDBOwner;
    std::unique_ptr<WorkerThread> m_pStoreCheck;
    // The store above as the modem thread reads it: set once at login on the
    // GUI thread.
    std::atomic<CObjFaxInfoDB*> m_pFaxInfoDB{nullptr};
    std::unique_ptr<CObjSubject> m_pSubject;
    std::unique_ptr<XQTcpSocket> m_pSocket;
    std::unique_ptr<CObjCurrentUser> m_pCurrentUser;
    std::unique_ptr<CObjMsgPool> m_pMsgPool;
    std::unique_ptr<CobjTaskPool> m_pTaskPool;
    std::unique_ptr<CobjCallRef> m_pCallRef;
    std::unique_ptr<XSimpleLog> m_pLog;
    std::unique_ptr<StreamSanity> m_pSanity;
    std::unique_ptr<InterimAnswerLimit> m_pInterimAnswers;
    // Copies of tasks cleared at a reconnect, waiting for the new login.
    std::vector<std::unique_ptr<CInterfaceTask>> m_keptTasks;
    std::string m_strLastError;
    bool m_bUserDBOpen = false;
    std::set<std::string> m_toldDamaged; // the stores whose damage the user was told

    TaskMakers m_taskMakers;

    static CObjMain* s_pInstance;
};

// The hub; creates it on first use (at start-up, on the GUI thread).
CObjMain* GetObjMain();
// The user's fax-box store; null before login.
CObjFaxInfoDB* GetFaxInfoDB();
