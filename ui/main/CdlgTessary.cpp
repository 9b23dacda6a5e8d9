/*
 * Builds the client's main window: a box tree on the left, and on the right a fax list above a
 * page viewer, with a menu bar, toolbar, status bar and a tray icon with its own menu.
 * Ui_QT_CdlgTessary::setupUi creates the widgets and the shared actions. The constructor then puts
 * the image widget into the scroll area, adds a page navigator and a list pager, and wires every
 * action in makeConnections. Most slots only forward to the controller given by SetControl, after
 * checking that one is set. ShowBoxes builds the box, list and row-command views that the event
 * filter and several slots use once they exist. Closing and minimising go to the tray when one is
 * in use; otherwise closing asks whether to quit.
 */
#include "CdlgTessary.h"
#include "BoxTreeView.h"
#include "FaxListView.h"
#include "FaxRowCommands.h"
#include "FaxSearchPane.h"

#include "AccountControl.h"
#include "AddressBookControl.h"
#include "CObjConfig.h"
#include "CObjControl.h"
#include "CdlgAbout.h"
#include "CdlgAddressBook.h"
#include "CdlgFeedback.h"
#include "CdlgImgwidget.h"
#include "CdlgModifyPass.h"
#include "CdlgSysOption.h"
#include "CdlgTag.h"
#include "CentreOnDesktop.h"
#include "FaxBoxCatalogue.h"
#include "GbkCodec.h"
#include "MessageSink.h"
#include "ModemControl.h"
#include "PageTextControl.h"
#include "PageViewNavigator.h"
#include "PageWidget.h"
#include "ReceiveControl.h"
#include "SendControl.h"
#include "SessionControl.h"
#include "UpgradeControl.h"
#include "WebPages.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopWidget>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

// Guards against a second options dialog. The dialog lives on the stack in Ctl_Options, and this
// QPointer turns null when it is destroyed, so the next request opens a new one.
QPointer<QDialog> CdlgTessary::s_pOptions;

namespace
{
// Looks a picture up by file name in the main picture resource folder. The name is appended as
// Latin-1, so only plain ASCII file names resolve.
QIcon MainIcon(const char* file)
{
    return QIcon(QStringLiteral(":/png_main/Resources/png_main/") + QLatin1String(file));
}

// Each action is parented to the main window and lives as long as it. A null icon leaves the
// action without one. An empty tooltip leaves Qt's default, which is the action text.
QAction* MakeAction(QMainWindow* window, const char* name, const QString& text, const char* icon,
                    const QString& toolTip = QString())
{
    auto* action = new QAction(window);
    action->setObjectName(QLatin1String(name));
    action->setText(text);
    if (icon != nullptr)
        action->setIcon(MainIcon(icon));
    if (!toolTip.isEmpty())
        action->setToolTip(toolTip);
    return action;
}

// Declared ahead so MakeTextPageButton, defined first, can build on it.
QToolButton* MakePageButton(QWidget* parent, const char* name, const QString& toolTip,
                            const char* icon);

// Page-strip buttons that show a short text, such as the arrows or plus and minus signs, instead
// of a picture.
QToolButton* MakeTextPageButton(QWidget* parent, const char* name, const QString& toolTip,
                                const QString& text)
{
    QToolButton* button = MakePageButton(parent, name, toolTip, nullptr);
    button->setText(text);
    return button;
}

// A fixed size policy with a 30-pixel minimum width keeps the strip's buttons from stretching with
// the window. Auto-raise draws them flat until the mouse is over them.
QToolButton* MakePageButton(QWidget* parent, const char* name, const QString& toolTip,
                            const char* icon)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setMinimumWidth(30);
    button->setAutoRaise(true);
    button->setAutoRepeat(false);
    button->setToolTip(toolTip);
    if (icon != nullptr)
        button->setIcon(MainIcon(icon));
    return button;
}

// Stores the box id in column 0 under kBoxIdRole; Ctl_CheckSendStates reads it back there to learn
// which box was clicked. The shown name is decoded from UTF-8 bytes.
QTreeWidgetItem* AddBox(QTreeWidgetItem* parent, const FaxBoxCatalogue::Entry& box)
{
    auto* item = new QTreeWidgetItem(parent, QStringList(QString::fromUtf8(box.name)));
    item->setData(0, Ui_QT_CdlgTessary::kBoxIdRole, int(box.box));
    if (box.icon != nullptr)
        item->setIcon(0, MainIcon(box.icon));
    return item;
}
} // namespace

