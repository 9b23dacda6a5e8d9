/*
 * Builds and runs the fax compose window: recipients, subject, attachments, timing and a cover
 * page, over a FaxComposer that holds the fax's data and rules. Each command gathers the fields
 * into a ComposeInput, hands it to the composer, and shows what comes back: changed recipients,
 * tips, boxes and checked attachments. Storing is two steps. Check runs first, then Store, which
 * converts in a worker and answers with conversionProgress and storeEnded. While that runs,
 * SetStoring locks the window. Closing compares the fields with a snapshot taken at opening, to
 * decide whether to offer a draft.
 */
#include "CdlgCreateFax.h"

#include "AppDir.h"
#include "CExFun.h"
#include "CObjControl.h"
#include "CdlgImportNumber.h"
#include "CdlgMarketingTree.h"
#include "CdlgSelctePeople.h"
#include "CdlgTag.h"
#include "CentreOnDesktop.h"
#include "ComposeLauncher.h"
#include "ConversionProgressText.h"
#include "CoverPanel.h"
#include "FileDialogs.h"
#include "GbkCodec.h"
#include "LocalText.h"
#include "MessageSink.h"
#include "NormalizeFaxNumber.h"
#include "ProgramRunner.h"
#include "WriteLog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
QAction* MakeAction(QMainWindow* window, const char* name, const QString& text,
                    const QString& icon = QString())
{
    auto* action = new QAction(window);
    action->setObjectName(QLatin1String(name));
    action->setText(text);
    action->setToolTip(text);
    if (!icon.isEmpty())
        action->setIcon(QIcon(icon));
    return action;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// The length a text takes in the local code page, as the server counts it.
int LocalWidth(const QString& text)
{
    // Counts bytes, not characters. For example, two ASCII letters plus one Chinese character give
    // 2 + 2 = 4.
    return GbkCodec::FromUnicodeBytes(text).size();
}

void InformationBox(const QString& text)
{
    MessageSink::Instance().Information(nullptr, QString(), text);
}

// Starts a program with its arguments as they are (a path may hold blanks
// or quotes); a program that cannot be started is told to the user.
void StartProgram(const QString& program, const QStringList& arguments)
{
    // The arguments go over as a list, not joined into one command line, so blanks in a path do
    // not split it.
    if (!ProgramRunner::StartDetached(program, arguments))
        CExFun::ShowMessage(QStringLiteral("调用程序:\n%1").arg(program));
}
} // namespace

void Ui_CdlgCreateFax::setupUi(QMainWindow* window)
{
    window->setObjectName(QStringLiteral("CdlgCreateFax"));
    window->setWindowTitle(QStringLiteral("传真查看/编辑"));
    window->setWindowIcon(QIcon(QStringLiteral(":/png_main/Resources/png_main/write.png")));
    // Fixed size, because every child below is placed with absolute geometry.
    window->resize(1001, 486);
    window->setMinimumSize(1001, 486);
    window->setMaximumSize(1001, 486);
    window->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    CtlTbarSendFax = MakeAction(window, "CtlTbarSendFax", QStringLiteral("发送"),
                                QStringLiteral(":/png_main/Resources/png_main/send.png"));
    CtlTbarSave =
        MakeAction(window, "CtlTbarSave", QStringLiteral("保存草稿"),
                   QStringLiteral(":/png_createFax/Resources/png_createfax/create_baocun.png"));
    CtlTbarWaitSend =
        MakeAction(window, "CtlTbarWaitSend", QStringLiteral("等候发送"),
                   QStringLiteral(":/png_createFax/Resources/png_createfax/denghou.png"));
    CtlTbarAddAccessory =
        MakeAction(window, "CtlTbarAddAccessory", QStringLiteral("添加附件"),
                   QStringLiteral(":/png_createFax/Resources/png_createfax/create_tianjia.png"));
    action_FromAddress = MakeAction(window, "action_FromAddress", QStringLiteral("通讯录中的号码"));
    action_FromFile = MakeAction(window, "action_FromFile", QStringLiteral("导入文件中的号码"));
    action_FromMarketing =
        MakeAction(window, "action_FromMarketing", QStringLiteral("传真营销号码"));

    centralwidget = new QWidget(window);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    window->setCentralWidget(centralwidget);
    setupRecipients();
    setupAttachments();
    coverPanel = new CoverPanel(centralwidget);
    coverPanel->setGeometry(763, 8, 230, 386);

    menubar = new QMenuBar(window);
    menubar->setObjectName(QStringLiteral("menubar"));
    menubar->setGeometry(0, 0, 1001, 23);
    window->setMenuBar(menubar);

    toolBar = new QToolBar(QStringLiteral("toolBar"), window);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setIconSize(QSize(60, 40));
    toolBar->addAction(CtlTbarSendFax);
    toolBar->addAction(CtlTbarSave);
    toolBar->addAction(CtlTbarWaitSend);
    toolBar->addAction(CtlTbarAddAccessory);
    window->addToolBar(Qt::TopToolBarArea, toolBar);
    setupProgress();
}

