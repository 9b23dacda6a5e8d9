/*
 * Builds the controller's parts, wires their signals to one another, and routes the hub's events
 * to them. The constructor makes the parts that need no window. AttachMainWindow adds those that
 * do, either at once or later when MakeMainWindow runs the stored maker a single time.
 * InitAfterLogin starts the session's work in a fixed order once the stores are open.
 * UpdateObserver dispatches each hub event by type to a part or to the status line, and quitting
 * goes through a server logout with a timer as the fallback.
 */
#include "CObjControl.h"
#include "AccountControl.h"
#include "AddressBookControl.h"
#include "ClientDialogs.h"
#include "FaxSearchControl.h"
#include "MarketingControl.h"
#include "ModemControl.h"
#include "PageTextControl.h"
#include "PageTextReading.h"
#include "ReceiveControl.h"
#include "SendControl.h"
#include "SendReportControl.h"
#include "SessionControl.h"
#include "UpgradeControl.h"
#include "VirtualPrinterControl.h"

#include "CExFun.h"
#include "CObjCurrentUser.h"
#include "CObjMain.h"
#include "CObjModemRecv.h"
#include "CObjModemSend.h"
#include "CObjSubject.h"
#include "CobjtGetFaxList.h"
#include "CobjtQuitLogin.h"
#include "Constants.h"
#include "ConversionProgressText.h"
#include "GbkCodec.h"
#include "MainWindowView.h"
#include "XEvents.h"
#include "XQTcpSocket.h"

#include <QCoreApplication>
#include <QTimer>

namespace
{
// The uninstall entry the client's version is written to at every start.
const char* const kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// Milliseconds the logout task gets before the application quits in any case.
constexpr int kQuitGrace = 4000;

} // namespace

CObjControl::CObjControl(CObjMain& hub, MainWindowView* mainWindow, QObject* parent)
    : QObject(parent), m_hub(hub), m_strTitle(QStringLiteral("Marovia电子传真"))
{
    m_pVirtualPrinter = new VirtualPrinterControl(m_hub, this);
    connect(m_pVirtualPrinter, &VirtualPrinterControl::jobPrinted, this,
            &CObjControl::OpenPrintedJob);
    // Attached here and detached in the destructor, so UpdateObserver only receives events while
    // this object lives.
    m_hub.GetSubject()->Attach(this);
    m_pBoxes = new BoxControl(m_hub, this);
    m_pSending = new SendControl(m_hub, *this);
    m_pReceiving = new ReceiveControl(m_hub, *this);
    // Both parts' list tips are forwarded as listTipAsked for the main window to draw.
    connect(m_pSending, &SendControl::listTip, this, &CObjControl::listTipAsked);
    connect(m_pReceiving, &ReceiveControl::listTip, this, &CObjControl::listTipAsked);

    // The stores open at login: the parts ask the hub for them each time.
    CObjMain* stores = &m_hub;
    // The lambdas capture the hub, not a store, so each call gets whatever store the hub holds at
    // that moment.
    m_pBook = new AddressBookControl([stores] { return stores->GetAddressBookDB(); }, this);
    m_pSearch = new FaxSearchControl([stores] { return stores->GetFaxInfoDB(); }, *m_pBook, this);
    m_pAccount = new AccountControl(m_hub, this);
    m_pMarketing = new MarketingControl(m_hub, this);

    m_pSession = new SessionControl(m_hub, m_strTitle, this);
    connect(m_pSession, &SessionControl::mainWindowNeeded, this, &CObjControl::MakeMainWindow);
    connect(m_pSession, &SessionControl::titleChanged, this, &CObjControl::SetMainTitle);
    connect(m_pSession, &SessionControl::statusText, this, &CObjControl::ShowStatusText);
    connect(m_pSession, &SessionControl::loggedInAgain, m_pReceiving,
            &ReceiveControl::AskOwedListsAgain);
    // Images whose download failed with the server that misbehaved are
    // fetched as soon as a working one is back, not at the next state check.
    connect(m_pSession, &SessionControl::loggedInAgain, m_pReceiving,
            &ReceiveControl::AutoDownloadFaxImage);
    // loggedIn starts the session's work, while loginDialogDone only shows the window.
    connect(m_pSession, &SessionControl::loggedIn, this, &CObjControl::InitAfterLogin);
    connect(m_pSession, &SessionControl::loginDialogDone, this,
            &CObjControl::ShowMainWindowAfterLogin);
    m_pUpgrade = new UpgradeControl(m_hub, this);
    // qOverload picks the parameterless Ctl_Quit, which waits kQuitGrace.
    connect(m_pUpgrade, &UpgradeControl::quitNeeded, this, qOverload<>(&CObjControl::Ctl_Quit));
    m_pModem = new ModemControl(m_hub, this);
    connect(m_pModem, &ModemControl::statusText, this, &CObjControl::ShowStatusText);
    WireSendReports();
    // Without a window now, AttachMainWindow runs later, from MakeMainWindow.
    if (mainWindow != nullptr)
        AttachMainWindow(mainWindow);
}

