/*
 * Builds the main window around the one view and routes its commands. Menu items, toolbar buttons
 * and most accelerators end in OnCommand, which offers the id to the view first and runs the
 * frame's own commands (new, print, exit, bar toggles, about, recent files) only when the view
 * declines it. Each menu item and toolbar button is recorded in m_items with its command id and a
 * position, and UpdateCommandUI walks that list to enable each one through IsCommandEnabled. The
 * view drives the frame through signals: a change of command state refreshes the enabled states, a
 * document change retitles the window, and a page change refreshes the page bar. The recent-file
 * entries live just before the separator m_pRecentEnd and are rebuilt whenever the list changes.
 */
#include "CMainFrame.h"

#include "CPictavoDoc.h"
#include "CPictavoView.h"
#include "CRecentFileList.h"
#include "CTrueColorToolBar.h"
#include "EditorResources.h"
#include "MessageSink.h"
#include "PageZoom.h"
#include "Resource.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>

namespace
{
// Put back into the status bar whenever its message clears, so the bar never stays blank.
const QString kIdlePrompt = QStringLiteral("就绪");

// The commands of the framework itself that are always available.
constexpr int kFrameCommands[] = {ID_FILE_NEW,     ID_FILE_OPEN,    ID_FILE_PRINT,
                                  ID_APP_EXIT,     ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR,
                                  ID_STAMP_MANAGE, ID_OBJECT_DELETE};

// Whether id is in a fixed-size id list; taking the array by reference lets N come from the list
// itself, so kFrameCommands and kViewEnabledCommands need no separate counts.
template <size_t N> bool Contains(const int (&list)[N], int id)
{
    return std::find(std::begin(list), std::end(list), id) != std::end(list);
}

// Status prompt and tool tip of the framework commands, "prompt\ntip".
QString Prompt(int id)
{
    // An id without an entry gives an empty string, which splits into a single part, so the
    // callers that test for two parts set no status tip or tool tip for it.
    switch (id)
    {
    case ID_FILE_OPEN:
        return QStringLiteral("打开现有文档\n打开");
    case ID_FILE_CLOSE:
        return QStringLiteral("关闭活动文档\n关闭");
    case ID_FILE_SAVE:
        return QStringLiteral("保存活动文档\n保存");
    case ID_FILE_SAVE_AS:
        return QStringLiteral("用新名称保存活动文档\n另存为");
    default:
        return QString();
    }
}
} // namespace

// SetToolBar can only follow CreateToolBar, which makes the toolbar. The signals are connected
// after the bars exist, since ShowPage and UpdateCommandUI touch the page field and the status
// label; the last calls give the window its first title and enabled states before any signal
// arrives.
CMainFrame::CMainFrame(CPictavoDoc* doc, CPictavoView* view) : m_pDoc(doc), m_pView(view)
{
    setObjectName(QStringLiteral("OwnClassPictavo"));
    setWindowIcon(QIcon(QPixmap::fromImage(EditorResources::AppIcon())));
    setCentralWidget(m_pView);
    CreateMenus();
    CreateToolBar();
    CreatePageBar();
    CreateStatusBar();
    CreateAccelerators();
    m_pView->SetToolBar(m_pToolBar);
    connect(m_pView, &CPictavoView::sig_commandStateChanged, this, &CMainFrame::UpdateCommandUI);
    connect(m_pView, &CPictavoView::sig_documentChanged, this,
            [this](const QString& path)
            {
                // The document keeps only the file name as its title; an empty path gives the
                // untitled title.
                m_pDoc->SetPathName(path);
                UpdateTitle();
            });
    connect(m_pView, &CPictavoView::sig_pageShown, this, &CMainFrame::ShowPage);
    UpdateTitle();
    UpdateCommandUI();
    resize(1000, 760);
}