void Ui_CdlgCreateFax::setupRecipients()
{
    label = new QLabel(QStringLiteral("收件人号码"), centralwidget);
    label->setObjectName(QStringLiteral("label"));
    // Wide enough for its text in the font in use, up to the number field.
    label->setGeometry(10, 10, qBound(60, label->sizeHint().width(), 68), 20);
    edt_RecvNumber = new QLineEdit(centralwidget);
    edt_RecvNumber->setObjectName(QStringLiteral("edt_RecvNumber"));
    edt_RecvNumber->setGeometry(80, 11, 141, 20);
    btn_AddNumber = MakeButton(centralwidget, "btn_AddNumber", QStringLiteral("添加"));
    btn_AddNumber->setGeometry(230, 10, 71, 23);
    check_ModemLine = new QCheckBox(QStringLiteral("通过本机调制解调器发送"), centralwidget);
    check_ModemLine->setObjectName(QStringLiteral("check_ModemLine"));
    check_ModemLine->setGeometry(308, 12, 170, 17);
    check_private = new QCheckBox(QStringLiteral("私密"), centralwidget);
    check_private->setObjectName(QStringLiteral("check_private"));
    check_private->setGeometry(481, 12, 48, 17);
    check_TimeingSend = new QCheckBox(QStringLiteral("定时发送"), centralwidget);
    check_TimeingSend->setObjectName(QStringLiteral("check_TimeingSend"));
    check_TimeingSend->setGeometry(535, 12, 72, 17);
    dt_DateTime = new QDateTimeEdit(centralwidget);
    dt_DateTime->setObjectName(QStringLiteral("dt_DateTime"));
    dt_DateTime->setGeometry(613, 11, 137, 20);
    // Numbers only: a month name does not fit the field.
    dt_DateTime->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    // Enabled only while timed sending is checked (see InitDialog and SetDlgData).
    dt_DateTime->setEnabled(false);

    tbtn_ImportPeople = new QToolButton(centralwidget);
    tbtn_ImportPeople->setObjectName(QStringLiteral("tbtn_ImportPeople"));
    tbtn_ImportPeople->setGeometry(0, 70, 75, 27);
    tbtn_ImportPeople->setText(QStringLiteral("批量添加"));
    tbtn_ImportPeople->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbtn_ImportPeople->setArrowType(Qt::DownArrow);
    tbtn_ImportPeople->setPopupMode(QToolButton::InstantPopup);

    auto* box = new QWidget(centralwidget);
    box->setGeometry(80, 40, 671, 191);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    edt_AddressSum = new QTextEdit(box);
    edt_AddressSum->setObjectName(QStringLiteral("edt_AddressSum"));
    edt_AddressSum->setAcceptRichText(false);
    edt_Theme = new QLineEdit(box);
    edt_Theme->setObjectName(QStringLiteral("edt_Theme"));
    column->addWidget(edt_AddressSum);
    column->addWidget(edt_Theme);
    label_5 = new QLabel(QStringLiteral("主题:"), centralwidget);
    label_5->setObjectName(QStringLiteral("label_5"));
    label_5->setGeometry(10, 211, 60, 16);
}

void Ui_CdlgCreateFax::setupAttachments()
{
    auto* row = new QWidget(centralwidget);
    row->setGeometry(10, 240, 320, 31);
    auto* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    btn_AddFile = MakeButton(row, "btn_AddFile", QStringLiteral("添加附件"));
    btn_RemoveFile = MakeButton(row, "btn_RemoveFile", QStringLiteral("移除附件"));
    btn_OpenFile = MakeButton(row, "btn_OpenFile", QStringLiteral("打开附件"));
    btn_OpenDirectory = MakeButton(row, "btn_OpenDirectory", QStringLiteral("打开目录"));
    for (QPushButton* button : {btn_AddFile, btn_RemoveFile, btn_OpenFile, btn_OpenDirectory})
        buttons->addWidget(button);
    btn_UpFile = MakeButton(centralwidget, "btn_UpFile", QString());
    btn_UpFile->setIcon(
        QIcon(QStringLiteral(":/png_createFax/Resources/png_createfax/Create_Up.png")));
    btn_UpFile->setGeometry(441, 243, 25, 23);
    btn_DownFile = MakeButton(centralwidget, "btn_DownFile", QString());
    btn_DownFile->setIcon(
        QIcon(QStringLiteral(":/png_createFax/Resources/png_createfax/Create_Down.png")));
    btn_DownFile->setGeometry(470, 243, 25, 23);

    lst_FileSum = new QListWidget(centralwidget);
    lst_FileSum->setObjectName(QStringLiteral("lst_FileSum"));
    lst_FileSum->setGeometry(10, 270, 741, 121);
    lst_FileSum->setViewMode(QListView::ListMode);
    lst_FileSum->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lst_FileSum->setWrapping(false);
    lst_FileSum->setGridSize(QSize(0, 15));
    lst_FileSum->setResizeMode(QListView::Adjust);
    lst_FileSum->setSelectionRectVisible(false);
}

// In the tool bar, beside the commands it stands for while they are locked.
void Ui_CdlgCreateFax::setupProgress()
{
    progressRow = new QWidget(toolBar);
    progressRow->setObjectName(QStringLiteral("progressRow"));
    progressRow->setFixedWidth(600);
    auto* line = new QHBoxLayout(progressRow);
    line->setContentsMargins(20, 0, 10, 0);
    progressText = new QLabel(progressRow);
    progressText->setObjectName(QStringLiteral("progressText"));
    progressBar = new QProgressBar(progressRow);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setTextVisible(false);
    btn_Cancel = MakeButton(progressRow, "btn_Cancel", QStringLiteral("取消"));
    line->addWidget(progressText, 3);
    line->addWidget(progressBar, 2);
    line->addWidget(btn_Cancel);
    // The row is hidden until SetStoring shows it while a fax is stored.
    progressAction = toolBar->addWidget(progressRow);
    progressAction->setVisible(false);
}

// ---- construction

