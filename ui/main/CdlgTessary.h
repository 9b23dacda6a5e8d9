#pragma once

#include "CdlgImgwidget.h"
#include "ControlTypes.h"
#include "FaxListView.h"
#include "MainWindowView.h"

#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QTimer>

class CObjControl;
class BoxControl;
class BoxTreeView;
class FaxListView;
class FaxRowCommands;
class FaxSearchPane;
class CdlgImgwidget;
class PageViewNavigator;
class PageWidget;
class QDialog;
class QComboBox;
class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

// The main window's widgets and actions, by the names the controller uses.
struct Ui_QT_CdlgTessary
{
    // The data role of a box's id (FaxBoxCatalogue::Box) in tree_GroupBox.
    static constexpr int kBoxIdRole = Qt::UserRole;

    QWidget* centralWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QSplitter* splitter_2 = nullptr;
    QTreeWidget* tree_GroupBox = nullptr;
    QSplitter* splitter = nullptr;
    QTreeWidget* tree_FaxList = nullptr;
    QWidget* widget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QToolButton* btn_RotateLeft = nullptr;
    QToolButton* btn_Rotate = nullptr;
    QToolButton* btn_BackPage = nullptr;
    QLineEdit* edt_Page = nullptr;
    QToolButton* btn_NextPage = nullptr;
    QToolButton* btn_FirstPage = nullptr;
    QToolButton* btn_LastPage = nullptr;
    QToolButton* btn_ZoomOut = nullptr;
    QToolButton* btn_ZoomIn = nullptr;
    QToolButton* btn_PageText = nullptr;
    QComboBox* combo_Zoom = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidgetContents_2 = nullptr;
    QMenuBar* menuBar = nullptr;
    QMenu* menu = nullptr;
    QMenu* menu_2 = nullptr;
    QMenu* menu_3 = nullptr;
    QMenu* menu_4 = nullptr;
    QToolBar* mainToolBar = nullptr;
    QStatusBar* statusBar = nullptr;

    QAction* CtlMenuMainPage = nullptr;
    QAction* CtlMenuUpdate = nullptr;
    QAction* CtlMenuAbout = nullptr;
    QAction* CtlMenuOptionSeting = nullptr;
    QAction* CtlMenuModifyPass = nullptr;
    QAction* CtlMenuCheckState = nullptr;
    QAction* CtlTbarCreateFax = nullptr;
    QAction* CtlTbarDelFax = nullptr;
    QAction* CtlTbarReceiveFax = nullptr;
    QAction* CtlTbarSendFax = nullptr;
    QAction* CtlTbarChangSend = nullptr;
    QAction* CtlTbarEmpty = nullptr;
    QAction* CtlTbarLookOrStamp = nullptr;
    QAction* CtlTbarAddress = nullptr;
    QAction* CtlTbarExit = nullptr;
    QAction* action_TifSaveAs = nullptr;
    QAction* action_Restore = nullptr;
    QAction* action_SendReport = nullptr;
    QAction* OptionAction = nullptr;
    QAction* restoreAction = nullptr;
    QAction* quitAction = nullptr;
    QAction* action_ModemListen = nullptr;
    QAction* action_PrintPreview = nullptr;
    QAction* action_BatchPrint = nullptr;
    QAction* action_UserInfo = nullptr;
    QAction* action_GetFaxListAgain = nullptr;
    QAction* action_StopSend = nullptr;
    QAction* action_PauseSend = nullptr;
    QAction* action_ContinueSend = nullptr;
    QAction* action_feedback = nullptr;
    QAction* action_downOrCreate = nullptr;
    QAction* action_OpenFax = nullptr;
    QAction* action_Logout = nullptr;
    QAction* action_SwitchAccount = nullptr;

    void setupUi(QMainWindow* window);

private:
    void setupActions(QMainWindow* window);
    void setupBoxTree();
    void setupFaxList();
    void setupPageStrip();
    void setupMenus(QMainWindow* window);
};