void CObjControl::RecordInstalledVersion()
{
    // The subkey is the uninstall path plus m_strTitle in GBK, under the local-machine root, with
    // VER_CLIENT as its DisplayVersion.
    CExFun::SetRegValue(REG_ROOT_LOCAL_MACHINE,
                        std::string(kUninstallKey) + GbkCodec::FromUnicode(m_strTitle),
                        "DisplayVersion", VER_CLIENT);
}

CObjControl::~CObjControl()
{
    // The destructor body runs before Qt deletes the child parts, so the hub stops delivering
    // events before any part is gone.
    m_hub.GetSubject()->Detach(this);
}

void CObjControl::AttachMainWindow(MainWindowView* window)
{
    m_pMainWindow = window;
    m_pMainWindow->SetControl(this);
    m_pMainWindow->ShowBoxes(m_pBoxes);
    // The window outlives the controller: the start-up ends the controller first.
    connect(m_pUpgrade, &UpgradeControl::upgradeWaiting, this,
            [this] { m_pMainWindow->ShowUpgradeButton(); });
    // PageTextControl needs the window, so it exists only after a window is attached; the null
    // checks on m_pPageText elsewhere cover the time before.
    m_pPageText = new PageTextControl(
        m_hub, *m_pMainWindow, [this] { return GetCurFaxId(); }, this);
    // Each new count read has the page-text part read the new faxes.
    connect(m_pBoxes, &BoxControl::countsChanged, m_pPageText, &PageTextControl::ReadNew);
    connect(m_pPageText, &PageTextControl::textToShow, this,
            [this](const QString& text)
            {
                if (m_pDialogs != nullptr)
                    m_pDialogs->ShowPageText(text);
            });
    // The modem's first report comes with the login: the monitor is ready by then.
    m_pModem->ModemMonitor();
    // Noted with the main window, after the login dialog is on the screen: a
    // write the disk is waited for, which the dialog has no need of.
    RecordInstalledVersion();
}

void CObjControl::SetMainWindowMaker(MainWindowMaker maker)
{
    m_makeMainWindow = std::move(maker);
}

void CObjControl::MakeMainWindow()
{
    if (m_pMainWindow != nullptr || !m_makeMainWindow)
        return;
    // The maker is moved out and cleared before it runs, because a moved-from std::function is not
    // guaranteed empty. A call to MakeMainWindow made while the window is being built then returns
    // early.
    const MainWindowMaker make = std::move(m_makeMainWindow);
    m_makeMainWindow = nullptr;
    AttachMainWindow(make());
}

void CObjControl::InitAfterLogin()
{
    XLoginEvent ready(4);
    m_hub.Notify(&ready);
    // The store is open now: modem faxes the last run left queued or paused
    // are taken up again.
    m_pModemSend->Resume();
    m_pSending->ResumeAskedUploads();
    // The virtual printer is checked only on a first run, three seconds after login.
    if (m_pSession->CheckFirstRun())
        QTimer::singleShot(3000, m_pVirtualPrinter,
                           &VirtualPrinterControl::slot_checkVirtualPrinter);
    m_pBoxes->UpdateBoxCounts();
    SetMainTitle(m_pSession->SessionTitle());
    m_pUpgrade->Time_UpdateClient();
    // Every box is asked now; what an earlier session owed (perhaps another
    // account's boxes) is not this one's.
    CobjtGetFaxList::ForgetOwedLists();
    m_pReceiving->Ctl_RecvFax(false);
    m_pSession->StartSessionTimers();
    // The timers are wired after StartSessionTimers, once the session has started them.
    WireSessionTimers();
    m_pVirtualPrinter->WatchPrintInbox();
    // m_pPageText is still null when no main window has been attached.
    if (m_pPageText != nullptr)
        m_pPageText->StartForUser();
    // Sending is the box made current after login; the change is signalled only if it differs from
    // the current box.
    m_pBoxes->setGroupsCurrentItem(GROUP_SENDING);
    if (m_pMainWindow != nullptr && !m_pMainWindow->HasSelectedBox())
    {
        // With no box selected in the window, these four toolbar buttons are hidden; the 4 is the
        // array's length.
        int positions[] = {TOOLBAR_FORWARD, TOOLBAR_PRINT, TOOLBAR_DELETE, TOOLBAR_STAMP};
        m_pMainWindow->SetToolbarVisible(false, positions, 4);
    }
}