CdlgCreateFax::CdlgCreateFax(QWidget* parent, const STU_dlgCreateData* data)
    : QMainWindow(parent),
      m_pComposer(new FaxComposer(data != nullptr ? *data : STU_dlgCreateData(), this))
{
    // The order matters. The widgets must exist before SetDlgData fills them, and the cover is set
    // up from the loaded fields. The snapshot is taken last, so what the window opened with does
    // not count as unsaved writing in closeEvent.
    InitDialog();
    SetDlgData();
    SetUpCover();
    Ctl_SelectionChanged();
    m_strOpenedContent = WrittenContent();
}

// A window closed while converting stores nothing.
bool CdlgCreateFax::Attaches(const QString& document) const
{
    return !ui.lst_FileSum->findItems(document, Qt::MatchExactly).isEmpty();
}

void CdlgCreateFax::SetControl(CObjControl* control)
{
    m_pControl = control;
    m_pComposer->SetControl(control);
}

// The composer, a child, cancels a conversion still running.
CdlgCreateFax::~CdlgCreateFax() = default;

// Compose windows opened one after another (several print jobs) would
// all stand in the middle, each hiding the one before: each steps down and
// right from the ones open, back to the top left of the screen before it
// walks off it.
void CdlgCreateFax::StepAsideFromOpenWindows()
{
    // Collects the top-left corners of every other visible compose window.
    QList<QPoint> taken;
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != this && other->isVisible() && qobject_cast<CdlgCreateFax*>(other))
            taken << other->geometry().topLeft();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    QPoint at = pos();
    // A spot counts as taken when it lies closer than one step (Manhattan distance) to another
    // window's corner.
    const auto isTaken = [&taken](const QPoint& point)
    {
        for (const QPoint& other : taken)
            if ((other - point).manhattanLength() < kWindowStep)
                return true;
        return false;
    };
    // There are at most taken.size() + 1 steps, so the loop ends even when every spot it reaches
    // is taken. The window then stays at the last spot tried.
    for (int tries = 0; tries <= taken.size() && isTaken(at); ++tries)
    {
        at += QPoint(kWindowStep, kWindowStep);
        // Past two thirds of the screen's width or height, the position wraps back to the screen's
        // top left.
        if (room.isValid() && (at.x() > room.right() - room.width() / 3 ||
                               at.y() > room.bottom() - room.height() / 3))
            at = room.topLeft();
    }
    move(at);
}

void CdlgCreateFax::InitDialog()
{
    ui.setupUi(this);
    CentreOnDesktop(this);
    StepAsideFromOpenWindows();
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setAcceptDrops(true);
    // The filter stops the tool bar's context menu (see eventFilter).
    ui.toolBar->installEventFilter(this);
    connect(m_pComposer, &FaxComposer::attachmentChecked, this, &CdlgCreateFax::MarkAttachment);
    connect(m_pComposer, &FaxComposer::conversionProgress, this, &CdlgCreateFax::ShowConversion);
    connect(m_pComposer, &FaxComposer::storeEnded, this, &CdlgCreateFax::StoreEnded);
    // Esc closes as the title bar's button does, asking first.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    ui.dt_DateTime->setDateTime(QDateTime::currentDateTime());
    ui.tbtn_ImportPeople->addAction(ui.action_FromAddress);
    ui.tbtn_ImportPeople->addAction(ui.action_FromFile);
    ui.tbtn_ImportPeople->addAction(ui.action_FromMarketing);
    // With marketing not open, the entry stays in the menu but is disabled, and its text says so.
    if (!m_pComposer->MarketingOpen())
    {
        ui.action_FromMarketing->setText(QStringLiteral("传真营销号码库(未开通)"));
        ui.action_FromMarketing->setEnabled(false);
    }
    ui.edt_RecvNumber->setValidator(new QRegularExpressionValidator(
        QRegularExpression(FaxNumberFieldPattern()), ui.edt_RecvNumber));
    ui.edt_Theme->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^.{0,120}$")), ui.edt_Theme));

    connect(ui.check_TimeingSend, &QCheckBox::clicked, ui.dt_DateTime, &QWidget::setEnabled);
    // The modem sends at once: a timed send is the service's.
    ui.check_ModemLine->setVisible(m_pComposer->ModemLineOffered());
    // Checking the modem line disables timed sending and its date. Unchecking it restores the date
    // to follow the timed-send box.
    connect(ui.check_ModemLine, &QCheckBox::toggled, this,
            [this](bool modem)
            {
                ui.check_TimeingSend->setEnabled(!modem);
                ui.dt_DateTime->setEnabled(!modem && ui.check_TimeingSend->isChecked());
            });
    connect(ui.CtlTbarSendFax, &QAction::triggered, this, &CdlgCreateFax::Ctl_SendFax);
    connect(ui.CtlTbarAddAccessory, &QAction::triggered, this, &CdlgCreateFax::Ctl_AddAccessory);
    connect(ui.CtlTbarWaitSend, &QAction::triggered, this, &CdlgCreateFax::Ctl_WaitSend);
    connect(ui.CtlTbarSave, &QAction::triggered, this, &CdlgCreateFax::Ctl_SaveSketch);
    connect(ui.lst_FileSum, &QListWidget::itemSelectionChanged, this,
            &CdlgCreateFax::Ctl_SelectionChanged);
    connect(ui.edt_RecvNumber, &QLineEdit::returnPressed, this, &CdlgCreateFax::Ctl_AddPeople);
    connect(ui.btn_AddNumber, &QPushButton::clicked, this, &CdlgCreateFax::Ctl_AddPeople);
    connect(ui.btn_AddFile, &QPushButton::clicked, this, &CdlgCreateFax::Ctl_AddAccessory);
    connect(ui.btn_RemoveFile, &QPushButton::clicked, this, &CdlgCreateFax::Ctl_RemoveAccessory);
    connect(ui.btn_OpenFile, &QPushButton::clicked, this, &CdlgCreateFax::Ctl_OpenAccessory);
    connect(ui.btn_OpenDirectory, &QPushButton::clicked, this, &CdlgCreateFax::Ctl_OpenFileDir);
    connect(ui.btn_UpFile, &QPushButton::clicked, this, &CdlgCreateFax::Ctl_MoveUp);
    connect(ui.btn_DownFile, &QPushButton::clicked, this, &CdlgCreateFax::Ctl_MoveDown);
    connect(ui.lst_FileSum, &QListWidget::itemDoubleClicked, this,
            &CdlgCreateFax::Ctl_OpenAccessory);
    // The one slot receives every menu entry of the button, and Ctl_ImportPeople tells them apart
    // by text.
    connect(ui.tbtn_ImportPeople, &QToolButton::triggered, this, &CdlgCreateFax::Ctl_ImportPeople);
    connect(ui.btn_Cancel, &QPushButton::clicked, this, &CdlgCreateFax::CancelStoring);
}