void CMainFrame::CreateToolBar()
{
    m_pToolBar = new CTrueColorToolBar(this);
    m_pToolBar->LoadToolBar(kToolbarCommands, kToolbarButtonCount);
    m_pToolBar->LoadImageLists(24, EditorResources::IDR_MAINFRAME, EditorResources::IDR_MAINFRAME,
                               EditorResources::IDB_TOOLBAR_DISABLED);
    m_pToolBar->AttachDropMenu(this, ID_STAMP, EditorResources::IDR_STAMP_MENU);
    // Each button takes its status tip and tool tip from Prompt and is recorded with its toolbar
    // position, the index the view's enable flags use.
    for (int position = 0; position < kToolbarButtonCount; ++position)
    {
        const QStringList prompt = Prompt(kToolbarCommands[position]).split(QLatin1Char('\n'));
        if (prompt.size() == 2)
        {
            m_pToolBar->ButtonAt(position)->setStatusTip(prompt[0]);
            m_pToolBar->ButtonAt(position)->setToolTip(prompt[1]);
        }
        m_items.append({m_pToolBar->ButtonAt(position), kToolbarCommands[position], position});
    }
    // Hidden buttons stay in m_items, so their enabled state is still computed and set.
    for (int hidden :
         {ID_TOOL_UNDO, ID_TOOL_REDO, ID_TOOL_HAND, ID_TOOL_PEN, ID_TOOL_LINE, ID_TOOL_TEXT})
        m_pToolBar->HideButton(hidden);
    // The toolbar asks with position -1, which OnUpdateToolButton answers false for any
    // view-enabled command; UpdateCommandUI sets the buttons' states from their real positions.
    m_pToolBar->SetCommandEnabledTest([this](int id) { return IsCommandEnabled(id, -1); });
    connect(m_pToolBar, &CTrueColorToolBar::sig_command, this, &CMainFrame::OnCommand);
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
}

// The page shown and how: its number (a number typed and Enter goes to
// that page), the zoom, and turning it a quarter either way.
void CMainFrame::CreatePageBar()
{
    auto* bar = new QToolBar(QStringLiteral("页面"), this);
    bar->setObjectName(QStringLiteral("pageBar"));
    bar->setMovable(false);
    m_pPageField = new QLineEdit(bar);
    m_pPageField->setObjectName(QStringLiteral("edt_Page"));
    m_pPageField->setAlignment(Qt::AlignCenter);
    // Sized for the widest text expected, 9999/9999, plus 12 pixels for the frame.
    m_pPageField->setFixedWidth(
        m_pPageField->fontMetrics().horizontalAdvance(QStringLiteral("9999/9999")) + 12);
    m_pPageField->setToolTip(QStringLiteral("输入页码后按回车转到该页"));
    // The typed text goes to the view; text it rejects makes it emit sig_pageShown, and ShowPage
    // then puts the current page back into the field.
    connect(m_pPageField, &QLineEdit::returnPressed, this,
            [this] { m_pView->GoToTypedPage(m_pPageField->text()); });
    m_pZoomBox = new QComboBox(bar);
    m_pZoomBox->setObjectName(QStringLiteral("combo_Zoom"));
    m_pZoomBox->addItems(PageZoom::Choices());
    m_pZoomBox->setToolTip(QStringLiteral("缩放"));
    // activated fires only when the user picks an item, not when ShowPage calls setCurrentIndex,
    // so keeping the box in step never applies a zoom again.
    connect(m_pZoomBox, QOverload<int>::of(&QComboBox::activated), m_pView,
            &CPictavoView::ChooseZoom);
    bar->addWidget(new QLabel(QStringLiteral(" 页: "), bar));
    bar->addWidget(m_pPageField);
    bar->addSeparator();
    bar->addWidget(m_pZoomBox);
    bar->addSeparator();
    QAction* left =
        bar->addAction(QStringLiteral("左转"), this, [this] { m_pView->RotatePage(-1); });
    left->setObjectName(QStringLiteral("action_RotateLeft"));
    left->setToolTip(QStringLiteral("逆时钟旋转90度"));
    QAction* right =
        bar->addAction(QStringLiteral("右转"), this, [this] { m_pView->RotatePage(1); });
    right->setObjectName(QStringLiteral("action_Rotate"));
    right->setToolTip(QStringLiteral("顺时钟旋转90度"));
    // Kept so that ShowPage can grey both turn buttons while no page is shown.
    m_pageActions = {left, right};
    addToolBar(Qt::TopToolBarArea, bar);
    // Run once here so the bar starts in the view's present state, greyed when no page is open.
    ShowPage();
}

