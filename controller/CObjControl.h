#pragma once

#include "BoxControl.h"
#include "FaxBoxes.h"
#include "CInterfaceObserver.h"
#include "ControlTypes.h"
#include "FaxInfoTypes.h"
#include "STU_dlgCreateData.h"

#include <QBrush>
#include <QHostInfo>
#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <functional>
#include <list>
#include <map>
#include <string>

class CXEvent;
class SendReports;
class SendControl;
class ReceiveControl;
class CObjModemSend;
class ServerAddress;
class CdlgCreateFax;
class CdlgLogin;
class CdlgModemMessage;
class CdlgSysOption;
class CdlgTessary;
class ConvertThread;
class PageWidget;
class FaxSearchControl;
class PageTextControl;
class QPrinter;
class QAction;
class QPushButton;
class QToolButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class XFaxStateChangeEvent;
class XOperateFaxEvent;
class XGetRPoolListEvent;

// Lets the meta-object cast the controller to the hub's observer interface.
Q_DECLARE_INTERFACE(CInterfaceObserver, "fax.CInterfaceObserver")

// The fax client's controller: turns the user's commands and its own timers
// into server tasks, changes of the fax-box store and updates of the main
// window. One object, created at the start before the login dialog; the main
// window, built while that dialog is up, becomes its parent. Everybody else
// reaches it through Instance(nullptr). It observes the hub's events; all of
// it runs on the GUI thread.
//
// A window that is never shown: it is a QMainWindow only to be the parent of
// the controller's timers and processes.
class CObjControl : public QMainWindow, public CInterfaceObserver
{
    Q_OBJECT
    Q_INTERFACES(CInterfaceObserver)

public:
    // 注销 and 切换账号: what the user asked for after the session ends.
    enum class Relogin
    {
        None,         // 退出
        SameAccount,  // 注销: the login dialog as it was
        OtherAccount, // 切换账号: the login dialog with the account field empty
    };

    CObjControl(QWidget* parent, Qt::WindowFlags flags);
    ~CObjControl() override;

    // The first call creates the controller with that parent; later calls
    // return it and ignore the argument.
    static CObjControl* Instance(QWidget* parent = nullptr);
    // The controller when there is one; never makes one.
    static CObjControl* Existing() { return s_pInstance; }
    // Deletes the controller, when there is one (main, at exit).
    static void Release();

    void ShowStatusText(const QString& text);
    // Empties the status line while it still says shown; a later message stays.
    void ClearStatusText(const QString& shown);
    void SetFaxListColumnWidths(const int widths[], int count);
    static void SetRowColors(QTreeWidgetItem** item, const QBrush& foreground,
                             const QBrush& background);
    void LoadSkin(const QString& name);

    // ---- login and the session
    // The main window may come after the controller, so that the login
    // dialog is up sooner: the maker builds it while the dialog is shown,
    // once the dialog has been painted, and at the latest when a login is
    // asked for or the controller's timers first run.
    using MainWindowMaker = std::function<CdlgTessary*()>;
    void SetMainWindowMaker(MainWindowMaker maker);
    // Runs the maker once and takes the window it built as the main window.
    void MakeMainWindow();
    int ShowLoginDialog();
    void CloseLoginDialog();
    CdlgLogin* LoginDialog() const { return m_pdlgLogin; }
    void InitAfterLogin();
    void CheckFirstRun();
    bool IsSessionStarted() const { return m_bSessionStarted; }

    // ---- box tree and fax lists
    void RefreshFaxList();
    void SetListPageCount(int rowCount);
    PageWidget* ListPager() const;
    uint GetCurFaxId() const;
    StuFaxRef GetCurFaxRef() const;
    QTreeWidgetItem* FindFaxListItem(uint listId) const;
    // Chooses the fax's box, pages its list to the fax (time: its time_up)
    // and makes it the current row; false when the row is not found there.
    bool ShowFaxInBox(uint listId, FaxBoxCatalogue::Box box, uint32_t time);
    // The search of every box; null without a main window.
    FaxSearchControl* Search() const { return m_pSearch; }
    // The fax pages read for the search; null without a main window.
    PageTextControl* PageText() const { return m_pPageText; }
    void UpdateCreateFaxRow(FAX_INFO_CREATE* fax);
    void UpdateSendingFaxRow(uint localId, CLIB_IND_TRANS_TYPE pool);
    void ShowNumberList(QTreeWidgetItem* item, int column, QPoint pos);
    void ShowOperateButton(QTreeWidgetItem* item);
    QToolButton* OperateButton() const;
    // The commands of the current row's operation button, by box.
    QList<QAction*> RowActions(CURRENT_SEL_GROUPS group) const;
    // The entries of a row's right-click menu: the row's box's commands, as
    // its operation button has them; none when the list has no such row.
    QList<QAction*> RowMenuActions(uint listId) const;
    void ShowEmptyRecycleButton(bool show);
    QPushButton* EmptyRecycleButton() const { return m_pBtnEmptyRecycle; }
    void ShowInfoTag(QWidget* anchor, const QString& text, int mode);
    void DeleteTagWindow();