void CdlgCreateFax::SetDlgData()
{
    const ComposeInput opening = m_pComposer->Opening();
    ui.edt_AddressSum->setPlainText(opening.recipients);
    ui.edt_Theme->setText(opening.subject);
    ui.lst_FileSum->addItems(opening.attachments);
    ui.check_private->setChecked(opening.secret);
    if (opening.timed)
    {
        ui.check_TimeingSend->setChecked(true);
        ui.dt_DateTime->setEnabled(true);
        // The stored time is in seconds since the epoch, the same unit Gathered writes back.
        ui.dt_DateTime->setDateTime(QDateTime::fromSecsSinceEpoch(opening.when));
    }
    const STU_dlgCreateData& record = m_pComposer->Record();
    // Marketing targets with their sent counts show only for a record that has a nonzero local
    // sequence number.
    if (record.uLocalSeq != 0 && IsMarketingMode())
        showMarketText(record.arrMarkObj, m_pComposer->TargetsWereSent());
    // In marketing mode the recipients box holds a summary of targets, so it is read-only.
    ui.edt_AddressSum->setReadOnly(IsMarketingMode());
    // showEvent logs an error if a window is shown before this flag is set.
    m_bDataSet = true;
}

QStringList CdlgCreateFax::Attachments() const
{
    QStringList paths;
    for (int i = 0; i < ui.lst_FileSum->count(); ++i)
        paths.append(ui.lst_FileSum->item(i)->text());
    return paths;
}

ComposeInput CdlgCreateFax::Gathered() const
{
    ComposeInput input;
    input.recipients = ui.edt_AddressSum->toPlainText();
    input.typedNumber = ui.edt_RecvNumber->text();
    input.subject = ui.edt_Theme->text();
    // Attachment order is the list's row order, so Ctl_MoveUp and Ctl_MoveDown change the order
    // the fax uses.
    input.attachments = Attachments();
    input.secret = ui.check_private->isChecked();
    input.timed = ui.check_TimeingSend->isChecked();
    input.when = ui.dt_DateTime->dateTime().toSecsSinceEpoch();
    input.modemLine = ui.check_ModemLine->isChecked();
    input.coverName = ui.coverPanel->CoverName();
    input.coverNote = ui.coverPanel->Note();
    return input;
}

// ---- the cover page

void CdlgCreateFax::SetUpCover()
{
    // A non-empty refusal locks the cover panel with that text. Otherwise the panel starts from
    // the record's cover name and note.
    const QString locked = m_pComposer->CoverRefusal();
    if (!locked.isEmpty())
        ui.coverPanel->Lock(locked);
    else
        ui.coverPanel->SetCover(m_pComposer->Record().strCoverName,
                                m_pComposer->Record().strCoverNote);
    // Every field shown on the cover re-runs UpdateCoverDetails, including rows added to or
    // removed from the attachment list.
    connect(ui.edt_AddressSum, &QTextEdit::textChanged, this, &CdlgCreateFax::UpdateCoverDetails);
    connect(ui.edt_Theme, &QLineEdit::textChanged, this, &CdlgCreateFax::UpdateCoverDetails);
    connect(ui.check_TimeingSend, &QCheckBox::toggled, this, &CdlgCreateFax::UpdateCoverDetails);
    connect(ui.dt_DateTime, &QDateTimeEdit::dateTimeChanged, this,
            &CdlgCreateFax::UpdateCoverDetails);
    connect(ui.lst_FileSum->model(), &QAbstractItemModel::rowsInserted, this,
            &CdlgCreateFax::UpdateCoverDetails);
    connect(ui.lst_FileSum->model(), &QAbstractItemModel::rowsRemoved, this,
            &CdlgCreateFax::UpdateCoverDetails);
    UpdateCoverDetails();
    ui.coverPanel->RedrawNow();
}

// The preview shows the cover at the time the fax will be sent.
void CdlgCreateFax::UpdateCoverDetails()
{
    const FaxComposer::CoverFacts facts =
        m_pComposer->CoverDetails(ui.edt_AddressSum->toPlainText(), Attachments());
    const qint64 when =
        ui.check_TimeingSend->isChecked() ? ui.dt_DateTime->dateTime().toSecsSinceEpoch() : 0;
    ui.coverPanel->SetFaxDetails(facts.recipientLine, ui.edt_Theme->text(), facts.pages, when);
}

// ---- recipients

bool CdlgCreateFax::Ctl_AddPeople()
{
    const ComposeStep step =
        m_pComposer->AddTypedNumber(ui.edt_AddressSum->toPlainText(), ui.edt_RecvNumber->text());
    ShowRecipients(step);
    return step.passed;
}

