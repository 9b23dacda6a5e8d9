#pragma once

#include "BoxControl.h"
#include "CInterfaceObserver.h"
#include "ControlTypes.h"
#include "FaxBoxes.h"
#include "FaxInfoTypes.h"
#include "STU_dlgCreateData.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <qwindowdefs.h> // WId

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

class AccountControl;
class AddressBookControl;
class CObjMain;
class CXEvent;
class ClientDialogs;
class FaxSearchControl;
class MarketingControl;
class SendReportControl;
class SendControl;
class ReceiveControl;
class CObjModemSend;
class ModemControl;
class VirtualPrinterControl;
class SessionControl;
class UpgradeControl;
class MainWindowView;
class PageTextControl;
class XFaxStateChangeEvent;
class XOperateFaxEvent;
class XGetRPoolListEvent;

// Lets the meta-object cast the controller to the hub's observer interface.
Q_DECLARE_INTERFACE(CInterfaceObserver, "fax.CInterfaceObserver")

// The fax client's controller: turns the user's commands and its own timers
// into server tasks, changes of the fax-box store and updates of the main
// window. One object per session, owned by the start-up and made before the
// login dialog; the main window, built while that dialog is up, is handed to
// it, and it hands itself to the windows it opens. It holds no widget: it
// speaks to the windows through their views (MainWindowView, FaxListRows...)
// and the opener ClientDialogs, with values. It observes the events of the
// hub it is handed, and hands each part what the part needs of that hub;
// all of it runs on the GUI thread.
class CObjControl : public QObject, public CInterfaceObserver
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

    // The hub outlives the controller. Without a main window here, one comes
    // later from the maker.
    explicit CObjControl(CObjMain& hub, MainWindowView* mainWindow = nullptr,
                         QObject* parent = nullptr);
    ~CObjControl() override;

    void ShowStatusText(const QString& text);
    // Empties the status line while it still says shown; a later message stays.
    void ClearStatusText(const QString& shown);

    // ---- login and the session
    // The main window may come after the controller, so that the login
    // dialog is up sooner: the maker builds it while the dialog is shown,
    // once the dialog has been painted, and at the latest when a login is
    // asked for or the controller's timers first run.
    using MainWindowMaker = std::function<MainWindowView*()>;
    void SetMainWindowMaker(MainWindowMaker maker);
    // Runs the maker once and takes the window it built as the main window.
    void MakeMainWindow();
    // The login, the connection and the session's timers.
    SessionControl* Session() const { return m_pSession; }
    // The upgrade check.
    UpgradeControl* Upgrade() const { return m_pUpgrade; }
    // The virtual printer's self-test and print jobs.
    VirtualPrinterControl* VirtualPrinter() const { return m_pVirtualPrinter; }
    // The local fax modem's monitor and sender.
    ModemControl* Modem() const { return m_pModem; }
    // Starts the session once the dialog's login was accepted.
    void InitAfterLogin();

    // ---- box tree and fax lists
    void RefreshFaxList();
    // The user turned the fax list to a page.
    void ListPageChosen(int page);
    uint GetCurFaxId() const;
    // Whether the fax list shows the fax's row.
    bool HasFaxRow(uint listId) const;
    // Chooses the fax's box, pages its list to the fax (time: its time_up)
    // and makes it the current row; false when the row is not found there.
    bool ShowFaxInBox(uint listId, FaxBoxCatalogue::Box box, uint32_t time);
    // The fax pages read for the search; null without a main window.
    PageTextControl* PageText() const { return m_pPageText; }
    void UpdateCreateFaxRow(FAX_INFO_CREATE* fax);
    void UpdateSendingFaxRow(uint localId, CLIB_IND_TRANS_TYPE pool);
    // The numbers of the fax's group send at pos, when the user pressed its
    // number column; the tip is hidden otherwise.
    void ShowNumberList(uint listId, int column, QPoint pos);

    // ---- the parts
    // The boxes: which is current and how many faxes each holds.
    BoxControl* Boxes() const { return m_pBoxes; }
    // Sending: saving composed faxes and every upload to the service.
    SendControl* Sending() const { return m_pSending; }
    // The windows' opener, handed over when the client starts.
    void SetDialogs(std::unique_ptr<ClientDialogs> dialogs);
    ClientDialogs* Dialogs() const { return m_pDialogs.get(); }
    // Receiving: box syncs, image downloads, the modem faxes' uploads and
    // the server's conversions.
    ReceiveControl* Receiving() const { return m_pReceiving; }

    // The address book, for its windows and the pickers.
    AddressBookControl* Book() const { return m_pBook; }
    // The account's balance, password and problem reports.
    AccountControl* Account() const { return m_pAccount; }
    // The marketing targets' lists and counts.
    MarketingControl* Marketing() const { return m_pMarketing; }
    // The search of every box.
    FaxSearchControl* Search() const { return m_pSearch; }

    // ---- receiving, viewing, printing
    void OpenFaxEditor(uint listId, bool viewOnly);
    void SaveImageAs();
    // The send report of the current sent fax, in its window.
    void Ctl_SendReport();
    // The send reports, also those saved by themselves.
    SendReportControl* Reports() const { return m_pSendReports; }
    // Sends created faxes (outbox rows) through the local modem instead of
    // the service: created id -> the local id of the sent-box fax it became.
    QMap<uint, uint> SendThroughModem(const QList<uint>& createIds);
    void SaveImageAs(uint listId);
    static bool OpenFile(const char* path);
    static bool RunShellExecute(WId window, const char* verb, const char* file,
                                const char* parameters, const char* folder, int showCommand);

    // ---- send states and operations
    void OperateSelectedFaxes(int opCode);
    // A pause, continue or stop the server answered: the row shows the
    // task state it took, or again the one it had.
    void SendOperationAnswered(const XOperateFaxEvent& event);
    void ShowPendingOperations();