void CObjControl::WireSessionTimers()
{
    connect(m_pSession->UpdateTimer(), &QTimer::timeout, m_pUpgrade,
            &UpgradeControl::Time_UpdateClient);
    connect(m_pSession->SendStateTimer(), &QTimer::timeout, this, &CObjControl::Time_FaxSendState);
    connect(m_pSession->CovStateTimer(), &QTimer::timeout, m_pReceiving,
            &ReceiveControl::checkCovState);
    connect(m_pSession->RecvPoolTimer(), &QTimer::timeout, m_pReceiving,
            &ReceiveControl::Time_UpRecvPool);
    connect(m_pSession->FaxListTimer(), &QTimer::timeout, m_pReceiving,
            &ReceiveControl::Time_FaxListUpdate);
}

void CObjControl::OpenPrintedJob(const STU_dlgCreateData& data)
{
    if (m_pDialogs != nullptr)
        m_pDialogs->OpenPrintedJob(data);
}

void CObjControl::SetDialogs(std::unique_ptr<ClientDialogs> dialogs)
{
    m_pDialogs = std::move(dialogs);
    // The parts get raw pointers; the controller keeps ownership, so the dialogs live as long as
    // it does.
    m_pModem->SetDialogs(m_pDialogs.get());
    m_pSession->SetDialogs(m_pDialogs.get());
    m_pUpgrade->SetDialogs(m_pDialogs.get());
}

void CObjControl::ShowMainWindowAfterLogin()
{
    if (m_pMainWindow == nullptr)
        return;
    m_pMainWindow->InitTrayIcon();
    m_pMainWindow->ShowMaximised();
}

MainWindowView* CObjControl::GetdlgTessary()
{
    return m_pMainWindow;
}

void CObjControl::UpdateObserver(CXEvent* event)
{
    switch (event->GetType())
    {
    case XEVENT_LOGIN:
        m_pSession->LoginEvent(event);
        break;
    case XEVENT_CLOSE_SOCKET:
        m_pSession->CloseSocketEvent(event);
        break;
    case XEVENT_CONNECT_SOCKET:
        m_pSession->ConnectSocketEvent(event);
        break;
    case XEVENT_GET_RPOOL_LIST:
        GetRPoolListEvent(static_cast<XGetRPoolListEvent*>(event));
        break;
    case XEVENT_GET_RPOOL_RETR:
        GetRPoolRetrEvent(event);
        break;
    case XEVENT_GET_FAX_LIST:
    {
        const auto* list = static_cast<XGetFaxListEvent*>(event);
        const int count = list->m_nCount;
        // One event carries three cases: a cut pool reports which list was cut; a nonzero count is
        // progress (12 shows 已经收取12份); zero means the list is complete.
        if (list->m_nCutPool >= 0)
        {
            ShowStatusText(ReceiveControl::CutListText(list->m_nCutPool));
            break;
        }
        if (count != 0)
        {
            ShowStatusText(
                QStringLiteral("任务[获取传真列表]  进度:已经收取%1份").arg(unsigned(count)));
            break;
        }
        // On completion the counts are read again before the list is refreshed, and then the send
        // reports are told the list arrived.
        m_pBoxes->UpdateBoxCounts();
        RefreshFaxList();
        ShowStatusText(QStringLiteral("任务[获取传真列表]  进度:完成") +
                       m_pReceiving->UnfinishedListsText());
        m_pSendReports->FaxListLanded();
        break;
    }
    case XEVENT_DOWN_FAX_CONTENT:
        m_pReceiving->DownFaxContentEvent(*static_cast<XDownFaxContentEvent*>(event));
        break;
    case XEVENT_PUT_FAX_CONTENT:
        m_pSending->UploadProgressed(*static_cast<XPutFaxContentEvent*>(event));
        break;
    case XEVENT_CONVERT_PROGRESS:
    {
        const auto* at = static_cast<XConvertProgressEvent*>(event);
        ShowStatusText(QStringLiteral("任务[上传传真]  ") +
                       ConversionProgressText::Of(at->m_nDocument, at->m_nDocuments,
                                                  GbkCodec::ToUnicode(at->m_strName),
                                                  at->m_nPagesDone, at->m_nPage, at->m_nPages));
        break;
    }
    case XEVENT_TASK_END:
        m_pSending->UploadTaskEnded(static_cast<XTaskEndEvent*>(event)->m_nTaskType);
        break;
    case XEVENT_SHOW_TIP:
    {
        const auto* tip = static_cast<XShowTipEvent*>(event);
        // Level 1 shows the event's text and level 2 a fixed text; other levels show nothing. Both
        // are deferred because this runs inside the event delivery.
        if (tip->m_cLevel == 1)
            ShowMessageLater(GbkCodec::ToUnicode(tip->m_strText));
        else if (tip->m_cLevel == 2)
            ShowMessageLater(QStringLiteral("异常显示窗口..."));
        break;
    }
    case XEVENT_UPDATE:
        m_pUpgrade->UpdateEvent(event);
        break;
    case XEVENT_MODEM_DEVICE:
    {
        m_pModem->DeviceReport(*static_cast<XModemDeviceEvent*>(event));
        break;
    }
    case XEVENT_MODEM_NEWFAX:
        // A fax the modem received: its pages are read, the counts are read again, and the list is
        // refreshed only while the inbox is shown.
        if (m_pPageText != nullptr)
            m_pPageText->ReadNew();
        m_pBoxes->UpdateBoxCounts();
        if (m_pBoxes->GetCurSelGroup() == GROUP_INBOX)
            RefreshFaxList();
        break;
    case XEVENT_TIMER_LOOP:
        m_pSession->CountSecondTick();
        break;
    case XEVENT_APP_QUIT:
        QCoreApplication::quit();
        break;
    case XEVENT_GET_STATE_FINISH:
        m_pReceiving->AutoDownloadFaxImage();
        break;
    case XEVENT_FAX_STATE_CHANGE:
        FaxStateChangeEvent(static_cast<XFaxStateChangeEvent*>(event));
        break;
    case XEVENT_OPERATE_FAX:
        OperateFaxEvent(static_cast<XOperateFaxEvent*>(event));
        break;
    default:
        break;
    }
}