void CdlgCreateFax::ShowRecipients(const ComposeStep& step)
{
    // setPlainText would fire textChanged and reset the cursor, so the text is replaced only when
    // the composer changed it.
    if (step.recipients != ui.edt_AddressSum->toPlainText())
        ui.edt_AddressSum->setPlainText(step.recipients);
    if (step.typedTaken)
    {
        ui.edt_RecvNumber->clear();
        // Once the typed number is taken, the box's read-only state is reset to match marketing
        // mode.
        ui.edt_AddressSum->setReadOnly(IsMarketingMode());
    }
    ShowMessages(step.messages);
}

void CdlgCreateFax::KeepRecipientsOnce()
{
    // The composer returns the recipients with repeats dropped, shown like any other step.
    ShowRecipients(m_pComposer->KeepEachOnce(ui.edt_AddressSum->toPlainText()));
}

void CdlgCreateFax::LeaveMarketingMode()
{
    m_pComposer->LeaveMarketing();
    // Leaving marketing mode clears the target summary and makes the box editable again.
    ui.edt_AddressSum->clear();
    ui.edt_AddressSum->setReadOnly(false);
}

void CdlgCreateFax::Ctl_ImportPeople(QAction* action)
{
    const QString text = action->text();
    // Dispatch goes by the action's text, so renaming the menu entries set in setupUi changes
    // which branch runs.
    if (text.contains(QStringLiteral("通讯录")))
        Ctl_SelectPeople();
    else if (text.contains(QStringLiteral("文件")))
    {
        if (ConfirmNumberImport())
            Ctl_ImportAddress();
    }
    else if (text.contains(QStringLiteral("营销")))
        Ctl_Marketing();
}

// The picks replace the recipients text; in marketing mode the picker
// starts empty, as the summary is no list of recipients.
void CdlgCreateFax::Ctl_SelectPeople()
{
    if (m_pControl == nullptr)
        return;
    // The picker works on the controller's book. Without a controller set by SetControl, nothing
    // opens.
    CdlgSelctePeople picker(*m_pControl->Book(), nullptr);
    if (!IsMarketingMode())
        picker.SetSelected(ui.edt_AddressSum->toPlainText());
    // Only result 2 from the picker takes the picks. Any other result leaves the recipients
    // unchanged.
    if (picker.exec() == 2)
    {
        ui.edt_AddressSum->setPlainText(picker.GetSelected());
        KeepRecipientsOnce();
    }
}

// The picker stands on its own and deletes itself when closed; its targets
// arrive at slot_dlgMarketTree.
void CdlgCreateFax::Ctl_Marketing()
{
    if (m_pControl == nullptr)
        return;
    auto* picker = new CdlgMarketingTree(*m_pControl->Marketing(), nullptr);
    connect(picker, &CdlgMarketingTree::sig_MarketingTree, this,
            &CdlgCreateFax::slot_dlgMarketTree);
    picker->setWindowModality(Qt::ApplicationModal);
    picker->show();
}

// How the file must look, shown first; the import goes on only when the
// user asks for it there.
bool CdlgCreateFax::ConfirmNumberImport()
{
    CdlgImportNumber instructions(this);
    // Only result 1 lets the import go on.
    return instructions.exec() == 1;
}

void CdlgCreateFax::Ctl_ImportAddress()
{
    // Marketing mode is left first, so kept holds typed recipients and not the target summary.
    if (IsMarketingMode())
        LeaveMarketingMode();
    const QString kept = ui.edt_AddressSum->toPlainText();
    const QString file = FileDialogs::Instance().GetOpenFileName(
        this, QStringLiteral("批量导入联系人"), QString(), QStringLiteral("传真号码文件 (*.csv)"));
    if (file.isEmpty())
        return;
    const FaxComposer::NumberImport import = m_pComposer->ImportNumbers(file);
    if (!import.added.isEmpty())
    {
        // The imported numbers are appended to what was there, then repeats are dropped.
        ui.edt_AddressSum->setPlainText(kept + import.added);
        KeepRecipientsOnce();
    }
    ShowMessages(import.messages);
}

// ---- marketing targets

void CdlgCreateFax::slot_dlgMarketTree(QVector<BASE_MARKET_> arrMarkObj)
{
    m_pComposer->ChooseTargets(arrMarkObj);
    showMarketText(arrMarkObj);
    // An empty choice leaves the box cleared and editable again.
    ui.edt_AddressSum->setReadOnly(!arrMarkObj.isEmpty());
}

void CdlgCreateFax::showMarketText(QVector<BASE_MARKET_> arrMarkObj, bool withSentCounts)
{
    ui.edt_AddressSum->clear();
    // The width is the widest region-plus-trade text, in local bytes, across all targets.
    int width = 0;
    for (const BASE_MARKET_& target : arrMarkObj)
        width = std::max(width, LocalWidth(FormatMarketRegion(target.strCountry, target.strProvince,
                                                              target.strCity) +
                                           FormatMarketVocation(target.strVocation)));
    // With no targets the box stays cleared.
    if (arrMarkObj.isEmpty())
        return;
    QString text;
    for (int k = 0; k < arrMarkObj.size(); ++k)
    {
        const BASE_MARKET_& target = arrMarkObj[k];
        const QString region =
            FormatMarketRegion(target.strCountry, target.strProvince, target.strCity);
        QString vocation = FormatMarketVocation(target.strVocation);
        // Padded in local bytes, so the counts line up as the server's
        // fixed-width font shows them.
        vocation += QString(std::max(0, width - LocalWidth(region + vocation)), QLatin1Char(' '));
        text += QStringLiteral("[%1]地区行业：").arg(k + 1) + region + QStringLiteral("、") +
                vocation + QStringLiteral("     号码数量：%1").arg(target.nNumCount) +
                QLatin1Char('\n');
    }
    if (withSentCounts)
        text += QLatin1Char('\n') + FormatMarketState(arrMarkObj.front());
    ui.edt_AddressSum->setPlainText(text);
}