// Actions are made first because the toolbar and menus add them. The tree and the list are created
// inside their splitters before their setup helpers configure them. The lower widget and its
// vertical layout must exist before setupPageStrip fills them.
void Ui_QT_CdlgTessary::setupUi(QMainWindow* window)
{
    window->setObjectName(QStringLiteral("QT_CdlgTessary"));
    // The starting width matches the menu bar geometry set in setupMenus.
    window->resize(1022, 644);
    window->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    window->setWindowIcon(MainIcon("Tessary.png"));
    window->setWindowTitle(QStringLiteral("Marovia传真"));
    setupActions(window);

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    horizontalLayout = new QHBoxLayout(centralWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(11, 11, 11, 11);
    // The outer splitter puts the box tree beside the right side; the inner vertical one stacks
    // the fax list above the page viewer.
    splitter_2 = new QSplitter(Qt::Horizontal, centralWidget);
    splitter_2->setObjectName(QStringLiteral("splitter_2"));
    horizontalLayout->addWidget(splitter_2);

    tree_GroupBox = new QTreeWidget(splitter_2);
    setupBoxTree();
    // The boxes stay readable in a narrow window: the lists give way first.
    tree_GroupBox->setMinimumWidth(150);
    splitter = new QSplitter(Qt::Vertical, splitter_2);
    splitter->setObjectName(QStringLiteral("splitter"));
    tree_FaxList = new QTreeWidget(splitter);
    setupFaxList();
    widget = new QWidget(splitter);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setMinimumHeight(40);
    verticalLayout = new QVBoxLayout(widget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    // Only the layout's default bottom margin is read (the null pointers skip the other three), so
    // the strip and viewer keep it while the other sides are zeroed.
    int bottom = 0;
    verticalLayout->getContentsMargins(nullptr, nullptr, nullptr, &bottom);
    verticalLayout->setContentsMargins(0, 0, 0, bottom);
    setupPageStrip();
    window->setCentralWidget(centralWidget);

    setupMenus(window);
    mainToolBar = new QToolBar(window);
    mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    mainToolBar->setCursor(Qt::PointingHandCursor);
    mainToolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    mainToolBar->setMovable(false);
    mainToolBar->setFloatable(false);
    mainToolBar->setIconSize(QSize(60, 40));
    mainToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    window->addToolBar(Qt::TopToolBarArea, mainToolBar);
    // The toolbar's order at this point. The constructor later inserts the print menu and a
    // separator before the delete action, which gives the order toolbarEntries relies on.
    for (QAction* action : {CtlTbarSendFax, CtlTbarChangSend, CtlTbarCreateFax, CtlTbarDelFax,
                            CtlTbarLookOrStamp, CtlTbarAddress})
        mainToolBar->addAction(action);

    statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    window->setStatusBar(statusBar);
}

// Every action exists once. The menus, toolbar, tray menu and RowCommandAction all hand out these
// same objects, so enabling or disabling one changes it in every place it appears.
void Ui_QT_CdlgTessary::setupActions(QMainWindow* w)
{
    CtlMenuMainPage =
        MakeAction(w, "CtlMenuMainPage", QStringLiteral("官方主页"), "main_homePage.png");
    CtlMenuUpdate = MakeAction(w, "CtlMenuUpdate", QStringLiteral("更新程序"), "main_upgrade.png");
    CtlMenuAbout = MakeAction(w, "CtlMenuAbout", QStringLiteral("关于"), "main_about.png");
    CtlMenuOptionSeting =
        MakeAction(w, "CtlMenuOptionSeting", QStringLiteral("选项设置"), "shezhi.png");
    CtlMenuModifyPass =
        MakeAction(w, "CtlMenuModifyPass", QStringLiteral("修改密码"), "main_ModifyPass.png");
    CtlMenuCheckState = MakeAction(w, "CtlMenuCheckState", QStringLiteral("检查传真状态"), nullptr);
    CtlTbarCreateFax = MakeAction(w, "CtlTbarCreateFax", QStringLiteral("写新传真"), "write.png");
    CtlTbarDelFax = MakeAction(w, "CtlTbarDelFax", QStringLiteral("删除 "), "delete.png");
    CtlTbarReceiveFax =
        MakeAction(w, "CtlTbarReceiveFax", QStringLiteral("收取传真"), "receive.png");
    CtlTbarSendFax = MakeAction(w, "CtlTbarSendFax", QStringLiteral("发送传真"), "send.png",
                                QStringLiteral("发送传真"));
    CtlTbarChangSend = MakeAction(w, "CtlTbarChangSend", QStringLiteral("转发"), "ChangeSend.png",
                                  QStringLiteral("转发"));
    CtlTbarEmpty =
        MakeAction(w, "CtlTbarEmpty", QStringLiteral("清空"), "empty.png", QStringLiteral("清空"));
    CtlTbarLookOrStamp = MakeAction(w, "CtlTbarLookOrStamp", QStringLiteral("查看/盖章"),
                                    "qian.png", QStringLiteral("盖章/签名"));
    CtlTbarAddress = MakeAction(w, "CtlTbarAddress", QStringLiteral("通讯录"), "address.png",
                                QStringLiteral("通讯录"));
    CtlTbarExit =
        MakeAction(w, "CtlTbarExit", QStringLiteral("退出"), "exit.png", QStringLiteral("退出"));
    action_TifSaveAs = MakeAction(w, "action_TifSaveAs", QStringLiteral("传真另存为"),
                                  "main_SaveAs.png", QStringLiteral("传真另存为"));
    action_Restore = MakeAction(w, "action_Restore", QStringLiteral("还原"), "main_Restore.png",
                                QStringLiteral("还原"));
    action_SendReport = MakeAction(w, "action_SendReport", QStringLiteral("发送报告"),
                                   "main_SaveAs.png", QStringLiteral("发送报告"));
    OptionAction = MakeAction(w, "OptionAction", QStringLiteral("选项设置"), "shezhi.png",
                              QStringLiteral("选项设置"));
    restoreAction = MakeAction(w, "restoreAction", QStringLiteral("显示(隐藏)窗口"), "windows.png",
                               QStringLiteral("显示(隐藏)窗口"));
    quitAction =
        MakeAction(w, "quitAction", QStringLiteral("退出"), "exit.png", QStringLiteral("退出"));
    action_ModemListen = MakeAction(w, "action_ModemListen", QStringLiteral("传真监视器"),
                                    "main_FaxListen.png", QStringLiteral("传真监视器"));
    action_PrintPreview = MakeAction(w, "action_PrintPreview", QStringLiteral("打印预览"), nullptr,
                                     QStringLiteral("打印预览"));
    action_BatchPrint = MakeAction(w, "action_BatchPrint", QStringLiteral("批量打印"), nullptr,
                                   QStringLiteral("批量打印"));
    action_UserInfo =
        MakeAction(w, "action_UserInfo", QStringLiteral("用户信息"), "main_userInfo.png");
    action_GetFaxListAgain = MakeAction(w, "action_GetFaxListAgain",
                                        QStringLiteral("重新获取所有传真列表"), "againList.png");
    action_StopSend = MakeAction(w, "action_StopSend", QStringLiteral("停止发送"), nullptr);
    action_PauseSend = MakeAction(w, "action_PauseSend", QStringLiteral("暂停发送"), nullptr,
                                  QStringLiteral("暂停发送"));
    action_ContinueSend = MakeAction(w, "action_ContinueSend", QStringLiteral("继续发送"), nullptr);
    action_feedback =
        MakeAction(w, "action_feedback", QStringLiteral("问题反馈与建议"), "main_feedback.png");
    action_downOrCreate = MakeAction(w, "action_downOrCreate", QStringLiteral("下载/生成图像"),
                                     nullptr, QStringLiteral("下载/生成图像"));
    action_OpenFax = MakeAction(w, "action_OpenFax", QStringLiteral("打开编辑"), nullptr,
                                QStringLiteral("打开编辑"));
    action_Logout = MakeAction(w, "action_Logout", QStringLiteral("注销"), nullptr);
    action_SwitchAccount =
        MakeAction(w, "action_SwitchAccount", QStringLiteral("切换账号"), nullptr);
}

// The hidden header and the fixed horizontal policy, capped at 260 pixels, keep the tree at its
// width while the window grows; the lists take the extra room.
void Ui_QT_CdlgTessary::setupBoxTree()
{
    tree_GroupBox->setObjectName(QStringLiteral("tree_GroupBox"));
    tree_GroupBox->setColumnCount(1);
    tree_GroupBox->setHeaderLabel(QStringLiteral("文件夹"));
    tree_GroupBox->setHeaderHidden(true);
    tree_GroupBox->setRootIsDecorated(true);
    tree_GroupBox->setItemsExpandable(true);
    tree_GroupBox->setAllColumnsShowFocus(true);
    tree_GroupBox->setFocusPolicy(Qt::NoFocus);
    tree_GroupBox->viewport()->setCursor(Qt::ArrowCursor);
    tree_GroupBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    tree_GroupBox->setMinimumSize(1, 0);
    tree_GroupBox->setMaximumWidth(260);
    tree_GroupBox->setBaseSize(1, 0);

    // The top item has no id in kBoxIdRole, so a click on it reads 0 in Ctl_CheckSendStates.
    auto* top = new QTreeWidgetItem(tree_GroupBox, QStringList(QStringLiteral("Marovia传真管理")));
    // Maps each box id to its tree item, seeded with the top item for the None parent.
    QHash<int, QTreeWidgetItem*> boxes{{FaxBoxCatalogue::None, top}};
    // Each catalogue entry goes under the item of its parent id. An id not yet in the hash falls
    // back to the top item, so a child nests only if its parent comes earlier in Boxes(). For
    // example, an entry whose parent is None, or whose parent is listed after it, lands directly
    // under the top item.
    for (const FaxBoxCatalogue::Entry& box : FaxBoxCatalogue::Boxes())
        boxes.insert(box.box, AddBox(boxes.value(box.parent, top), box));
}

// The list has three columns: subject, fax and date-time. itemEntered treats index 1, the fax
// column, as the one whose pop-up may stay open.
void Ui_QT_CdlgTessary::setupFaxList()
{
    tree_FaxList->setObjectName(QStringLiteral("tree_FaxList"));
    tree_FaxList->setHeaderLabels(
        {QStringLiteral("主题"), QStringLiteral("传真"), QStringLiteral("日期时间")});
    tree_FaxList->setFocusPolicy(Qt::WheelFocus);
    tree_FaxList->setAutoFillBackground(false);
    // Fixes every row at 18 pixels and gives selected rows white text on a dark blue ground.
    tree_FaxList->setStyleSheet(
        QStringLiteral("QTreeWidget::item{height:18px;}\n"
                       "QTreeWidget::item:selected{color: rgb(255, 255, 255);"
                       "background-color: rgb(10, 36, 106);}"));
    tree_FaxList->setFrameShadow(QFrame::Sunken);
    tree_FaxList->setDragEnabled(false);
    tree_FaxList->setAlternatingRowColors(true);
    // Every row is one line of text beside an icon: the list need not
    // measure each row it lays out.
    tree_FaxList->setUniformRowHeights(true);
    // Several rows can be selected with Shift and Ctrl, always whole rows, which the batch and
    // delete commands of the controller work on.
    tree_FaxList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_FaxList->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_FaxList->setIconSize(QSize(32, 32));
    tree_FaxList->setRootIsDecorated(true);
    tree_FaxList->setUniformRowHeights(true);
    tree_FaxList->setSortingEnabled(true);
    tree_FaxList->setAllColumnsShowFocus(true);
    tree_FaxList->header()->setHighlightSections(false);
}

// An expanding spacer comes first and pushes the controls to the right. The constructor later
// inserts the list pager at index 0, before the spacer, so the pager sits on the left.
void Ui_QT_CdlgTessary::setupPageStrip()
{
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(6);
    // The 40x20 spacer grows to take all free width, so the controls keep their own sizes.
    horizontalLayout_2->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btn_RotateLeft = MakePageButton(widget, "btn_RotateLeft", QStringLiteral("逆时钟旋转90度"),
                                    "rotateLeft.png");
    btn_Rotate =
        MakePageButton(widget, "btn_Rotate", QStringLiteral("顺时钟旋转90度"), "rotateRight.png");
    btn_BackPage =
        MakePageButton(widget, "btn_BackPage", QStringLiteral("上一页"), "main_Lastpage.png");
    edt_Page = new QLineEdit(widget);
    edt_Page->setObjectName(QStringLiteral("edt_Page"));
    edt_Page->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    edt_Page->setAlignment(Qt::AlignCenter);
    edt_Page->setToolTip(QStringLiteral("输入页码后按回车转到该页"));
    btn_NextPage =
        MakePageButton(widget, "btn_NextPage", QStringLiteral("下一页"), "main_NextPage.png");
    btn_FirstPage =
        MakeTextPageButton(widget, "btn_FirstPage", QStringLiteral("第一页"), QStringLiteral("|<"));
    btn_LastPage = MakeTextPageButton(widget, "btn_LastPage", QStringLiteral("最后一页"),
                                      QStringLiteral(">|"));
    btn_ZoomOut =
        MakeTextPageButton(widget, "btn_ZoomOut", QStringLiteral("缩小"), QStringLiteral("-"));
    btn_ZoomIn =
        MakeTextPageButton(widget, "btn_ZoomIn", QStringLiteral("放大"), QStringLiteral("+"));
    btn_PageText =
        MakeTextPageButton(widget, "btn_PageText", QStringLiteral("显示并复制页面上识别出的文字"),
                           QStringLiteral("识别的文字"));
    combo_Zoom = new QComboBox(widget);
    combo_Zoom->setObjectName(QStringLiteral("combo_Zoom"));
    combo_Zoom->setToolTip(QStringLiteral("缩放"));
    combo_Zoom->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The controls appear in this order from left to right after the spacer: page text, the two
    // rotations, first, back, page number, next, last, then zoom out, the zoom box and zoom in.
    for (QWidget* w : std::initializer_list<QWidget*>{
             btn_PageText, btn_RotateLeft, btn_Rotate, btn_FirstPage, btn_BackPage, edt_Page,
             btn_NextPage, btn_LastPage, btn_ZoomOut, combo_Zoom, btn_ZoomIn})
        horizontalLayout_2->addWidget(w);
    verticalLayout->addLayout(horizontalLayout_2);

    // Nothing scrolls until the page is taller than 150 pixels. widgetResizable lets the scroll
    // area size its content to the viewport when the content allows.
    scrollArea = new QScrollArea(widget);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setMinimumHeight(150);
    scrollArea->setWidgetResizable(true);
    // A placeholder only; the constructor replaces it with the image widget.
    scrollAreaWidgetContents_2 = new QWidget();
    scrollAreaWidgetContents_2->setObjectName(QStringLiteral("scrollAreaWidgetContents_2"));
    scrollAreaWidgetContents_2->setGeometry(0, 0, 737, 212);
    scrollArea->setWidget(scrollAreaWidgetContents_2);
    verticalLayout->addWidget(scrollArea);
}

// The letters after & give Alt shortcuts for the four menus. The help menu is filled from a list
// in the order shown.
void Ui_QT_CdlgTessary::setupMenus(QMainWindow* window)
{
    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuBar->setGeometry(0, 0, 1022, 23);
    // addMenu creates each menu as a child of the menu bar, so the pointers stay valid as long as
    // the menu bar lives.
    menu = menuBar->addMenu(QStringLiteral("文件(&F)"));
    menu->setObjectName(QStringLiteral("menu"));
    menu_2 = menuBar->addMenu(QStringLiteral("传真(&R)"));
    menu_2->setObjectName(QStringLiteral("menu_2"));
    menu_3 = menuBar->addMenu(QStringLiteral("工具(&B)"));
    menu_3->setObjectName(QStringLiteral("menu_3"));
    menu_4 = menuBar->addMenu(QStringLiteral("帮助(&H)"));
    menu_4->setObjectName(QStringLiteral("menu_4"));
    menu->addAction(CtlTbarReceiveFax);
    menu->addAction(CtlTbarSendFax);
    menu->addSeparator();
    menu->addAction(action_Logout);
    menu->addAction(action_SwitchAccount);
    menu->addAction(CtlTbarExit);
    menu_2->addAction(CtlTbarCreateFax);
    menu_2->addAction(action_SendReport);
    menu_2->addSeparator();
    menu_2->addAction(action_GetFaxListAgain);
    menu_3->addAction(CtlTbarAddress);
    menu_3->addAction(CtlMenuOptionSeting);
    menu_3->addAction(CtlMenuModifyPass);
    menu_3->addSeparator();
    menu_3->addAction(action_ModemListen);
    for (QAction* action :
         {CtlMenuMainPage, action_UserInfo, CtlMenuUpdate, action_feedback, CtlMenuAbout})
        menu_4->addAction(action);
    window->setMenuBar(menuBar);
}

// The order matters. setupUi must run before anything touches ui. The navigator needs the image
// widget and the page controls. makeConnections comes last because it uses the print menu,
// navigator and list pager made here.
CdlgTessary::CdlgTessary(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags)
{
    ui.setupUi(this);
    // Places the window in the middle of the desktop before it is first shown.
    CentreOnDesktop(this);
    // Trays come and go (a panel restarted, an extension turned off).
    m_trayWatch.setInterval(2000);
    connect(&m_trayWatch, &QTimer::timeout, this, &CdlgTessary::WatchTray);

    // Qt emits itemEntered only with mouse tracking on, and itemEntered hides the fax-number
    // pop-up when the mouse leaves that column.
    ui.tree_FaxList->setMouseTracking(true);
    // The list's resize and timer events re-place the row buttons. The toolbar and menu bar
    // filters swallow their right-click menus (see eventFilter).
    ui.tree_FaxList->installEventFilter(this);
    ui.mainToolBar->installEventFilter(this);
    ui.menuBar->installEventFilter(this);
    // The send-tip pop-up is built hidden up front, so the destructor and eventFilter always have
    // an object to compare against.
    initFSendTip();

    // Parented to the toolbar. Triggering the menu's own action prints the current fax
    // (Ctl_PrintFax), while its entries offer batch print and preview.
    m_pPrintMenu = new QMenu(ui.mainToolBar);
    m_pPrintMenu->addAction(ui.action_BatchPrint);
    m_pPrintMenu->addAction(ui.action_PrintPreview);
    m_pPrintMenu->menuAction()->setIcon(MainIcon("shouda.png"));
    m_pPrintMenu->menuAction()->setText(QStringLiteral("打印传真"));
    // Inserting before the delete action puts the print menu at index 3 of toolbarEntries, between
    // "write new fax" and "delete".
    ui.mainToolBar->insertAction(ui.CtlTbarDelFax, m_pPrintMenu->menuAction());
    ui.mainToolBar->insertSeparator(ui.CtlTbarDelFax);

    // Expands every level of the box hierarchy; items then get 25-pixel rows.
    ui.tree_GroupBox->expandAll();
    ui.tree_GroupBox->setStyleSheet(QStringLiteral("QTreeWidget::item{height:25px}"));

    // The minimum size comes from the hint of the still-empty label, so the status text never
    // pushes the permanent widgets out.
    m_pStatusLabel = new QLabel(tr(""), this);
    m_pStatusLabel->setObjectName(QStringLiteral("label_Status"));
    m_pStatusLabel->setAlignment(Qt::AlignHCenter);
    m_pStatusLabel->setMinimumSize(m_pStatusLabel->sizeHint());
    m_pStatusLabel->setStyleSheet(QStringLiteral("color: rgb(0, 0, 127);"));
    ui.statusBar->addWidget(m_pStatusLabel, 0);
    // A permanent widget sits on the right of the status bar. It stays hidden until
    // ShowPageTextProgress is given non-empty text.
    m_pPageTextProgress = new QLabel(this);
    m_pPageTextProgress->setObjectName(QStringLiteral("label_PageText"));
    m_pPageTextProgress->hide();
    ui.statusBar->addPermanentWidget(m_pPageTextProgress, 0);

    // The starting split gives the tree 260 pixels, its maximum width, and the rest to the lists.
    ui.splitter_2->setSizes({260, 900});
    // The image widget is created as a child of the scroll area and then set as its content.
    m_pImgWidget = new CdlgImgwidget(ui.scrollArea);
    ui.scrollArea->setBackgroundRole(QPalette::Dark);
    // With the size hint ignored, the scroll area and navigator decide the image widget's size,
    // not the picture's natural size.
    m_pImgWidget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The form's placeholder goes with the scroll area's old widget.
    ui.scrollArea->setWidget(m_pImgWidget);
    // setWidget destroys the previous content widget. The ui pointer is moved to the image widget
    // so it never refers to the deleted placeholder.
    ui.scrollAreaWidgetContents_2 = m_pImgWidget;
    // The navigator ties the image widget, scroll area, page-number field and zoom box together.
    // The page, zoom and page-text slots below go through it.
    m_pNavigator =
        new PageViewNavigator(m_pImgWidget, ui.scrollArea, ui.edt_Page, ui.combo_Zoom, this);
    // The list pager starts with one page until SetListPageCount tells it how many the controller
    // has.
    m_pListPager = new PageWidget(3, ui.widget);
    m_pListPager->setPageCount(1);
    // Index 0 is before the spacer, which puts the pager at the far left of the strip.
    ui.horizontalLayout_2->insertWidget(0, m_pListPager, 0, Qt::Alignment());
    // Must follow the creation of the print menu, navigator and list pager, which it connects to.
    makeConnections();
}

// Each call adds one more orange button to the status bar. A click asks the controller to update
// now and does nothing without a controller.
void CdlgTessary::ShowUpgradeButton()
{
    auto* button = new QPushButton(tr("点击此处升级程序"));
    button->setObjectName(QStringLiteral("btn_UpgradeNow"));
    button->setStyleSheet(QStringLiteral("background-color:#f36c21"));
    statusBar()->addPermanentWidget(button, 0);
    connect(button, &QPushButton::clicked, this,
            [this]
            {
                if (CObjControl* control = Control())
                    control->Upgrade()->NowUpdateApp();
            });
}

void CdlgTessary::SetTitle(const QString& title)
{
    setWindowTitle(title);
}

void CdlgTessary::ShowStatusText(const QString& text)
{
    m_pStatusLabel->setText(text);
}

QString CdlgTessary::StatusText() const
{
    return m_pStatusLabel->text();
}

// Empty text hides the label, so clearing the progress also removes its space.
void CdlgTessary::ShowPageTextProgress(const QString& text)
{
    m_pPageTextProgress->setText(text);
    m_pPageTextProgress->setVisible(!text.isEmpty());
}

// A new page count always resets the pager to page 1. The second argument here is false, where
// TurnListToPage passes true.
void CdlgTessary::SetListPageCount(int pageCount)
{
    m_pListPager->setPageCount(pageCount);
    m_pListPager->goToPage(1, false);
}

void CdlgTessary::TurnListToPage(int page)
{
    m_pListPager->goToPage(page, true);
}

// Goes through every top-level window except this one, skipping hidden ones, pop-ups and tooltips.
// It stops at the first window that ignores its close event and returns false, leaving the later
// windows open. With no other windows open it returns true.
bool CdlgTessary::CloseAccountWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets())
    {
        if (window == this || !window->isVisible() || window->isHidden() ||
            window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
            continue;
        if (!window->close())
            return false;
    }
    return true;
}

bool CdlgTessary::HasSelectedBox() const
{
    return !ui.tree_GroupBox->selectedItems().isEmpty();
}

// A null controller is stored and nothing else happens, so every forwarding slot then does
// nothing.
void CdlgTessary::SetControl(CObjControl* control)
{
    m_pControl = control;
    if (control == nullptr)
        return;
    // The search pane is created only for the first non-null controller and kept after that.
    if (m_pSearch == nullptr)
        m_pSearch = new FaxSearchPane(*control, *this);
    // Shows the controller's tip as an info tag over the fax list.
    connect(control, &CObjControl::listTipAsked, this,
            [this](const QString& text) { CdlgTag::ShowInfoTag(ui.tree_FaxList, text, 1); });
    connect(control, &CObjControl::emptyRecycleOffered, this,
            [this](bool offered)
            {
                if (m_pRowCommands != nullptr)
                    m_pRowCommands->ShowEmptyRecycleButton(offered);
            });
}

// Hiding the strip also clears the page number, so no stale number stays beside disabled buttons.
void CdlgTessary::EnablePageStrip(bool shown)
{
    if (!shown)
        ui.edt_Page->clear();
    // Only the navigation, rotation and zoom buttons change here; the page-text button and zoom
    // box keep their state.
    for (QToolButton* button : {ui.btn_BackPage, ui.btn_NextPage, ui.btn_Rotate, ui.btn_RotateLeft,
                                ui.btn_FirstPage, ui.btn_LastPage, ui.btn_ZoomIn, ui.btn_ZoomOut})
        button->setEnabled(shown);
    ui.edt_Page->setEnabled(shown);
}

// Gives FaxRowCommands the action behind each row command. Commands not in the table return null.
QAction* CdlgTessary::RowCommandAction(FaxRowCommand command) const
{
    using Entry = std::pair<FaxRowCommand, QAction * Ui_QT_CdlgTessary::*>;
    // Pointers to ui members, so the lookup reads the actions of this window's own ui.
    static const Entry kActions[] = {
        {FaxRowCommand::Forward, &Ui_QT_CdlgTessary::CtlTbarChangSend},
        {FaxRowCommand::SaveImageAs, &Ui_QT_CdlgTessary::action_TifSaveAs},
        {FaxRowCommand::OpenFax, &Ui_QT_CdlgTessary::action_OpenFax},
        {FaxRowCommand::DownloadOrCreate, &Ui_QT_CdlgTessary::action_downOrCreate},
        {FaxRowCommand::PauseSend, &Ui_QT_CdlgTessary::action_PauseSend},
        {FaxRowCommand::ContinueSend, &Ui_QT_CdlgTessary::action_ContinueSend},
        {FaxRowCommand::StopSend, &Ui_QT_CdlgTessary::action_StopSend},
        {FaxRowCommand::SendReport, &Ui_QT_CdlgTessary::action_SendReport},
        {FaxRowCommand::Restore, &Ui_QT_CdlgTessary::action_Restore},
    };
    // A linear search through the nine entries.
    for (const Entry& entry : kActions)
        if (entry.first == command)
            return ui.*entry.second;
    return nullptr;
}

CObjControl* CdlgTessary::Control() const
{
    return m_pControl;
}

// Runs before the ui widgets, which are children of the window, are deleted.
CdlgTessary::~CdlgTessary()
{
    // Closing hides the fax list, which may lay out its columns again and
    // signal it: nothing of this window, half gone by then, may answer.
    QTreeWidget* list = ui.tree_FaxList;
    // Every connection from the list, its header and its scroll bar to this window is cut, so the
    // slots that re-place row buttons cannot run.
    list->disconnect(this);
    list->header()->disconnect(this);
    list->horizontalScrollBar()->disconnect(this);
    // DeleteTagWindow is called here, before the rest of the window is torn down.
    DeleteTagWindow();
    // The tray menu is parented to the desktop widget, not this window, so it is not deleted with
    // the window's children and must be deleted here.
    delete m_pTrayMenu;
    // The pop-up has no parent. Its filter is removed before it is deleted so its destruction
    // events never reach this half-destroyed window.
    if (!FSendTip.isNull())
    {
        FSendTip->removeEventFilter(this);
        delete FSendTip.data();
    }
}

// Each signal is connected once here. The list's itemPressed and itemDoubleClicked each go to two
// slots, which run in the order they are connected.
void CdlgTessary::makeConnections()
{
    connect(ui.btn_PageText, &QToolButton::clicked, this,
            [this]
            {
                CObjControl* control = Control();
                if (control != nullptr && control->PageText() != nullptr)
                    control->PageText()->ShowTextOfCurrent();
            });
    // Choosing a page in the list pager asks the controller for that page of the list.
    connect(m_pListPager, &PageWidget::currentPageChanged, this,
            [this](int page)
            {
                if (CObjControl* control = Control())
                    control->ListPageChosen(page);
            });
    // Clicking the print button itself, rather than opening its menu, prints the current fax.
    connect(m_pPrintMenu->menuAction(), &QAction::triggered, this, &CdlgTessary::Ctl_PrintFax);
    connect(ui.action_PrintPreview, &QAction::triggered, this, &CdlgTessary::Ctl_PrintPreview);
    connect(ui.action_BatchPrint, &QAction::triggered, this, &CdlgTessary::Ctl_BatchPrint);
    connect(ui.btn_Rotate, &QToolButton::clicked, this, &CdlgTessary::Ctl_Rotate);
    connect(ui.btn_RotateLeft, &QToolButton::clicked, this, &CdlgTessary::Ctl_RotateLeft);
    connect(ui.btn_BackPage, &QToolButton::clicked, this, &CdlgTessary::Ctl_BackPage);
    connect(ui.btn_NextPage, &QToolButton::clicked, this, &CdlgTessary::Ctl_NextPage);
    // First, last and zoom go straight to the navigator. Back and next go through window slots.
    connect(ui.btn_FirstPage, &QToolButton::clicked, m_pNavigator, &PageViewNavigator::FirstPage);
    connect(ui.btn_LastPage, &QToolButton::clicked, m_pNavigator, &PageViewNavigator::LastPage);
    connect(ui.btn_ZoomIn, &QToolButton::clicked, m_pNavigator, &PageViewNavigator::ZoomIn);
    connect(ui.btn_ZoomOut, &QToolButton::clicked, m_pNavigator, &PageViewNavigator::ZoomOut);
    connect(ui.CtlMenuUpdate, &QAction::triggered, this, &CdlgTessary::Ctl_UpdateClient);
    connect(ui.action_UserInfo, &QAction::triggered, this, &CdlgTessary::Ctl_UserInfo);
    connect(ui.action_GetFaxListAgain, &QAction::triggered, this,
            &CdlgTessary::Ctl_GetFaxListAgain);
    connect(ui.action_feedback, &QAction::triggered, this, &CdlgTessary::Act_feedback);
    connect(ui.CtlMenuModifyPass, &QAction::triggered, this, &CdlgTessary::Ctl_ModifyPass);
    connect(ui.CtlTbarSendFax, &QAction::triggered, this, &CdlgTessary::Ctl_SendFax);
    connect(ui.CtlTbarReceiveFax, &QAction::triggered, this, &CdlgTessary::Ctl_RecvFax);
    connect(ui.CtlMenuOptionSeting, &QAction::triggered, this, &CdlgTessary::Ctl_Options);
    connect(ui.CtlTbarChangSend, &QAction::triggered, this, &CdlgTessary::Ctl_ChangeSend);
    connect(ui.CtlTbarEmpty, &QAction::triggered, this, &CdlgTessary::Ctl_EmptyRecycleFax);
    connect(ui.CtlTbarDelFax, &QAction::triggered, this, &CdlgTessary::Ctl_DelSelectFax);
    connect(ui.CtlTbarLookOrStamp, &QAction::triggered, this, &CdlgTessary::Ctl_FaxStamp);
    connect(ui.CtlTbarCreateFax, &QAction::triggered, this, &CdlgTessary::Ctl_CreateNewFax);
    connect(ui.CtlTbarExit, &QAction::triggered, this, &CdlgTessary::Ctl_quit);
    // Log out keeps the same account; switching asks for another (see LogOut).
    connect(ui.action_Logout, &QAction::triggered, this, [this] { LogOut(false); });
    connect(ui.action_SwitchAccount, &QAction::triggered, this, [this] { LogOut(true); });
    connect(ui.CtlMenuAbout, &QAction::triggered, this, &CdlgTessary::ShowAboutDlg);
    connect(ui.CtlMenuMainPage, &QAction::triggered, this, &CdlgTessary::WebHomePage);
    connect(ui.CtlTbarAddress, &QAction::triggered, this, &CdlgTessary::CtlTbarAddress);

    // Short names for the two trees used by the remaining connections.
    QTreeWidget* boxes = ui.tree_GroupBox;
    QTreeWidget* list = ui.tree_FaxList;
    connect(boxes, &QTreeWidget::itemClicked, this, &CdlgTessary::Ctl_CheckSendStates);
    connect(list, &QTreeWidget::itemDoubleClicked, this, &CdlgTessary::Ctl_itemDoubleClicked);
    connect(list, &QTreeWidget::itemClicked, this, &CdlgTessary::Ctl_itemChanged);
    // Ctl_ItemClicked runs before slot_itemPressed for the same press, because it is connected
    // first.
    connect(list, &QTreeWidget::itemPressed, this, &CdlgTessary::Ctl_ItemClicked);
    connect(list, &QTreeWidget::currentItemChanged, this, &CdlgTessary::slot_currentItemChanged);
    // Scrolling sideways, moving a column or resizing a column all re-place the row's buttons,
    // which are tied to column positions.
    connect(list->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &CdlgTessary::slot_sliderReleased);
    connect(list->header(), &QHeaderView::sectionMoved, this, &CdlgTessary::slot_sliderReleased);
    connect(list->header(), &QHeaderView::sectionResized, this, &CdlgTessary::slot_sliderReleased);
    connect(ui.action_Restore, &QAction::triggered, this, &CdlgTessary::Act_Restore);
    connect(ui.action_TifSaveAs, &QAction::triggered, this, &CdlgTessary::Act_TifSaveAs);
    connect(ui.action_SendReport, &QAction::triggered, this,
            [this]
            {
                if (CObjControl* control = Control())
                    control->Ctl_SendReport();
            });
    connect(ui.action_StopSend, &QAction::triggered, this, &CdlgTessary::Act_StopSend);
    connect(ui.action_PauseSend, &QAction::triggered, this, &CdlgTessary::Act_PauseSend);
    connect(ui.action_ContinueSend, &QAction::triggered, this, &CdlgTessary::Act_ContinueSend);
    connect(ui.action_downOrCreate, &QAction::triggered, this, &CdlgTessary::Act_downOrCreate);
    // Opens the fax whose id the controller holds as current, not the pressed row directly.
    connect(ui.action_OpenFax, &QAction::triggered, this,
            [this]
            {
                if (CObjControl* control = Control())
                    control->Sending()->OpenStoredFax(control->GetCurFaxId());
            });
    connect(list, &QTreeWidget::itemSelectionChanged, this, &CdlgTessary::Ctl_SelectionChanged);
    connect(ui.action_ModemListen, &QAction::triggered, this, &CdlgTessary::Act_ModemListen);
    connect(list, &QTreeWidget::itemEntered, this, &CdlgTessary::itemEntered);
    connect(list, &QTreeWidget::itemPressed, this, &CdlgTessary::slot_itemPressed);
    connect(list, &QTreeWidget::itemDoubleClicked, this, &CdlgTessary::slot_itemDoubleClicked);
}

// The tray icon is shown at once. Its single or double clicks restore the window through
// iconActivated.
void CdlgTessary::InitTrayIcon()
{
    const QIcon icon(QStringLiteral(":/png_main/Resources/png_main/FaxLogo_16x16.png"));
    createActions();
    createTrayIcon();
    connect(m_pTrayIcon, &QSystemTrayIcon::activated, this, &CdlgTessary::iconActivated);
    m_pTrayIcon->setIcon(icon);
    m_pTrayIcon->setToolTip(QStringLiteral("Marovia电子传真"));
    m_pTrayIcon->show();
}

// With UniqueConnection, repeated calls do not add a second connection, so each tray menu choice
// runs its slot once.
void CdlgTessary::createActions()
{
    connect(ui.OptionAction, &QAction::triggered, this, &CdlgTessary::Ctl_Options,
            Qt::UniqueConnection);
    connect(ui.restoreAction, &QAction::triggered, this, &CdlgTessary::TrayShowWindow,
            Qt::UniqueConnection);
    connect(ui.quitAction, &QAction::triggered, qApp, &QCoreApplication::quit,
            Qt::UniqueConnection);
}

// The icon and menu are built only on the first call; later calls return at once.
void CdlgTessary::createTrayIcon()
{
    if (m_pTrayIcon != nullptr)
        return;
    // Parented to the desktop widget, so the menu outlives the window's children; the destructor
    // deletes it.
    m_pTrayMenu = new QMenu(QApplication::desktop());
    m_pTrayMenu->addAction(ui.restoreAction);
    m_pTrayMenu->addAction(ui.OptionAction);
    m_pTrayMenu->addSeparator();
    m_pTrayMenu->addAction(ui.action_Logout);
    m_pTrayMenu->addAction(ui.action_SwitchAccount);
    m_pTrayMenu->addAction(ui.quitAction);
    // The icon is a child of the window and goes with it.
    m_pTrayIcon = new QSystemTrayIcon(this);
    m_pTrayIcon->setContextMenu(m_pTrayMenu);
}

// Only a single click (Trigger) or a double click restores the window, maximised and active. Other
// activation reasons, such as the context-menu click, are ignored.
void CdlgTessary::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Trigger)
        return;
    showMaximized();
    activateWindow();
}