void CMainFrame::ShowPage()
{
    // The view's current page index is negative while no page is shown; then the field takes the
    // view's empty text and every control greys.
    const bool shown = m_pView->GetCurrentPage() >= 0;
    m_pPageField->setText(m_pView->PageText());
    m_pPageField->setEnabled(shown);
    m_pZoomBox->setEnabled(shown);
    const int choice = m_pView->ZoomChoice();
    // A negative choice leaves the box at the index it already had.
    if (choice >= 0)
        m_pZoomBox->setCurrentIndex(choice);
    for (QAction* action : m_pageActions)
        action->setEnabled(shown);
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    // Why a greyed tool is not available, beside the prompts.
    m_pToolNote = new QLabel(bar);
    m_pToolNote->setObjectName(QStringLiteral("lab_ToolNote"));
    bar->addPermanentWidget(m_pToolNote);
    for (const char* indicator : {"CAP", "NUM", "SCRL"})
    {
        // Lock-key states are not readable on every desktop; the panes keep
        // their place and stay blank.
        auto* pane = new QLabel(bar);
        pane->setObjectName(QString::fromLatin1(indicator));
        pane->setMinimumWidth(
            pane->fontMetrics().horizontalAdvance(QString::fromLatin1(indicator)) + 8);
        bar->addPermanentWidget(pane);
    }
    // QStatusBar clears its message when a status tip is left or a timed message runs out and
    // reports it as an empty text; showing kIdlePrompt again then keeps the prompt in place.
    bar->showMessage(kIdlePrompt);
    connect(bar, &QStatusBar::messageChanged, bar,
            [bar](const QString& text)
            {
                if (text.isEmpty())
                    bar->showMessage(kIdlePrompt);
            });
}

QAction* CMainFrame::AddMenuItem(QMenu* menu, const QString& text, int id)
{
    // The id goes into data(), where UpdateCommandUI reads it back; position is the action's index
    // within its menu at the time it is added.
    QAction* action = menu->addAction(text);
    action->setData(id);
    const int position = menu->actions().size() - 1;
    const QStringList prompt = Prompt(id).split(QLatin1Char('\n'));
    if (prompt.size() == 2)
        action->setStatusTip(prompt[0]);
    // The id is captured by value, so each item runs its own command.
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_items.append({action, id, position});
    return action;
}

void CMainFrame::CreateMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    m_pFileMenu = file;
    AddMenuItem(file, QStringLiteral("新建(&N)\tCtrl+N"), ID_FILE_NEW);
    AddMenuItem(file, QStringLiteral("打开(&O)...\tCtrl+O"), ID_FILE_OPEN);
    AddMenuItem(file, QStringLiteral("保存(&S)\tCtrl+S"), ID_FILE_SAVE);
    AddMenuItem(file, QStringLiteral("另存为(&A)..."), ID_FILE_SAVE_AS);
    file->addSeparator();
    // Recent entries are inserted in front of this separator, between it and the one above it.
    m_pRecentEnd = file->addSeparator();
    AddMenuItem(file, QStringLiteral("退出(&X)"), ID_APP_EXIT);
    // No list is set yet at construction, so this shows the greyed placeholder until
    // SetRecentFiles.
    RebuildRecentMenu();

    QMenu* edit = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
    AddMenuItem(edit, QStringLiteral("撤消(&U)\tCtrl+Z"), ID_EDIT_UNDO);
    edit->addSeparator();
    AddMenuItem(edit, QStringLiteral("剪切(&T)\tCtrl+X"), ID_EDIT_CUT);
    AddMenuItem(edit, QStringLiteral("复制(&C)\tCtrl+C"), ID_EDIT_COPY);
    AddMenuItem(edit, QStringLiteral("粘贴(&P)\tCtrl+V"), ID_EDIT_PASTE);

    QMenu* view = menuBar()->addMenu(QStringLiteral("视图(&V)"));
    // Checkable; UpdateCommandUI sets the check mark from the bar's real visibility.
    AddMenuItem(view, QStringLiteral("工具栏(&T)"), ID_VIEW_TOOLBAR)->setCheckable(true);
    AddMenuItem(view, QStringLiteral("状态栏(&S)"), ID_VIEW_STATUS_BAR)->setCheckable(true);

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    AddMenuItem(help, QStringLiteral("关于 Pictavo(&A)..."), ID_APP_ABOUT);
}