QString CdlgCreateFax::FormatMarketRegion(const QString& country, const QString& province,
                                          const QString& city)
{
    // Empty province or city parts are left out. For example, country "A" and city "C" give "A-C".
    QString text = country;
    if (!province.isEmpty())
        text += QLatin1Char('-') + province;
    if (!city.isEmpty())
        text += QLatin1Char('-') + city;
    return text;
}

QString CdlgCreateFax::FormatMarketVocation(const QString& vocation)
{
    return vocation.isEmpty() ? QStringLiteral("所有行业") : vocation;
}

QString CdlgCreateFax::FormatMarketState(const BASE_MARKET_& target)
{
    // Failed is sent minus succeeded, and unsent is the total minus sent. For example, 25 numbers
    // with 10 sent and 7 succeeded show 3 failed and 15 unsent.
    return QStringLiteral("已发送:%1个(成功:%2  失败:%3)\n未发送:%4个\n")
        .arg(target.nSendNum)
        .arg(target.nSuccessNum)
        .arg(target.nSendNum - target.nSuccessNum)
        .arg(target.nNumCount - target.nSendNum);
}

// ---- attachments

void CdlgCreateFax::Ctl_AddAccessory()
{
    // Every kind the converter takes comes first, so a picture typed by
    // name is not hidden by a filter of documents.
    const QString documents =
        QStringLiteral("*.doc *.docx *.wps *.xls *.xlsx *.ppt *.pptx *.odt *.ods *.odp *.odg "
                       "*.ott *.ots *.otp *.otg *.dotx *.xltx *.potx *.pdf "
                       "*.ps *.eps *.txt *.html *.htm *.rtf");
    const QString pictures = QStringLiteral("*.bmp *.tif *.tiff *.gif *.png *.jpg *.jpe *.jpeg");
    const QString filter =
        QStringLiteral("所有支持的文件 (%1 %2);;文档 (%1);;图像 (%2);;所有文件 (*)")
            .arg(documents, pictures);
    AddAttachments(FileDialogs::Instance().GetOpenFileNames(this, QStringLiteral("添加附件"),
                                                            QString(), filter));
}

namespace
{
// Per-row data on attachment items: the check's refusal text, and whether the row has been marked
// yet.
constexpr int kRefusalRole = Qt::UserRole + 1;
constexpr int kCheckedRole = Qt::UserRole + 2;
} // namespace

// The files the composer takes are listed while it checks them
// (MarkAttachment shows what it finds).
void CdlgCreateFax::AddAttachments(const QStringList& paths)
{
    // Only the paths the composer accepts get rows; its messages explain the rest. A new row's
    // tooltip stays "checking" until MarkAttachment reaches it.
    const FaxComposer::AttachmentsAdded added = m_pComposer->AddAttachments(paths);
    for (const QString& path : added.paths)
        (new QListWidgetItem(path, ui.lst_FileSum))->setToolTip(QStringLiteral("正在检查..."));
    ShowMessages(added.messages);
}

// Every row of path (a file may be attached twice) shows what its check
// found: a file that cannot be sent in red, with the reason on the row.
void CdlgCreateFax::MarkAttachment(const QString& path, int pages, const QString& refusal)
{
    for (int i = 0; i < ui.lst_FileSum->count(); ++i)
    {
        QListWidgetItem* item = ui.lst_FileSum->item(i);
        // Rows already checked are skipped, so a second copy of a file is marked by its own check
        // result and not by the first one's.
        if (item->text() != path || item->data(kCheckedRole).toBool())
            continue;
        item->setData(kCheckedRole, true);
        item->setData(kRefusalRole, refusal);
        if (refusal.isEmpty())
        {
            // A file with a page count shows it in the tooltip; otherwise the tooltip is cleared.
            item->setToolTip(pages > 0 ? QStringLiteral("%1页").arg(pages) : QString());
            continue;
        }
        item->setForeground(QColor(Qt::red));
        item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
        item->setToolTip(QStringLiteral("不能发送：") + refusal);
    }
    // The page limit is checked again after every result, with the cover counted when a cover name
    // is set.
    TellPageLimit();
}

void CdlgCreateFax::TellPageLimit()
{
    // The second argument tells the composer whether a cover page is in use.
    ShowMessages(m_pComposer->TellPageLimit(Attachments(), !ui.coverPanel->CoverName().isEmpty()));
}

QString CdlgCreateFax::AttachmentRefusal(int row) const
{
    const QListWidgetItem* item = ui.lst_FileSum->item(row);
    // An out-of-range row gives an empty refusal, the same as a sendable file.
    return item != nullptr ? item->data(kRefusalRole).toString() : QString();
}

void CdlgCreateFax::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags that carry URLs are accepted. dropEvent then keeps only local files.
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void CdlgCreateFax::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    AddAttachments(paths);
}

void CdlgCreateFax::Ctl_RemoveAccessory()
{
    // Deleting the items removes their rows, which fires rowsRemoved and so updates the cover.
    qDeleteAll(ui.lst_FileSum->selectedItems());
}