// Toggles the window. A visible window, minimised or not, is minimised; changeEvent then hides it
// to the tray when one is in use. A hidden window comes back maximised and active.
void CdlgTessary::TrayShowWindow()
{
    if (isVisible())
    {
        showMinimized();
        return;
    }
    showMaximized();
    activateWindow();
}

// A hidden window is shown maximised. A minimised one only loses the minimised flag, so a
// maximised flag kept alongside it brings it back maximised.
void CdlgTessary::BringToFront()
{
    if (!isVisible())
        showMaximized();
    else if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

// The tray check goes through this pointer. By default it is Qt's own availability test, and
// TrayInUse calls through it.
bool (*CdlgTessary::s_trayProbe)() = &QSystemTrayIcon::isSystemTrayAvailable;

// True only when the icon has been created, is shown, and the system reports a tray right now.
bool CdlgTessary::TrayInUse() const
{
    return m_pTrayIcon != nullptr && m_pTrayIcon->isVisible() && s_trayProbe();
}

// The close event is always ignored, so this window never closes from here.
void CdlgTessary::closeEvent(QCloseEvent* event)
{
    // With a tray in use, TrayShowWindow minimises the visible window, and changeEvent then hides
    // it.
    event->ignore();
    if (TrayInUse())
        TrayShowWindow();
    else // the box runs its own loop: not inside this event's delivery
        QTimer::singleShot(0, this, &CdlgTessary::AskToQuit);
}

// Only "Yes" quits. "No", or closing the box, leaves the window as it was.
void CdlgTessary::AskToQuit()
{
    if (MessageSink::Instance().Show(this, QMessageBox::Question, QStringLiteral("Marovia电子传真"),
                                     QStringLiteral("确定要退出程序吗?"),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        Ctl_quit();
}

// The base class handles the event first, so isMinimized already reflects the new state.
void CdlgTessary::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Every state change passes through the restore-maximised bookkeeping, whatever else happens.
    if (event->type() == QEvent::WindowStateChange)
        KeepMaximisedOverMinimise(static_cast<QWindowStateChangeEvent*>(event)->oldState());
    // Minimising sends the window to the tray, once the state change is
    // done; without a tray it stays in the task bar.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayInUse())
    {
        // Hiding is deferred until the state change has finished. The watch then brings the window
        // back if the tray disappears while it is hidden.
        QTimer::singleShot(0, this, &QWidget::hide);
        m_trayWatch.start();
    }
}

// The window system reports a minimised window as minimised only, so the
// window would come back at its normal size: it is maximised again when it
// was maximised before.
void CdlgTessary::KeepMaximisedOverMinimise(Qt::WindowStates oldState)
{
    // Whether the window was maximised is recorded only when it leaves a non-minimised state. A
    // repeated minimised-to-minimised change keeps the earlier answer. For example, going from
    // maximised to minimised stores true.
    if (isMinimized())
    {
        if (!(oldState & Qt::WindowMinimized))
            m_bMaximisedBeforeMinimise = oldState.testFlag(Qt::WindowMaximized);
        return;
    }
    // Changes that do not leave the minimised state need nothing more.
    if (!(oldState & Qt::WindowMinimized))
        return;
    // The flag is used once and cleared, so a later restore from a normal-size minimise stays
    // normal.
    const bool wasMaximised = m_bMaximisedBeforeMinimise;
    m_bMaximisedBeforeMinimise = false;
    // Runs after the window system's own restore to normal size. The check inside is repeated
    // because the state may have changed again in the meantime. For example, a window maximised,
    // minimised and then restored gets maximised again here.
    if (wasMaximised && !isMaximized() && !isFullScreen())
        QTimer::singleShot(0, this,
                           [this]
                           {
                               if (!isMinimized() && !isMaximized())
                                   setWindowState(windowState() | Qt::WindowMaximized);
                           });
}

// Stops once the window is visible again. If the window is still hidden and the tray is gone, it
// comes back minimised in the task bar; changeEvent then finds no tray and does not hide it again.
void CdlgTessary::WatchTray()
{
    if (isVisible())
        m_trayWatch.stop();
    else if (!TrayInUse())
    {
        m_trayWatch.stop();
        showMinimized();
    }
}

// Each hide, whether to the tray, by logout or by quit, makes the sending box the current one when
// a controller is set.
void CdlgTessary::hideEvent(QHideEvent* event)
{
    // A window hidden before it has a controller (or after it is gone).
    if (CObjControl* control = Control())
        control->Boxes()->SelectSendingBox();
    // The base handler runs after the box change.
    QMainWindow::hideEvent(event);
}

// Positions used by SetToolbarVisible: 0 send, 1 forward, 2 write new, 3 print menu, 4 delete, 5
// view/stamp, 6 address book.
QList<QAction*> CdlgTessary::toolbarEntries() const
{
    return {ui.CtlTbarSendFax,          ui.CtlTbarChangSend, ui.CtlTbarCreateFax,
            m_pPrintMenu->menuAction(), ui.CtlTbarDelFax,    ui.CtlTbarLookOrStamp,
            ui.CtlTbarAddress};
}

// Enables or disables the toolbar entries at the given positions, taken in array order. The first
// position outside 0 to 6 stops the loop, and later positions are left as they were. For example,
// {0, 9, 4} changes entry 0, stops at 9, and leaves entry 4 untouched.
void CdlgTessary::SetToolbarVisible(bool isEnble, int ButtonPos[], uint arrSize)
{
    const QList<QAction*> entries = toolbarEntries();
    for (uint i = 0; i < arrSize; ++i)
    {
        const int position = ButtonPos[i];
        // A negative or too-large position ends the loop rather than being skipped.
        if (position < 0 || position >= entries.size())
            break;
        entries[position]->setEnabled(isEnble);
    }
}

// Builds the pop-up showing send details. It is a stand-alone top-level window that is not deleted
// with this one.
void CdlgTessary::initFSendTip()
{
    // FSendTip turns null once the pop-up is deleted on close, and showFSendTip then builds a new
    // one.
    FSendTip = new QTextEdit();
    // The raw pointer stays comparable in eventFilter even while the pop-up is being destroyed,
    // when the QPointer no longer helps.
    m_pSendTipObject = FSendTip.data();
    FSendTip->setReadOnly(true);
    // A tooltip-type window kept above others, so it floats over the list without a frame or
    // task-bar entry.
    FSendTip->setWindowFlags(Qt::ToolTip | Qt::WindowStaysOnTopHint);
    // Closing the pop-up deletes it; the QPointer then becomes null.
    FSendTip->setAttribute(Qt::WA_DeleteOnClose);
    FSendTip->setFixedSize(260, 350);
    FSendTip->setStyleSheet(QStringLiteral("QTextEdit{background-color: rgb(253, 255, 211);}"));
    // The inactive highlight colours are copied from the active ones, so selected text stays
    // highlighted after the pop-up loses focus.
    QPalette palette = FSendTip->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    FSendTip->setPalette(palette);
    // This activation comes before the pop-up has been shown.
    FSendTip->activateWindow();
    // Lets eventFilter hide the pop-up when activation moves to another window.
    FSendTip->installEventFilter(this);
}

// Moves the pop-up before showing it, so it never appears at an old spot. It is activated so the
// next activation change can hide it.
void CdlgTessary::showFSendTip(QString text, QPoint pos)
{
    // Rebuilds the pop-up when a close has deleted it.
    if (FSendTip.isNull())
        initFSendTip();
    FSendTip->move(pos);
    FSendTip->setHidden(false);
    FSendTip->setText(text);
    FSendTip->show();
    FSendTip->activateWindow();
}

void CdlgTessary::slot_hideFSendTip()
{
    if (!FSendTip.isNull())
        FSendTip->hide();
}

// The pop-up hides when another window becomes active. The row buttons are re-placed on list
// resizes and timer events. The toolbar's and menu bar's own right-click menus are swallowed.
// Everything else goes to the base filter.
bool CdlgTessary::eventFilter(QObject* watched, QEvent* event)
{
    // The pop-up is compared as a plain object: it also passes through here
    // while it is being destroyed, when it is no longer a QTextEdit.
    if (event->type() == QEvent::ActivationChange && watched == m_pSendTipObject &&
        !FSendTip.isNull() && QApplication::activeWindow() != m_pSendTipObject)
        FSendTip->hide();
    // Before the boxes are shown the list has no buttons to place.
    if (watched == ui.tree_FaxList && m_pRowCommands != nullptr)
    {
        // A resize moves the columns, so both the empty-recycle button and the row's operation
        // button are placed again.
        if (event->type() == QEvent::Resize)
        {
            m_pRowCommands->ShowEmptyRecycleButton(true);
            m_pRowCommands->ShowOperateButton();
        }
        else if (event->type() == QEvent::Timer)
            m_pRowCommands->ShowOperateButton();
    }
    // Returning true stops the default right-click menu that would let the user hide the toolbar.
    if ((watched == ui.menuBar || watched == ui.mainToolBar) &&
        event->type() == QEvent::ContextMenu)
        return true;
    return QMainWindow::eventFilter(watched, event);
}

// Each call replaces the views with new ones bound to the given boxes; the old ones are deleted
// first.
void CdlgTessary::ShowBoxes(BoxControl* boxes)
{
    // The old box tree view is deleted before a new one is made on the same tree widget.
    delete m_pBoxTree;
    m_pBoxTree = new BoxTreeView(ui.tree_GroupBox, boxes, this);
    // Row commands are deleted before the list view they were built on, and rebuilt after the new
    // one.
    delete m_pRowCommands;
    delete m_pFaxList;
    m_pFaxList = new FaxListView(ui.tree_FaxList, boxes, this);
    // The lambda lets the row commands fetch this window's action for each command.
    m_pRowCommands = new FaxRowCommands(
        ui.tree_FaxList, m_pFaxList, boxes,
        [this](FaxRowCommand command) { return RowCommandAction(command); }, this);
    // The signal comes from the fresh row-commands object, so it is connected once per object.
    connect(m_pRowCommands, &FaxRowCommands::emptyRecycleAsked, this,
            &CdlgTessary::Ctl_EmptyRecycleFax);
    // UniqueConnection keeps a repeated call with the same boxes from connecting ChangeGrouping
    // twice.
    connect(boxes, &BoxControl::currentBoxChanged, this, &CdlgTessary::ChangeGrouping,
            Qt::UniqueConnection);
}

// The list's first row is selected anew, and the toolbar follows it.
void CdlgTessary::ChangeGrouping()
{
    if (CObjControl* control = Control())
        control->RefreshFaxList();
}

// Row and column are ignored; the controller works on its own current fax.
void CdlgTessary::Ctl_itemDoubleClicked(QTreeWidgetItem*, int)
{
    if (CObjControl* control = Control())
        control->Ctl_DoubleClickedItem();
}

// Does nothing without a current row.
void CdlgTessary::Ctl_PrintFax()
{
    QTreeWidgetItem* current = ui.tree_FaxList->currentItem();
    if (current == nullptr)
        return;
    // Setting the current row again also selects it, so the controller prints the row the user
    // sees as current.
    ui.tree_FaxList->setCurrentItem(current);
    if (CObjControl* control = Control())
        control->Ctl_PrintFax();
}

void CdlgTessary::Ctl_PrintPreview()
{
    QTreeWidgetItem* current = ui.tree_FaxList->currentItem();
    if (current == nullptr)
        return;
    ui.tree_FaxList->setCurrentItem(current);
    if (CObjControl* control = Control())
        control->Ctl_PrintPreview();
}

// Batch print also needs a current row, but this does not select it again.
void CdlgTessary::Ctl_BatchPrint()
{
    CObjControl* control = Control();
    if (ui.tree_FaxList->currentItem() != nullptr && control != nullptr)
        control->Ctl_BatchPrint();
}

void CdlgTessary::Ctl_CreateNewFax()
{
    if (CObjControl* control = Control())
        control->Ctl_CreateNewFax();
}
void CdlgTessary::Ctl_FaxStamp()
{
    if (CObjControl* control = Control())
        control->Ctl_LookUpFax();
}
void CdlgTessary::Ctl_DelSelectFax()
{
    if (CObjControl* control = Control())
        control->Ctl_DelSelectFax();
}
void CdlgTessary::Ctl_EmptyRecycleFax()
{
    if (CObjControl* control = Control())
        control->Ctl_EmptyRecycleFax();
}
void CdlgTessary::Ctl_ChangeSend()
{
    if (CObjControl* control = Control())
        control->Ctl_ChangeSend();
}
// false here; reloading the whole list makes the same call with true.
void CdlgTessary::Ctl_RecvFax()
{
    if (CObjControl* control = Control())
        control->Receiving()->Ctl_RecvFax(false);
}
void CdlgTessary::Ctl_SendFax()
{
    if (CObjControl* control = Control())
        control->Ctl_SendFax();
}
void CdlgTessary::Ctl_UserInfo()
{
    if (CObjControl* control = Control())
        control->Session()->Ctl_UserInfo();
}
void CdlgTessary::Ctl_itemChanged(QTreeWidgetItem*)
{
    if (CObjControl* control = Control())
        control->Ctl_itemChanged();
}
void CdlgTessary::Act_Restore()
{
    if (CObjControl* control = Control())
        control->Ctl_Restore();
}
void CdlgTessary::Act_TifSaveAs()
{
    if (CObjControl* control = Control())
        control->SaveImageAs();
}
void CdlgTessary::Act_ModemListen()
{
    if (CObjControl* control = Control())
        control->Modem()->ShowModemMonitor();
}
// The same receive call as the receive action, with true.
void CdlgTessary::Ctl_GetFaxListAgain()
{
    if (CObjControl* control = Control())
        control->Receiving()->Ctl_RecvFax(true);
}
void CdlgTessary::Act_StopSend()
{
    if (CObjControl* control = Control())
        control->Ctl_StopSend();
}
void CdlgTessary::Act_PauseSend()
{
    if (CObjControl* control = Control())
        control->Ctl_PauseSend();
}
void CdlgTessary::Act_ContinueSend()
{
    if (CObjControl* control = Control())
        control->Ctl_ContinueSend();
}
// After selecting the current row again, the selection is no longer empty, so the nested call to
// this slot does not repeat the step.
void CdlgTessary::Ctl_SelectionChanged()
{
    QTreeWidget* list = ui.tree_FaxList;
    // A click beside the rows must not leave the toolbar without a fax.
    if (list->selectedItems().isEmpty() && list->currentItem() != nullptr)
        list->setCurrentItem(list->currentItem());
    if (CObjControl* control = Control())
        control->Ctl_SelectionChanged();
}
void CdlgTessary::Act_downOrCreate()
{
    if (CObjControl* control = Control())
        control->Receiving()->DownOrCreateImage();
}
void CdlgTessary::slot_itemDoubleClicked(QTreeWidgetItem*, int)
{
    slot_hideFSendTip();
}
void CdlgTessary::slot_sliderReleased()
{
    if (m_pRowCommands != nullptr)
        m_pRowCommands->ShowOperateButton();
}

// Acts only for the sending box and the outbox; a click on any other box, or on the top item
// (which reads 0), does nothing here.
void CdlgTessary::Ctl_CheckSendStates(QTreeWidgetItem* item, int column)
{
    CObjControl* control = Control();
    if (control == nullptr)
        return;
    // Reads the id that AddBox stored; the tree has one column, so column is 0.
    const int box = item->data(column, Ui_QT_CdlgTessary::kBoxIdRole).toInt();
    // The sending box asks for the send states; the outbox asks the controller to show that group.
    if (box == FaxBoxCatalogue::Sending)
        control->Ctl_CheckSendStates();
    else if (box == FaxBoxCatalogue::Outbox)
        control->Ctl_ClikTreeGroupBoxItem(GROUP_OUTBOX);
}

// A manual update request writes 0 to the automatic update check setting first, even without a
// controller.
void CdlgTessary::Ctl_UpdateClient()
{
    GetConfig()->SetInt(CONFIG_UPDATE_CHECK_IS_AUTO, 0);
    if (CObjControl* control = Control())
        control->Upgrade()->Ctl_UpdateClient();
}

// Only right-button presses on a row get past the first check. The current mouse buttons are read,
// not the signal's own arguments.
void CdlgTessary::Ctl_ItemClicked(QTreeWidgetItem* item, int)
{
    // A left press, or a press beside the rows, ends the slot here.
    if (QApplication::mouseButtons() != Qt::RightButton || item == nullptr)
        return;
    if (CObjControl* control = Control())
        control->Ctl_itemChanged();
    // The menu runs an event loop whose action may rebuild the list: it
    // opens once every slot of this press is done with the row, and knows
    // the row by its id.
    const uint listId = item->data(0, Qt::UserRole).toUInt();
    // The zero delay runs the menu after slot_itemPressed and every other slot of this press. The
    // row commands are checked again because ShowBoxes may have replaced them.
    QTimer::singleShot(0, this,
                       [this, listId]
                       {
                           if (m_pRowCommands != nullptr)
                               m_pRowCommands->ShowRowMenu(listId);
                       });
}

void CdlgTessary::LogOut(bool otherAccount)
{
    // Out of sight at once, like 退出: the tray icon goes with the window.
    CObjControl* control = Control();
    // Without a controller, or when the controller refuses the logout, the window stays as it is.
    if (control == nullptr ||
        !control->Ctl_Logout(otherAccount ? CObjControl::Relogin::OtherAccount
                                          : CObjControl::Relogin::SameAccount))
        return;
    // The watch is stopped so WatchTray does not bring the hidden window back.
    m_trayWatch.stop();
    hide();
    if (m_pTrayIcon != nullptr)
        m_pTrayIcon->hide();
}

// Hides first, so the window is gone before the controller quits.
void CdlgTessary::Ctl_quit()
{
    m_trayWatch.stop();
    // Hiding runs hideEvent, which selects the sending box before the controller quits.
    hide();
    if (CObjControl* control = Control())
        control->Ctl_Quit();
}

// Opens the site's home page with the system shell, using this window as the owner.
void CdlgTessary::WebHomePage()
{
    // The host is converted to Latin-1 bytes because the shell call takes a C string.
    const QByteArray home = WEB_SITE_HOST.toLatin1();
    CObjControl::RunShellExecute(winId(), "open", home.constData(), nullptr, nullptr, 1);
}

// Only one row carries the operation button. The previous current row's widget in the last column
// is removed before the button is placed for the new one.
void CdlgTessary::slot_currentItemChanged(QTreeWidgetItem*, QTreeWidgetItem* previous)
{
    if (previous != nullptr)
        ui.tree_FaxList->removeItemWidget(previous, ui.tree_FaxList->columnCount() - 1);
    if (m_pRowCommands != nullptr)
        m_pRowCommands->ShowOperateButton();
}

// Runs for every press with any button. A press with no row sends id 0. The number list opens 10
// pixels to the right of the cursor.
void CdlgTessary::slot_itemPressed(QTreeWidgetItem* item, int column)
{
    if (CObjControl* control = Control())
        control->ShowNumberList(item != nullptr ? FaxListView::ListIdOf(item) : 0, column,
                                QCursor::pos() + QPoint(10, 0));
}

// The pop-up belongs to column 1, the fax number. Entering any other column hides it.
void CdlgTessary::itemEntered(QTreeWidgetItem*, int column)
{
    if (column != 1)
        slot_hideFSendTip();
}

// Turns the page 90 degrees clockwise, then lets the navigator fit the scroll area to the turned
// page.
void CdlgTessary::Ctl_Rotate()
{
    m_pImgWidget->Rotate(90);
    showPageText();
}

void CdlgTessary::Ctl_RotateLeft()
{
    m_pImgWidget->Rotate(-90);
    showPageText();
}

void CdlgTessary::Ctl_BackPage()
{
    m_pNavigator->BackPage();
}

void CdlgTessary::Ctl_NextPage()
{
    m_pNavigator->NextPage();
}

// Pages of one fax may differ in size: the scroll area follows the page shown.
void CdlgTessary::showPageText()
{
    m_pNavigator->ShowPageText();
}

// A new address book is made each time, parented to this window. Nothing happens without a
// controller.
void CdlgTessary::CtlTbarAddress()
{
    CObjControl* control = Control();
    if (control == nullptr)
        return;
    // The book is built on the controller's address data.
    auto* book = new CdlgAddressBook(*control->Book(), this);
    book->SetControl(control);
    // It is shown only when its NoFirst property is not true after SetControl; otherwise it is
    // left unshown here.
    if (!book->property("NoFirst").toBool())
        book->show();
}

// A modal dialog on the stack, gone when exec returns. Nothing opens without a controller.
void CdlgTessary::Ctl_ModifyPass()
{
    if (CObjControl* control = Control())
    {
        // The dialog works on the controller's account.
        CdlgModifyPass dialog(*control->Account());
        dialog.exec();
    }
}

void CdlgTessary::Act_feedback()
{
    if (CObjControl* control = Control())
    {
        CdlgFeedback dialog(*control->Account());
        dialog.exec();
    }
}

// Needs no controller, unlike the other dialogs.
void CdlgTessary::ShowAboutDlg()
{
    CdlgAbout dialog(this);
    dialog.exec();
}

void CdlgTessary::Ctl_Options()
{
    // One options dialog at a time, for every window that asks: asking
    // again (the tray menu still answers while it is open) brings that one
    // forward, wherever it has gone.
    if (!s_pOptions.isNull())
    {
        // Clears only the minimised flag, so a maximised dialog comes back maximised.
        s_pOptions->setWindowState(s_pOptions->windowState() & ~Qt::WindowMinimized);
        s_pOptions->raise();
        s_pOptions->activateWindow();
        return;
    }
    // Without a controller the dialog gets no modem controller and leaves the modem receiver
    // alone.
    CdlgSysOption dialog(Control() != nullptr ? Control()->Modem() : nullptr);
    // "View" in the modem section shows the modem monitor through the controller's modem part.
    if (CObjControl* control = Control())
        connect(&dialog, &CdlgSysOption::modemMonitorAsked, control->Modem(),
                &ModemControl::ShowModemMonitor);
    // After a save the controller's page-text part, when present, applies the new settings.
    connect(&dialog, &CdlgSysOption::settingsSaved, Control(),
            [control = Control()]
            {
                if (control->PageText() != nullptr)
                    control->PageText()->ApplySetting();
            });
    // Set before exec so a request made while the dialog is open finds it. The QPointer clears
    // itself when the dialog leaves scope at return.
    s_pOptions = &dialog;
    // Application-modal, so other windows cannot be used until the dialog closes.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.exec();
}