void CMainFrame::CreateAccelerators()
{
    const struct
    {
        QKeySequence keys;
        int id;
    } accelerators[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_N), ID_FILE_NEW},
        {QKeySequence(Qt::CTRL | Qt::Key_O), ID_FILE_OPEN},
        {QKeySequence(Qt::CTRL | Qt::Key_S), ID_FILE_SAVE},
        {QKeySequence(Qt::CTRL | Qt::Key_P), ID_FILE_PRINT},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), ID_EDIT_UNDO},
        {QKeySequence(Qt::CTRL | Qt::Key_X), ID_EDIT_CUT},
        {QKeySequence(Qt::CTRL | Qt::Key_C), ID_EDIT_COPY},
        {QKeySequence(Qt::CTRL | Qt::Key_V), ID_EDIT_PASTE},
        {QKeySequence(Qt::ALT | Qt::Key_Backspace), ID_EDIT_UNDO},
        {QKeySequence(Qt::SHIFT | Qt::Key_Delete), ID_EDIT_CUT},
        {QKeySequence(Qt::CTRL | Qt::Key_Insert), ID_EDIT_COPY},
        {QKeySequence(Qt::SHIFT | Qt::Key_Insert), ID_EDIT_PASTE},
        {QKeySequence(Qt::Key_F6), ID_NEXT_PANE},
        {QKeySequence(Qt::SHIFT | Qt::Key_F6), ID_PREV_PANE},
    };
    // Several keys can share one command (Ctrl+Z and Alt+Backspace both undo); each one goes
    // through OnAccelerator, which tests the enabled state first.
    for (const auto& accelerator : accelerators)
    {
        auto* shortcut = new QShortcut(accelerator.keys, this);
        const int id = accelerator.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] { OnAccelerator(id); });
    }
    // The Delete key removes the selected stamp while a page is shown.
    auto* remove = new QShortcut(QKeySequence(Qt::Key_Delete), this);
    // Goes straight to the view, past OnCommand and the enabled tests: only whether a page is
    // shown gates it.
    connect(remove, &QShortcut::activated, this,
            [this]
            {
                if (m_pView->GetCurrentPage() >= 0)
                    m_pView->OnDeleteObject();
            });
}

void CMainFrame::SetRecentFiles(CRecentFileList* recent)
{
    // The menu is rebuilt and then refreshed, so the new entries get their enabled states at once.
    m_pRecent = recent;
    RebuildRecentMenu();
    UpdateCommandUI();
}

bool CMainFrame::IsRecentFileCommand(int id) const
{
    // kSize consecutive ids starting at ID_FILE_MRU_FILE1, one for each place in the list.
    return id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + CRecentFileList::kSize;
}

// The entries "&1 path" to "&4 path" between the two separators, or the
// greyed place "最近的文件" while the list is empty.
void CMainFrame::RebuildRecentMenu()
{
    // Old entries leave the menu and m_items first. deleteLater instead of delete, because
    // choosing an entry rebuilds the menu while that entry's triggered signal is still running.
    for (auto it = m_items.begin(); it != m_items.end();)
    {
        if (IsRecentFileCommand(it->id))
        {
            m_pFileMenu->removeAction(it->action);
            it->action->deleteLater();
            it = m_items.erase(it);
        }
        else
        {
            ++it;
        }
    }
    const QStringList files = m_pRecent ? m_pRecent->Files() : QStringList();
    // The separator's index before any insertion; inserting before it puts entry i at first + i.
    const int first = m_pFileMenu->actions().indexOf(m_pRecentEnd);
    auto insert = [&](const QString& text, int id, int index)
    {
        auto* action = new QAction(text, m_pFileMenu);
        action->setData(id);
        m_pFileMenu->insertAction(m_pRecentEnd, action);
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        m_items.append({action, id, first + index});
    };
    if (files.isEmpty())
        insert(QStringLiteral("最近的文件"), ID_FILE_MRU_FILE1, 0);
    for (int i = 0; i < files.size(); ++i)
    {
        // Long paths lose their middle, as the list shows them in one line.
        const QString shown =
            fontMetrics().elidedText(QDir::toNativeSeparators(files[i]), Qt::ElideMiddle, 400);
        // '&' in a name is the name's, not a mnemonic.
        insert(QStringLiteral("&%1 %2").arg(i + 1).arg(QString(shown).replace('&', "&&")),
               ID_FILE_MRU_FILE1 + i, i);
    }
}

void CMainFrame::OnOpenRecentFile(int index)
{
    // An index outside the list, or no list at all, does nothing.
    if (!m_pRecent || index < 0 || index >= m_pRecent->Files().size())
        return;
    // Copied before the list is changed below.
    const QString path = m_pRecent->Files()[index];
    // Opened as the document, as at start: a file that cannot be read leaves
    // the list, and what is shown stays as it was; one that is no image
    // leaves it too, with the view emptied as an open from the dialog does.
    QFile document(path);
    // The file is only tested for reading here and closed when document leaves scope; the view
    // does the actual reading.
    if (!document.open(QIODevice::ReadOnly))
    {
        MessageSink::Instance().Warning(this, QStringLiteral("Pictavo"),
                                        QStringLiteral("打开文档失败。"));
        m_pRecent->Remove(path);
        RebuildRecentMenu();
        return;
    }
    // The view reads the path from its argument list, so it has to be set before OpenDocumentFile
    // runs.
    m_pView->SetDocumentFile(path);
    // OpenDocumentFile empties the pages first, and on failure it greys the file commands and
    // shows the wrong-file message itself.
    const bool opened = m_pView->OpenDocumentFile();
    if (opened)
        m_pRecent->Add(path);
    else
        m_pRecent->Remove(path);
    RebuildRecentMenu();
    // The title follows the result: untitled after a failed open.
    m_pDoc->SetPathName(opened ? path : QString());
    UpdateTitle();
}