    // ---- the parts
    // The boxes: which is current and how many faxes each holds.
    BoxControl* Boxes() const { return m_pBoxes; }
    // Sending: saving composed faxes and every upload to the service.
    SendControl* Sending() const { return m_pSending; }
    // Receiving: box syncs, image downloads, the modem faxes' uploads and
    // the server's conversions.
    ReceiveControl* Receiving() const { return m_pReceiving; }

    // ---- receiving, viewing, printing
    void OpenFaxEditor(uint listId, bool viewOnly);
    bool PrintFaxImage(const QString& path, QPrinter* printer);
    void SaveImageAs();
    // The send report of the current sent fax, in its window.
    void Ctl_SendReport();
    // The send reports, also those saved by themselves.
    SendReports* Reports() const { return m_pSendReports; }
    // Faxes sent through the local modem.
    CObjModemSend* ModemSender() const { return m_pModemSend; }
    // Sends created faxes (outbox rows) through the local modem instead of
    // the service: created id -> the local id of the sent-box fax it became.
    QMap<uint, uint> SendThroughModem(const QList<uint>& createIds);
    void SaveImageAs(uint listId);
    bool OpenFile(const char* path);
    void ShowImportTip();
    static bool RunShellExecute(WId window, const char* verb, const char* file,
                                const char* parameters, const char* folder, int showCommand);

    // ---- send states and operations
    void OperateSelectedFaxes(int opCode);
    // A pause, continue or stop the server answered: the row shows the
    // task state it took, or again the one it had.
    void SendOperationAnswered(const XOperateFaxEvent& event);
    void ShowPendingOperations();

    // ---- modem
    void ShowModemMonitor();
    // The fax monitor the modem events are logged in.
    CdlgModemMessage* ModemMonitor();

    // Minutes between two fetches of the fax lists: the CheckTime setting
    // when it lies between 2 and 119, otherwise 10.
    static int FaxListIntervalMinutes();

    // The timers, for the tests that drive them by hand.
    QTimer* MessagePoolTimer() const { return m_pTimerMsgPool; }
    QTimer* LoginAgainTimer() const { return m_pTimerLoginAgain; }
    QTimer* FaxListTimer() const { return m_pTimerFaxList; }
    QTimer* SendStateTimer() const { return m_pTimerSendState; }
    QTimer* UpdateTimer() const { return m_pTimerUpdate; }
    QTimer* RecvPoolTimer() const { return m_pTimerRecvPool; }
    QTimer* CovStateTimer() const { return m_pTimerCovState; }

public slots:
    void Time_MessagePool();
    void Time_Heartbeat();
    void Time_UpdateClient();
    void Time_FaxSendState();
    void Time_LoginAgain();
    CdlgTessary* GetdlgTessary();
    CdlgCreateFax* GetdlgCreateFax();
    CdlgSysOption* GetdlgSysOption();
    void UpdateObserver(CXEvent* event) override;
    void WireSendReports();
    // A fax sent through the local modem changed its states.
    void ModemFaxChanged(quint32 localId);
    void GetRPoolRetrEvent(CXEvent* event);
    void CloseSocketEvent(CXEvent* event);
    void UpdateEvent(CXEvent* event);
    void ConnectSocketEvent(CXEvent* event);
    void LoginEvent(CXEvent* event);
    void GetRPoolListEvent(XGetRPoolListEvent* event);
    void FaxStateChangeEvent(XFaxStateChangeEvent* event);
    void OperateFaxEvent(XOperateFaxEvent* event);
    bool checkVirtualPrinter();
    // Opens a compose window for each print job waiting in the user's print
    // inbox, the document attached and the job's title as the subject.
    void OpenPrintedJobs();
    void Ctl_Login();
    // Closes the account's other windows (false when one stays open, its
    // owner having said 取消), then logs out at the server and ends the
    // session as 退出 does, with the login dialog to follow.
    bool Ctl_Logout(Relogin next);
    Relogin ReloginAsked() const { return m_eRelogin; }