void CObjControl::ShowMessageLater(const QString& text)
{
    // The text is captured by value for the zero-delay timer. The timer has this object as its
    // context, so no message shows once the object is gone.
    QTimer::singleShot(0, this, [text]() { CExFun::ShowMessage(text); });
}

void CObjControl::ShowMessageNow(const QString& text)
{
    CExFun::ShowMessage(text);
}

bool CObjControl::Ctl_Logout(Relogin next)
{
    // One window that asks and is told 取消 keeps the session.
    if (m_pMainWindow != nullptr && !m_pMainWindow->CloseAccountWindows())
        return false;
    // The wish is stored before the quit starts, so ReloginAsked can report it afterwards.
    m_eRelogin = next;
    Ctl_Quit(kQuitGrace);
    return true;
}

void CObjControl::Ctl_Quit()
{
    Ctl_Quit(kQuitGrace);
}

void CObjControl::Ctl_Quit(int graceMs)
{
    // Auth_Quit ends a session: without a login (refused, or never tried)
    // there is none to end.
    if (!m_hub.GetCurrentUser()->IsOnline() || !m_hub.GetSocket()->IsIdle())
    {
        QCoreApplication::quit();
        return;
    }
    m_hub.AddTask(new CobjtQuitLogin());
    // The timer is parented to this object; each call starts its own countdown.
    auto* quitTimer = new QTimer(this);
    connect(quitTimer, &QTimer::timeout, QCoreApplication::instance(), &QCoreApplication::quit);
    quitTimer->start(graceMs);
}

void CObjControl::ShowStatusText(const QString& text)
{
    if (m_pMainWindow != nullptr)
        m_pMainWindow->ShowStatusText(text);
}

void CObjControl::ClearStatusText(const QString& shown)
{
    if (m_pMainWindow != nullptr && m_pMainWindow->StatusText() == shown)
        m_pMainWindow->ShowStatusText(QString());
}

void CObjControl::SetMainTitle(const QString& text)
{
    if (m_pMainWindow != nullptr)
        m_pMainWindow->SetTitle(text);
}

// Slots whose work belongs to the box lists, sending, receiving, states,
// viewing and the upgrade check live in the files named after that work.
// A phone fax's download: no task of this client reports one yet.
void CObjControl::GetRPoolRetrEvent(CXEvent* event)
{
    const auto* retrieval = static_cast<XGetRPoolRetrEvent*>(event);
    // State 2 ends the download. Other states show the byte counts as KB with two decimals, e.g.
    // 1536 of 10240 gives 1.50KB / 10.00KB.
    if (retrieval->m_cState == 2)
    {
        ShowStatusText(QStringLiteral("电话传真下载完成!"));
        return;
    }
    ShowStatusText(QStringLiteral("任务[下载电话传真]  进度:已经下载 %1KB / %2KB")
                       .arg(retrieval->m_nDone / 1024.0, 0, 'f', 2)
                       .arg(retrieval->m_nTotal / 1024.0, 0, 'f', 2));
}