bool CMainFrame::IsHandled(int id) const
{
    // A recent id counts only while the list has a file at its index; the frame's commands and the
    // stamp drop-down range always count; any other id counts only when it is a view-enabled
    // command.
    if (IsRecentFileCommand(id))
        return m_pRecent && id - ID_FILE_MRU_FILE1 < m_pRecent->Files().size();
    if (Contains(kFrameCommands, id))
        return true;
    if (id >= ID_STAMP_FIRST && id <= ID_STAMP_LAST_HANDLED)
        return true;
    return Contains(kViewEnabledCommands, id);
}

bool CMainFrame::IsCommandEnabled(int id, int position) const
{
    // View-enabled commands take the view's flag for the button at position; every other command
    // is enabled exactly when it is handled.
    if (Contains(kViewEnabledCommands, id))
        return m_pView->OnUpdateToolButton(position);
    return IsHandled(id);
}

void CMainFrame::UpdateCommandUI()
{
    for (const CommandItem& item : m_items)
    {
        const int id = item.action->data().toInt();
        // An action whose data holds no id reads as 0 and stays disabled.
        item.action->setEnabled(id != 0 && IsCommandEnabled(id, item.position));
    }
    if (QAction* toolbar = MenuItem(ID_VIEW_TOOLBAR))
        toolbar->setChecked(m_pToolBar->isVisibleTo(this));
    if (QAction* status = MenuItem(ID_VIEW_STATUS_BAR))
        status->setChecked(statusBar()->isVisibleTo(this));
    if (m_pToolNote != nullptr)
        m_pToolNote->setText(m_pView->UnavailableNote());
}

void CMainFrame::UpdateTitle()
{
    setWindowTitle(m_pDoc->GetTitle() + QStringLiteral(" - Pictavo"));
}

QAction* CMainFrame::MenuItem(int id) const
{
    // Actions parented by the toolbar are skipped, so a command that has both a button and a menu
    // item yields the menu item.
    for (const CommandItem& item : m_items)
        if (item.id == id && item.action->parent() != m_pToolBar)
            return item.action;
    return nullptr;
}

void CMainFrame::OnAccelerator(int id)
{
    if (IsCommandEnabled(id, 0))
        OnCommand(id);
}

void CMainFrame::OnCommand(int id)
{
    // An unhandled id, such as a recent entry with no file behind it, does nothing at all, not
    // even a refresh.
    if (!IsHandled(id))
        return;
    // The view gets the first chance; the switch runs only when it returns false.
    if (!m_pView->OnCommand(id))
    {
        switch (id)
        {
        case ID_FILE_NEW:
            OnNewDocument();
            break;
        case ID_FILE_PRINT:
            OnFilePrint();
            break;
        case ID_APP_EXIT:
            close();
            break;
        case ID_VIEW_TOOLBAR:
            m_pToolBar->setVisible(!m_pToolBar->isVisibleTo(this));
            break;
        case ID_VIEW_STATUS_BAR:
            statusBar()->setVisible(!statusBar()->isVisibleTo(this));
            break;
        case ID_APP_ABOUT:
            OnAppAbout();
            break;
        default:
            if (IsRecentFileCommand(id))
                OnOpenRecentFile(id - ID_FILE_MRU_FILE1);
            break;
        }
    }
    // Run after every handled command, since commands change the open file, the pages and the
    // bars.
    UpdateCommandUI();
}

void CMainFrame::OnNewDocument()
{
    // The framework starts the one document afresh and runs the view's initial
    // update again, which opens the command-line file anew.
    m_pDoc->OnNewDocument();
    UpdateTitle();
    m_pView->OnInitialUpdate();
}

void CMainFrame::OnAppAbout()
{
    MessageSink::Instance().Information(this, QStringLiteral("关于 Pictavo"),
                                        QStringLiteral("Pictavo 1.0 版"));
}

void CMainFrame::OnFilePrint()
{
    const QImage& page = m_pView->GetRenderBitmap();
    // Nothing is printed while there is no rendered page.
    if (page.isNull())
        return;
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter(&printer);
    // The page is scaled to the printer's viewport keeping its aspect and drawn from its top left:
    // a 1000x1400 render in a 4800x6600 viewport becomes 4714x6600.
    const QRect area = painter.viewport();
    QSize size = page.size();
    size.scale(area.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(area.topLeft(), size), page);
}