    void Ctl_Quit();
    // Logs out (only a logged-in user) and quits once the server answered,
    // or graceMs later in any case.
    void Ctl_Quit(int graceMs);
    void Ctl_DoubleClickedItem(QTreeWidgetItem* item, int column);
    void Ctl_PrintFax();
    void Ctl_LookUpFax();
    void Ctl_CreateNewFax();
    void Ctl_DelSelectFax();
    void Ctl_EmptyRecycleFax();
    void Ctl_ChangeSend();
    void Ctl_SendFax();
    void Ctl_ModifyPass(QString OldPass, QString NewPass);
    void Ctl_CheckSendStates();
    void Ctl_UpdateClient();
    void Ctl_UserInfo();
    void Ctl_itemChanged();
    void Ctl_Restore();
    void Ctl_PrintPreview();
    void Ctl_BatchPrint();
    // The menu of the current row, or of the row listId (the one the user
    // pressed). Its entry acts once the menu's loop is over, on that row
    // looked up again; a row gone meanwhile gets nothing.
    void Ctl_ShowRightMenu();
    void ShowRowMenu(uint listId);
    void Ctl_StopSend();
    void Ctl_PauseSend();
    void Ctl_ContinueSend();
    void Ctl_ClikTreeGroupBoxItem(CURRENT_SEL_GROUPS gpItem);
    void Ctl_SelectionChanged();

private slots:
    void Slot_ProcessUpdate(int exitCode, QProcess::ExitStatus exitStatus);
    void NowUpdateApp();
    void Slot_ProcessError(QProcess::ProcessError error);
    void LookServerIp(QHostInfo host);
    void slot_checkVirtualPrinter();
    void slot_checkFaxState(std::list<StuFaxItem>& stateList);
    void currentPageChanged(int page);

private:
    // The parts of the controller that live in the main window.
    void AttachMainWindow(CdlgTessary* window);
    // A message box must not open inside an event delivery or a task's
    // handler: a box left open lets the task time out and be deleted while
    // its code is still on the stack. It is shown once the delivery returns.
    void ShowMessageLater(const QString& text);
    // Starts watching the print inbox (once) and takes what waits there.
    void WatchPrintInbox();
    static void ShowMessageNow(const QString& text);

    // ---- the upgrade check
    void OnUpgradeVerdict(int verdict);
    void StartDownloader(int mode);
    void AddUpgradeButton();

    // ---- box tree and fax lists
    void LoadListPage(int page);
    void SelectFirstRow();
    QToolButton* MakeOperateButton(QTreeWidget* list);

    // ---- receiving, states, viewing and printing
    bool MarkSelectedRecycled(bool recycled);

    void SetMainTitle(const QString& text);
    void SetLoginTitle(const QString& text);
    void SetLoginFieldsEnabled(bool enabled);
    void ConnectToServer(const QString& address);
    void UseServerAddress(const ServerAddress& address);
    void OnDialogLoginAnswer(bool accepted);
    void OnLoginUnanswered();
    QString SessionTitle() const;
    void StartSessionTimers();
    QTimer* StartTimer(int interval, void (CObjControl::*slot)());
    QTimer* StartTimer(int interval, std::function<void()> tick);

    CdlgTessary* m_pMainWindow = nullptr;
    MainWindowMaker m_makeMainWindow;
    CdlgLogin* m_pdlgLogin = nullptr;
    CdlgModemMessage* m_pdlgModemMessage = nullptr;
    QString m_strTitle;
    QPushButton* m_pBtnEmptyRecycle = nullptr;
    Relogin m_eRelogin = Relogin::None;
    QTimer* m_pTimerMsgPool = nullptr;
    QTimer* m_pTimerFaxList = nullptr;
    QTimer* m_pTimerSendState = nullptr;
    QTimer* m_pTimerUpdate = nullptr;
    QTimer* m_pTimerLoginAgain = nullptr;
    QTimer* m_pTimerRecvPool = nullptr;
    QTimer* m_pTimerCovState = nullptr;
    std::list<StuFaxItem> m_stateList;
    unsigned int m_nTimerLoops = 0;
    // The main window owns it once it is laid out there.
    QPointer<PageWidget> m_pPageWidget;
    ConvertThread* m_pConvertThread = nullptr;
    class PrintInbox* m_pPrintInbox = nullptr;
    SendReports* m_pSendReports = nullptr;
    BoxControl* m_pBoxes = nullptr;
    SendControl* m_pSending = nullptr;
    ReceiveControl* m_pReceiving = nullptr;
    CObjModemSend* m_pModemSend = nullptr;
    // The message-pool ticks since the last one-second tick.
    unsigned char m_nPoolTicks = 0;
    bool m_bSessionStarted = false;
    // The dialog's login went unanswered: the reconnect timer redoes it.
    bool m_bRetryDialogLogin = false;
    // The fax server's port: 843, unless "ip.txt" names another.
    int m_nServerPort = 843;
    // ---- box tree and fax lists
    // The current row's operation button; the list owns it.
    QPointer<QToolButton> m_pOperateButton;
    CURRENT_SEL_GROUPS m_eOperateGroup = GROUP_NONE;
    FaxSearchControl* m_pSearch = nullptr;
    PageTextControl* m_pPageText = nullptr;
    std::shared_ptr<void> m_pageTextModemPause;  // and while the modem sends
    // Pause, continue or stop asked of a fax and not yet answered by the
    // server, by list id: its row says so meanwhile, for a minute at most
    // (a request lost with its connection gets no answer).
    struct PendingOperation
    {
        int opCode = 0;
        qint64 sinceMs = 0;
    };
    std::map<uint, PendingOperation> m_pendingOperations;

    static CObjControl* s_pInstance;
};
