#include "CObjControl.h"
#include "FaxSearchControl.h"
#include "PageTextControl.h"
#include "PageTextReading.h"
#include "ReceiveControl.h"
#include "SendControl.h"
#include "SendReports.h"

#include "CExFun.h"
#include "CObjConfig.h"
#include "CObjCurrentUser.h"
#include "CObjMain.h"
#include "CObjModemRecv.h"
#include "CObjMsgPool.h"
#include "CObjSubject.h"
#include "CdlgLogin.h"
#include "CdlgModemMessage.h"
#include "CdlgTessary.h"
#include "CobjTaskPool.h"
#include "CobjtClientInfo.h"
#include "CobjtQuitLogin.h"
#include "Constants.h"
#include "ConversionProgressText.h"
#include "ConvertThread.h"
#include "GbkCodec.h"
#include "PageWidget.h"
#include "TaskRequest.h"
#include "XEvents.h"
#include "XQTcpSocket.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>
#include <QTreeWidget>

CObjControl* CObjControl::s_pInstance = nullptr;

namespace
{
// The uninstall entry the client's version is written to at every start.
const char* const kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// Ticks of one second between two heartbeats.
constexpr unsigned kTicksPerHeartbeat = 10;
// The server answers every heartbeat: a connection that brought nothing
// since this many of them went out is taken for dead.
constexpr int kUnansweredHeartbeats = 3;
// Message-pool timer calls per one-second tick.
constexpr unsigned char kPoolTicksPerSecond = 2;
constexpr int kMsgPoolInterval = 500;
constexpr int kQuitGrace = 4000;
} // namespace

CObjControl::CObjControl(QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags), m_pMainWindow(qobject_cast<CdlgTessary*>(parent)),
      m_strTitle(QStringLiteral("Marovia电子传真"))
{
    m_pConvertThread = new ConvertThread(ConvertThread::IntoPool(GetObjMain()->GetMsgPool()));
    GetObjMain()->GetSubject()->Attach(this);
    m_pBoxes = new BoxControl(this);
    m_pSending = new SendControl(*this);
    m_pReceiving = new ReceiveControl(*this);
    const auto showListTip = [this](const QString& text)
    { ShowInfoTag(m_pMainWindow != nullptr ? m_pMainWindow->ui.tree_FaxList : nullptr, text, 1); };
    connect(m_pSending, &SendControl::listTip, this, showListTip);
    connect(m_pReceiving, &ReceiveControl::listTip, this, showListTip);

    m_pTimerMsgPool = StartTimer(kMsgPoolInterval, &CObjControl::Time_MessagePool);
    WireSendReports();
    m_pTimerLoginAgain = new QTimer(this);
    connect(m_pTimerLoginAgain, &QTimer::timeout, this, &CObjControl::Time_LoginAgain);

    // Without a main window the navigator stays with the controller.
    m_pPageWidget = new PageWidget(3, this);
    m_pPageWidget->setPageCount(1);
    m_pPageWidget->goToPage(1, false);
    connect(m_pPageWidget, &PageWidget::currentPageChanged, this, &CObjControl::currentPageChanged);
    if (m_pMainWindow != nullptr)
        AttachMainWindow(m_pMainWindow);

    CExFun::SetRegValue(REG_ROOT_LOCAL_MACHINE,
                        std::string(kUninstallKey) + GbkCodec::FromUnicode(m_strTitle),
                        "DisplayVersion", VER_CLIENT);
}

CObjControl::~CObjControl()
{
    GetObjMain()->GetSubject()->Detach(this);
    // A downloader still running is ended with its QProcess when the children
    // go; its finished signal must not reach this half-destroyed object.
    for (QProcess* process : findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly))
        disconnect(process, nullptr, this, nullptr);
    DeleteTagWindow();
    delete m_pBtnEmptyRecycle;
    // The self-test may be inside Ghostscript or LibreOffice: deleting it
    // waits for it, never terminates it (a thread killed there leaves its
    // locks held).
    delete m_pConvertThread;
    delete m_pdlgModemMessage;
    delete m_pdlgLogin;
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

void CObjControl::AttachMainWindow(CdlgTessary* window)
{
    m_pMainWindow = window;
    // Made before the window, it comes in as a top-level's size: hidden, it
    // never covers the window's rows and menus.
    if (parentWidget() != window)
    {
        setParent(window);
        hide();
    }
    m_pMainWindow->ui.horizontalLayout_2->insertWidget(0, m_pPageWidget, 0, Qt::Alignment());
    m_pMainWindow->ShowBoxes(m_pBoxes);
    m_pSearch = new FaxSearchControl(*this, *m_pMainWindow);
    m_pPageText = new PageTextControl(
        *m_pMainWindow, [this] { return GetCurFaxId(); }, this);
    connect(m_pBoxes, &BoxControl::countsChanged, m_pPageText, &PageTextControl::ReadNew);
    ModemMonitor(); // the modem's first report comes with the login: it is ready by then
}