public slots:
    void Time_FaxSendState();
    MainWindowView* GetdlgTessary();
    void UpdateObserver(CXEvent* event) override;
    void WireSendReports();
    // A fax sent through the local modem changed its states.
    void ModemFaxChanged(quint32 localId);
    void GetRPoolRetrEvent(CXEvent* event);
    void GetRPoolListEvent(XGetRPoolListEvent* event);
    void FaxStateChangeEvent(XFaxStateChangeEvent* event);
    void OperateFaxEvent(XOperateFaxEvent* event);
    // A compose window for a print job, the document attached and the
    // job's title as the subject, in front of the main window.
    void OpenPrintedJob(const STU_dlgCreateData& data);
    // Closes the account's other windows (false when one stays open, its
    // owner having said 取消), then logs out at the server and ends the
    // session as 退出 does, with the login dialog to follow.
    bool Ctl_Logout(Relogin next);
    Relogin ReloginAsked() const { return m_eRelogin; }

    void Ctl_Quit();
    // Logs out (only a logged-in user) and quits once the server answered,
    // or graceMs later in any case.
    void Ctl_Quit(int graceMs);
    // A double click on the current row: opens its fax.
    void Ctl_DoubleClickedItem();
    void Ctl_PrintFax();
    void Ctl_LookUpFax();
    void Ctl_CreateNewFax();
    void Ctl_DelSelectFax();
    void Ctl_EmptyRecycleFax();
    void Ctl_ChangeSend();
    void Ctl_SendFax();
    void Ctl_CheckSendStates();
    void Ctl_itemChanged();
    void Ctl_Restore();
    void Ctl_PrintPreview();
    void Ctl_BatchPrint();
    void Ctl_StopSend();
    void Ctl_PauseSend();
    void Ctl_ContinueSend();
    void Ctl_ClikTreeGroupBoxItem(CURRENT_SEL_GROUPS gpItem);
    void Ctl_SelectionChanged();

signals:
    // A short tip over the fax list ("回收箱中没有传真"), for the main window
    // to draw.
    void listTipAsked(const QString& text);
    // Whether the list shown offers 清空回收箱: 回收箱's does.
    void emptyRecycleOffered(bool offered);

private slots:
    void slot_checkFaxState(std::list<StuFaxItem>& stateList);

private:
    // The parts of the controller that live in the main window.
    void AttachMainWindow(MainWindowView* window);
    void RecordInstalledVersion();
    // A message box must not open inside an event delivery or a task's
    // handler: a box left open lets the task time out and be deleted while
    // its code is still on the stack. It is shown once the delivery returns.
    void ShowMessageLater(const QString& text);
    static void ShowMessageNow(const QString& text);

    // ---- box tree and fax lists
    void LoadListPage(int page);
    void SelectFirstRow();

    // ---- receiving, states, viewing and printing
    bool MarkSelectedRecycled(bool recycled);

    void SetMainTitle(const QString& text);
    // The main window as an accepted login leaves it: in the tray, maximised.
    void ShowMainWindowAfterLogin();
    // The session's timers, once started, to their work.
    void WireSessionTimers();

    CObjMain& m_hub;
    MainWindowView* m_pMainWindow = nullptr;
    MainWindowMaker m_makeMainWindow;
    SessionControl* m_pSession = nullptr;
    UpgradeControl* m_pUpgrade = nullptr;
    VirtualPrinterControl* m_pVirtualPrinter = nullptr;
    ModemControl* m_pModem = nullptr;
    QString m_strTitle;
    Relogin m_eRelogin = Relogin::None;
    std::list<StuFaxItem> m_stateList;
    SendReportControl* m_pSendReports = nullptr;
    BoxControl* m_pBoxes = nullptr;
    SendControl* m_pSending = nullptr;
    std::unique_ptr<ClientDialogs> m_pDialogs;
    ReceiveControl* m_pReceiving = nullptr;
    AddressBookControl* m_pBook = nullptr;
    AccountControl* m_pAccount = nullptr;
    MarketingControl* m_pMarketing = nullptr;
    FaxSearchControl* m_pSearch = nullptr;
    CObjModemSend* m_pModemSend = nullptr; // the modem part's sender
    PageTextControl* m_pPageText = nullptr;
    std::shared_ptr<void> m_pageTextModemPause; // and while the modem sends
    // Pause, continue or stop asked of a fax and not yet answered by the
    // server, by list id: its row says so meanwhile, for a minute at most
    // (a request lost with its connection gets no answer).
    struct PendingOperation
    {
        int opCode = 0;
        qint64 sinceMs = 0;
    };
    std::map<uint, PendingOperation> m_pendingOperations;
};