QString CdlgCreateFax::CurrentAttachment() const
{
    const QListWidgetItem* current = ui.lst_FileSum->currentItem();
    return current != nullptr ? current->text() : QString();
}

void CdlgCreateFax::Ctl_OpenAccessory()
{
    const QString path = CurrentAttachment();
    if (path.isEmpty())
        return;
    // The file is opened only to prove it can be read before any viewer is started.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        ShowMessage(QStringLiteral("[找不到文件]:  ") + path);
        return;
    }
    file.close();
    // Everything from the last dot on is the extension. Only .tif and .tiff go to the program in
    // the app directory; all other files go to CObjControl::OpenFile with the path in the local
    // code page.
    const QString extension = path.mid(path.lastIndexOf(QLatin1Char('.')));
    if (extension == QStringLiteral(".tif") || extension == QStringLiteral(".tiff"))
    {
        StartProgram(GbkCodec::PathFromGbk(GetAppDir()) + QStringLiteral("Pictavo"),
                     {path, QStringLiteral("0")});
        return;
    }
    CObjControl::OpenFile(GbkCodec::PathToGbk(path).c_str());
}

void CdlgCreateFax::Ctl_OpenFileDir()
{
    const QString path = CurrentAttachment();
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path))
    {
        ShowMessage(QStringLiteral("找不到该文件,文件可能已经被删除或者转移!"));
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    // The folder opens through the desktop's default handler. A failure shows the folder path.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        ShowMessage(QStringLiteral("调用程序:\n%1").arg(folder));
}

void CdlgCreateFax::SwapAttachmentRows(int first, int second)
{
    // The rows move whole, with their check's marks.
    QListWidgetItem* moved = ui.lst_FileSum->takeItem(std::max(first, second));
    ui.lst_FileSum->insertItem(std::min(first, second), moved);
}

void CdlgCreateFax::Ctl_MoveUp()
{
    const int row = ui.lst_FileSum->currentRow();
    // Row 0 cannot move up, and -1 (no current row) does nothing.
    if (row <= 0)
        return;
    SwapAttachmentRows(row - 1, row);
    ui.lst_FileSum->setCurrentRow(row - 1);
}

void CdlgCreateFax::Ctl_MoveDown()
{
    const int row = ui.lst_FileSum->currentRow();
    const int count = ui.lst_FileSum->count();
    // The last row cannot move down, and neither can a list with no current row or fewer than two
    // rows.
    if (row < 0 || count < 2 || row >= count - 1)
        return;
    SwapAttachmentRows(row, row + 1);
    ui.lst_FileSum->setCurrentRow(row + 1);
}

void CdlgCreateFax::Ctl_SelectionChanged()
{
    // Every button that works on a row needs a selection. Adding files never does.
    const bool selected = !ui.lst_FileSum->selectedItems().isEmpty();
    for (QPushButton* button :
         {ui.btn_RemoveFile, ui.btn_OpenFile, ui.btn_OpenDirectory, ui.btn_UpFile, ui.btn_DownFile})
        button->setEnabled(selected);
    ui.btn_AddFile->setEnabled(true);
}

// ---- storing

void CdlgCreateFax::Ctl_SaveSketch()
{
    StoreFax(StoreKind::Draft);
}

void CdlgCreateFax::Ctl_SendFax()
{
    StoreFax(StoreKind::Send);
}

void CdlgCreateFax::Ctl_WaitSend()
{
    StoreFax(StoreKind::WaitSend);
}

bool CdlgCreateFax::SetModemLine(bool modem)
{
    // The modem line can be turned on only when the composer offers it, and the answer says
    // whether the request was taken. Turning it off always succeeds.
    if (modem && !m_pComposer->ModemLineOffered())
        return false;
    ui.check_ModemLine->setChecked(modem);
    return true;
}

// The composer checks what the window holds; what it refuses is shown and
// leaves every input in place.
void CdlgCreateFax::StoreFax(StoreKind kind)
{
    // The composer is told whether the window is shown, since a window never shown has no one to
    // read its tips.
    const ComposeStep step = m_pComposer->Check(kind, Gathered(), isVisible());
    // Even a refused step can change the recipients text, so it is shown before the result is
    // tested.
    ShowRecipients(step);
    if (!step.passed)
        return;
    // The conversion runs in a worker; the window waits for it, showing
    // how far it is, and can still be moved, painted and cancelled.
    SetStoring(true);
    m_pComposer->Store(kind);
}

// Nothing stored: the window keeps everything for another try.
void CdlgCreateFax::StoreEnded(const FaxComposer::StoreResult& result)
{
    // The lock is lifted first, whatever the outcome, so messages and further edits can follow.
    SetStoring(false);
    ShowMessages(result.messages);
    if (result.ids.isEmpty())
        return;
    // m_bStored is set before close(), so HoldsUnstoredWriting is false and closeEvent lets the
    // window go without asking.
    m_bStored = true;
    close();
}

// The file being converted and the pages done. Inside a PDF whose pages
// are known the bar counts its pages; otherwise it counts documents (one
// document alone: a busy bar).
void CdlgCreateFax::ShowConversion(int document, int documents, const QString& name, int pagesDone,
                                   int page, int pages)
{
    ui.progressText->setText(
        ConversionProgressText::Of(document, documents, name, pagesDone, page, pages));
    if (page > 0 && pages > 0)
    {
        ui.progressBar->setRange(0, pages);
        ui.progressBar->setValue(page);
        return;
    }
    // For example, document 2 of 3 with no page data shows range 0..3 at value 1. Page 4 of 10
    // shows 0..10 at 4. A single document shows range 0..0, the busy bar.
    ui.progressBar->setRange(0, documents > 1 ? documents : 0);
    ui.progressBar->setValue(document - 1);
}