// Made at its first message or when asked for: the start does without it.
CdlgModemMessage* CObjControl::ModemMonitor()
{
    if (m_pdlgModemMessage == nullptr)
    {
        m_pdlgModemMessage = new CdlgModemMessage(nullptr);
        m_pdlgModemMessage->setModal(false);
        m_pdlgModemMessage->hide();
    }
    return m_pdlgModemMessage;
}

void CObjControl::SetMainWindowMaker(MainWindowMaker maker)
{
    m_makeMainWindow = std::move(maker);
}

void CObjControl::MakeMainWindow()
{
    if (m_pMainWindow != nullptr || !m_makeMainWindow)
        return;
    const MainWindowMaker make = std::move(m_makeMainWindow);
    m_makeMainWindow = nullptr;
    AttachMainWindow(make());
}

CObjControl* CObjControl::Instance(QWidget* parent)
{
    if (s_pInstance == nullptr)
        s_pInstance = new CObjControl(parent, Qt::WindowFlags());
    return s_pInstance;
}

void CObjControl::Release()
{
    delete s_pInstance;
    s_pInstance = nullptr;
}

QTimer* CObjControl::StartTimer(int interval, void (CObjControl::*slot)())
{
    return StartTimer(interval, [this, slot] { (this->*slot)(); });
}

QTimer* CObjControl::StartTimer(int interval, std::function<void()> tick)
{
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, std::move(tick));
    timer->start(interval);
    return timer;
}

CdlgTessary* CObjControl::GetdlgTessary()
{
    return m_pMainWindow;
}

CdlgCreateFax* CObjControl::GetdlgCreateFax()
{
    return nullptr;
}

CdlgSysOption* CObjControl::GetdlgSysOption()
{
    return nullptr;
}