// The fax client's main window: the box tree, the fax list over the page
// strip and the page view, the menus, the toolbar, the status label and the
// tray icon. It holds almost no logic: its commands go to the controller,
// and the controller gives it what to show.
class CdlgTessary : public QMainWindow, public MainWindowView
{
    Q_OBJECT

public:
    explicit CdlgTessary(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CdlgTessary() override;

    Ui_QT_CdlgTessary ui;

    // The controller the window's commands go to; the controller hands
    // itself over when it takes the window.
    void SetControl(CObjControl* control) override;

    void SetTitle(const QString& title) override;
    void ShowStatusText(const QString& text) override;
    QString StatusText() const override;
    void ShowPageTextProgress(const QString& text) override;
    QLabel* StatusLabel() const { return m_pStatusLabel; }
    CdlgImgwidget* ImageView() const override { return m_pImgWidget; }
    QSystemTrayIcon* TrayIcon() const { return m_pTrayIcon; }
    // The box tree shows these boxes and tells them the user's choice; the
    // list follows the current box.
    void ShowBoxes(BoxControl* boxes) override;
    // The fax list; null until the boxes are shown.
    FaxListView* FaxList() const override { return m_pFaxList; }
    // The fax list's page navigator, first in the row under the list.
    PageWidget* ListPager() const { return m_pListPager; }
    void SetListPageCount(int pageCount) override;
    void TurnListToPage(int page) override;
    // The list's 操作 button, row menu and 清空回收箱; null until the boxes
    // are shown.
    FaxRowCommands* RowCommands() const { return m_pRowCommands; }
    // The search of every box, above the list; null until the controller
    // is set.
    FaxSearchPane* Search() const { return m_pSearch; }
    // The page strip's buttons and page box work while a fax's image is
    // shown; without one the page box is empty.
    void EnablePageStrip(bool shown) override;
    QMenu* PrintMenu() const { return m_pPrintMenu; }
    QTextEdit* SendTip() const { return FSendTip; }
    // Restored (from the tray or the task bar), raised and activated: what
    // a second start of the program asks for.
    void BringToFront() override;
    // Sets up the tray icon once the login has succeeded.
    void InitTrayIcon() override;
    void ShowMaximised() override { showMaximized(); }
    bool IsInView() const override { return isVisible() && !isMinimized(); }
    // A button in the status bar that starts the waiting upgrade.
    void ShowUpgradeButton() override;
    // Whether a box of the box tree is selected.
    bool HasSelectedBox() const override;
    // Every visible top-level window but this one and pop-ups.
    bool CloseAccountWindows() override;
    // The page box ("3/100", wide enough for the fax's largest page number)
    // and the room the page shown needs.
    void showPageText() override;
    // True while a tray shows the icon: minimise and close then hide the
    // window to it. Without one they act as in any window program.
    bool TrayInUse() const;
    // Where the desktop's tray is asked for; tests put their own answer.
    static void SetTrayProbe(bool (*probe)()) { s_trayProbe = probe; }
    // The options dialog is open (one at a time for every window).
    static bool IsOptionsOpen() { return !s_pOptions.isNull(); }

public slots:
    void ChangeGrouping();
    void createActions();
    void createTrayIcon();
    void iconActivated(QSystemTrayIcon::ActivationReason reason);
    void TrayShowWindow();
    void Ctl_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void Ctl_PrintFax();
    void Ctl_CreateNewFax();
    void Ctl_FaxStamp();
    void Ctl_DelSelectFax();
    void Ctl_EmptyRecycleFax();
    void Ctl_ChangeSend();
    void Ctl_Options();
    void Ctl_RecvFax();
    void Ctl_SendFax();
    void Ctl_ModifyPass();
    void Ctl_CheckSendStates(QTreeWidgetItem* item, int column);
    void Ctl_UpdateClient();
    void Ctl_UserInfo();
    void CtlTbarAddress();
    void Ctl_itemChanged(QTreeWidgetItem* item);
    void Ctl_Rotate();
    void Ctl_RotateLeft();
    void Ctl_BackPage();
    void Ctl_NextPage();
    void Ctl_ItemClicked(QTreeWidgetItem* item, int column);
    void Ctl_quit();
    // 注销 (the same account may log in again) or 切换账号 (another).
    void LogOut(bool otherAccount);
    void Act_Restore();
    void Act_TifSaveAs();
    void Act_ModemListen();
    void Ctl_PrintPreview();
    void Ctl_BatchPrint();
    void Ctl_GetFaxListAgain();
    void Act_StopSend();
    void Act_PauseSend();
    void Act_ContinueSend();
    void Act_feedback();
    void WebHomePage();
    void ShowAboutDlg();
    void SetToolbarVisible(bool isEnble, int ButtonPos[], uint arrSize) override;
    void Ctl_SelectionChanged();
    void initFSendTip();
    void showFSendTip(QString text, QPoint pos) override;
    void slot_hideFSendTip() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void slot_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void slot_sliderReleased();
    void Act_downOrCreate();
    void slot_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void slot_itemPressed(QTreeWidgetItem* item, int column);
    void itemEntered(QTreeWidgetItem* item, int column);
    void hideEvent(QHideEvent* event) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void makeConnections();
    // Close without a tray: quit or not, as the user answers.
    void AskToQuit();
    // A window hidden to a tray that has gone comes back to the task bar.
    void WatchTray();
    void KeepMaximisedOverMinimise(Qt::WindowStates oldState);
    QList<QAction*> toolbarEntries() const;
    QAction* RowCommandAction(FaxRowCommand command) const;
    CObjControl* Control() const;

    QPointer<CObjControl> m_pControl;
    QLabel* m_pStatusLabel = nullptr;
    CdlgImgwidget* m_pImgWidget = nullptr;
    PageViewNavigator* m_pNavigator = nullptr;
    PageWidget* m_pListPager = nullptr;
    QLabel* m_pPageTextProgress = nullptr;
    BoxTreeView* m_pBoxTree = nullptr;
    FaxListView* m_pFaxList = nullptr;
    FaxRowCommands* m_pRowCommands = nullptr;
    FaxSearchPane* m_pSearch = nullptr;
    QSystemTrayIcon* m_pTrayIcon = nullptr;
    QMenu* m_pTrayMenu = nullptr;
    QMenu* m_pPrintMenu = nullptr;
    // A top-level pop-up that deletes itself on close: guarded, so the
    // window deletes it once and only while it still exists.
    QPointer<QTextEdit> FSendTip;
    QObject* m_pSendTipObject = nullptr; // the same pop-up, for comparisons only

    QTimer m_trayWatch;
    bool m_bMaximisedBeforeMinimise = false;

    static QPointer<QDialog> s_pOptions;
    static bool (*s_trayProbe)();
};