// While storing, nothing of the fax can change; only 取消 answers.
void CdlgCreateFax::SetStoring(bool storing)
{
    // Disabling the central widget disables every field and button inside it together.
    ui.centralwidget->setEnabled(!storing);
    for (QAction* command :
         {ui.CtlTbarSendFax, ui.CtlTbarSave, ui.CtlTbarWaitSend, ui.CtlTbarAddAccessory})
        command->setEnabled(!storing);
    if (storing)
    {
        ui.progressText->setText(QStringLiteral("正在转换附件..."));
        ui.progressBar->setRange(0, 0);
        ui.btn_Cancel->setEnabled(true);
    }
    ui.progressAction->setVisible(storing);
    if (!storing)
        Ctl_SelectionChanged();
}

void CdlgCreateFax::CancelStoring()
{
    if (!IsStoring())
        return;
    // The button is disabled so a second click cannot cancel again. The end still arrives through
    // storeEnded and StoreEnded.
    ui.btn_Cancel->setEnabled(false);
    ui.progressText->setText(QStringLiteral("正在取消..."));
    m_pComposer->Cancel();
}

// ---- tips, boxes and events

void CdlgCreateFax::ShowMessages(const ComposeMessages& messages)
{
    for (const ComposeMessage& message : messages)
    {
        using Field = ComposeMessage::Field;
        if (message.kind == ComposeMessage::Kind::Box)
            ShowMessage(message.text);
        else if (message.kind == ComposeMessage::Kind::Information)
            InformationBox(message.text);
        else
            ShowTip(TipAnchor(message.field), message.text, message.field == Field::Number ? 0 : 1,
                    message.lasting ? CdlgTag::Stay::UntilActed : CdlgTag::Stay::Briefly);
    }
}

QWidget* CdlgCreateFax::TipAnchor(ComposeMessage::Field field)
{
    switch (field)
    {
    case ComposeMessage::Field::Number:
        return ui.edt_RecvNumber;
    case ComposeMessage::Field::Recipients:
        return ui.edt_AddressSum;
    case ComposeMessage::Field::Attachments:
        return ui.lst_FileSum;
    case ComposeMessage::Field::Window:
        break;
    }
    // The Window field, or any value not listed, anchors the tip on the window itself.
    return this;
}

void CdlgCreateFax::ShowTip(QWidget* anchor, const QString& text, int mode, CdlgTag::Stay stay)
{
    // The text of the last tip shown is kept in m_strLastTip.
    m_strLastTip = text;
    CdlgTag::ShowInfoTag(anchor, text, mode, stay);
}

void CdlgCreateFax::ShowMessage(const QString& text)
{
    CExFun::ShowMessage(text);
}

bool CdlgCreateFax::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui.toolBar && event->type() == QEvent::ContextMenu)
        return true;
    return QMainWindow::eventFilter(watched, event);
}

QString CdlgCreateFax::WrittenContent() const
{
    QStringList parts = {ui.edt_AddressSum->toPlainText(), ui.edt_RecvNumber->text(),
                         ui.edt_Theme->text(), ui.coverPanel->Note()};
    for (int i = 0; i < ui.lst_FileSum->count(); ++i)
        parts << ui.lst_FileSum->item(i)->text();
    // Parts are joined with NUL characters, so text moved from one field to another still counts
    // as a change.
    return parts.join(QChar(0));
}

bool CdlgCreateFax::HoldsUnstoredWriting() const
{
    const QString content = WrittenContent();
    // The content is empty when it is made only of separators. For example, four empty fields and
    // no attachments give three NULs and a length of 3.
    const bool empty = content.count(QChar(0)) == content.size();
    return !m_bStored && !empty && content != m_strOpenedContent;
}

void CdlgCreateFax::closeEvent(QCloseEvent* event)
{
    // A window never shown has no one to ask; a window storing already
    // closes once stored.
    if (!isVisible() || IsStoring() || !HoldsUnstoredWriting())
    {
        QMainWindow::closeEvent(event);
        return;
    }
    MessageBoxLook look;
    look.buttonTexts = {{QMessageBox::Save, QStringLiteral("保存草稿")},
                        {QMessageBox::Discard, QStringLiteral("不保存")},
                        {QMessageBox::Cancel, QStringLiteral("取消")}};
    // The question offers three answers: store a draft, close without storing, or stay open.
    const QMessageBox::StandardButton answer = MessageSink::Instance().Show(
        this, QMessageBox::Question, QString(),
        QStringLiteral("这份传真还没有保存，关闭前要保存为草稿吗？"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, look);
    if (answer == QMessageBox::Cancel)
    {
        event->ignore();
        return;
    }
    // Any answer other than Save or Cancel closes without storing.
    if (answer != QMessageBox::Save)
    {
        QMainWindow::closeEvent(event);
        return;
    }
    // The window closes when the draft is stored (StoreEnded); a draft that
    // cannot be stored leaves it open with everything in it.
    event->ignore();
    StoreFax(StoreKind::Draft);
}

void CdlgCreateFax::showEvent(QShowEvent* event)
{
    // This logs when the window is shown before SetDlgData has filled it.
    if (!m_bDataSet)
        WriteLog(2, "%s", LocalText("对话框数据没有初始化"));
    // Only a window the user writes in warms the converters up: one never
    // shown converts just what it was given (a PDF needs no office suite).
    if (!m_bWarmedUp)
    {
        m_bWarmedUp = true;
        // Runs once per window, on its first show only.
        WarmUpForCompose();
    }
    QMainWindow::showEvent(event);
}