void CObjControl::UpdateObserver(CXEvent* event)
{
    switch (event->GetType())
    {
    case XEVENT_LOGIN:
        LoginEvent(event);
        break;
    case XEVENT_CLOSE_SOCKET:
        CloseSocketEvent(event);
        break;
    case XEVENT_CONNECT_SOCKET:
        ConnectSocketEvent(event);
        break;
    case XEVENT_GET_RPOOL_LIST:
        GetRPoolListEvent(static_cast<XGetRPoolListEvent*>(event));
        break;
    case XEVENT_GET_RPOOL_RETR:
        GetRPoolRetrEvent(event);
        break;
    case XEVENT_GET_FAX_LIST:
    {
        const int count = static_cast<XGetFaxListEvent*>(event)->m_nCount;
        if (count != 0)
        {
            ShowStatusText(
                QStringLiteral("任务[获取传真列表]  进度:已经收取%1份").arg(unsigned(count)));
            break;
        }
        m_pBoxes->UpdateBoxCounts();
        RefreshFaxList();
        ShowStatusText(QStringLiteral("任务[获取传真列表]  进度:完成"));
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
        if (tip->m_cLevel == 1)
            ShowMessageLater(GbkCodec::ToUnicode(tip->m_strText));
        else if (tip->m_cLevel == 2)
            ShowMessageLater(QStringLiteral("异常显示窗口..."));
        break;
    }
    case XEVENT_UPDATE:
        UpdateEvent(event);
        break;
    case XEVENT_MODEM_DEVICE:
    {
        const auto* report = static_cast<XModemDeviceEvent*>(event);
        ModemMonitor()->AddMessage(GbkCodec::ToUnicode(report->m_strText));
        if (CObjModemRecv::IsMissingModemText(report->m_strText))
            ShowStatusText(GbkCodec::ToUnicode(report->m_strText).simplified());
        if (report->m_bRinging)
            ModemMonitor()->setVisible(true);
        break;
    }
    case XEVENT_MODEM_NEWFAX:
        if (m_pPageText != nullptr)
            m_pPageText->ReadNew();
        m_pBoxes->UpdateBoxCounts();
        if (m_pBoxes->GetCurSelGroup() == GROUP_INBOX)
            RefreshFaxList();
        break;
    case XEVENT_TIMER_LOOP:
        if (++m_nTimerLoops >= kTicksPerHeartbeat)
        {
            Time_Heartbeat();
            m_nTimerLoops = 0;
        }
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
    QTimer::singleShot(0, this, [text]() { CExFun::ShowMessage(text); });
}

void CObjControl::ShowMessageNow(const QString& text)
{
    CExFun::ShowMessage(text);
}

void CObjControl::Time_MessagePool()
{
    MakeMainWindow(); // the messages may reach the main window
    GetObjMain()->GetMsgPool()->DispatchOne();
    if (++m_nPoolTicks < kPoolTicksPerSecond)
        return;
    m_nPoolTicks = 0;
    XTimerLoopEvent tick;
    GetObjMain()->Notify(&tick);
}

void CObjControl::Time_Heartbeat()
{
    CObjMain* hub = GetObjMain();
    if (hub->GetCurrentUser()->IsOnline() && hub->GetSocket()->DropIfUnheard(kUnansweredHeartbeats))
        return; // the close starts the reconnect
    if (!hub->GetSocket()->IsIdle() || !hub->GetCurrentUser()->IsOnline())
        return;
    // No task: the heartbeat carries no call reference and awaits no answer.
    LINE_MSG_Auth_Heartbeat heartbeat;
    SetRequestHead(0, heartbeat);
    if (SendRequest(heartbeat))
        hub->GetSocket()->NoteHeartbeatSent();

    if (hub->GetTaskPool()->GetTaskCount() != 0)
        return;
    std::string text;
    const int id = hub->GetFirstFeedback(text);
    if (text.empty())
        return;
    auto* report = new CobjtClientInfo();
    report->m_nFeedbackId = id;
    report->m_strText = text;
    hub->AddTask(report);
}

bool CObjControl::Ctl_Logout(Relogin next)
{
    // Compose windows, the address book, dialogs: the account's, all but the
    // main window. One that asks and is told 取消 keeps the session.
    for (QWidget* window : QApplication::topLevelWidgets())
    {
        if (window == m_pMainWindow || !window->isVisible() || window->isHidden() ||
            window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
            continue;
        if (!window->close())
            return false;
    }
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
    CObjMain* hub = GetObjMain();
    if (!hub->GetCurrentUser()->IsOnline() || !hub->GetSocket()->IsIdle())
    {
        QCoreApplication::quit();
        return;
    }
    hub->AddTask(new CobjtQuitLogin());
    auto* quitTimer = new QTimer(this);
    connect(quitTimer, &QTimer::timeout, qApp, &QCoreApplication::quit);
    quitTimer->start(graceMs);
}

void CObjControl::LoadSkin(const QString& name)
{
    if (name == QStringLiteral("简洁经典"))
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
        GetConfig()->SetString(CONFIG_SKINS, GbkCodec::FromUnicode(name));
    }
    else if (name == QStringLiteral("蓝色天空"))
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        GetConfig()->SetString(CONFIG_SKINS, GbkCodec::FromUnicode(name));
    }
    QFile sheet(QStringLiteral(":/skins/Resources/%1.qss").arg(name));
    QByteArray bytes;
    if (sheet.open(QIODevice::ReadOnly))
        bytes = sheet.readAll();
    qApp->setStyleSheet(GbkCodec::ToUnicode(bytes.toStdString()));
}

void CObjControl::ShowStatusText(const QString& text)
{
    if (m_pMainWindow != nullptr && m_pMainWindow->StatusLabel() != nullptr)
        m_pMainWindow->StatusLabel()->setText(text);
}

void CObjControl::ClearStatusText(const QString& shown)
{
    if (m_pMainWindow != nullptr && m_pMainWindow->StatusLabel() != nullptr &&
        m_pMainWindow->StatusLabel()->text() == shown)
        m_pMainWindow->StatusLabel()->clear();
}

void CObjControl::SetFaxListColumnWidths(const int widths[], int count)
{
    if (m_pMainWindow == nullptr)
        return;
    QTreeWidget* list = m_pMainWindow->ui.tree_FaxList;
    for (int i = 0; i < count; ++i)
        list->setColumnWidth(i, widths[i]);
}

void CObjControl::SetRowColors(QTreeWidgetItem** item, const QBrush& foreground,
                               const QBrush& background)
{
    if (item == nullptr || *item == nullptr)
        return;
    for (int column = 0; column < (*item)->columnCount(); ++column)
    {
        (*item)->setForeground(column, foreground);
        (*item)->setBackground(column, background);
    }
}

void CObjControl::SetMainTitle(const QString& text)
{
    if (m_pMainWindow != nullptr)
        m_pMainWindow->setWindowTitle(text);
}

// Slots whose work belongs to the box lists, sending, receiving, states,
// viewing and the upgrade check live in the files named after that work.
void CObjControl::GetRPoolRetrEvent(CXEvent*) {}
