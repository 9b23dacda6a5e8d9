#include "CdlgCreateFax.h"

#include "AppDir.h"
#include "AttachmentCheck.h"
#include "CExFun.h"
#include "CObjConfig.h"
#include "CObjContactImport.h"
#include "CObjControl.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CObjModemSend.h"
#include "CRenderlo.h"
#include "CdlgImportNumber.h"
#include "CdlgMarketingTree.h"
#include "CdlgSelctePeople.h"
#include "CdlgTag.h"
#include "CentreOnDesktop.h"
#include "CobjtSendFax.h"
#include "ComposeLauncher.h"
#include "ConversionProgressText.h"
#include "CoverPanel.h"
#include "CoverSheet.h"
#include "FaxNumberImport.h"
#include "FaxNumberList.h"
#include "FaxPageLimit.h"
#include "FaxRecipientsOnce.h"
#include "FileDialogs.h"
#include "GbkCodec.h"
#include "LocalText.h"
#include "MessageSink.h"
#include "NewFaxSave.h"
#include "NormalizeFaxNumber.h"
#include "ProgramRunner.h"
#include "SendControl.h"
#include "WriteLog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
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

#include <utility>

namespace
{
constexpr int kDefaultNumberLimit = 32;
const char kNoSubject[] = "无主题";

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

bool ServerConverts()
{
    return CObjConfig::GetBool(CONFIG_ATTA_SERVER_CONVERT, false);
}

int NumberLimit()
{
    return CObjConfig::GetInt(CONFIG_MAX_FAX_NUMBERS, kDefaultNumberLimit);
}

// The length a text takes in the local code page, as the server counts it.
int LocalWidth(const QString& text)
{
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
    if (!ProgramRunner::StartDetached(program, arguments))
        CExFun::ShowMessage(QStringLiteral("调用程序:\n%1").arg(program));
}
} // namespace

void Ui_CdlgCreateFax::setupUi(QMainWindow* window)
{
    window->setObjectName(QStringLiteral("CdlgCreateFax"));
    window->setWindowTitle(QStringLiteral("传真查看/编辑"));
    window->setWindowIcon(QIcon(QStringLiteral(":/png_main/Resources/png_main/write.png")));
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
    progressAction = toolBar->addWidget(progressRow);
    progressAction->setVisible(false);
}

// ---- construction

CdlgCreateFax::CdlgCreateFax(QWidget* parent, const STU_dlgCreateData* data) : QMainWindow(parent)
{
    if (data != nullptr)
        m_dlgData = *data;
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
}

CdlgCreateFax::~CdlgCreateFax()
{
    if (m_pSave)
        m_pSave->Cancel();
}

// Compose windows opened one after another (several print jobs) would
// all stand in the middle, each hiding the one before: each steps down and
// right from the ones open, back to the top left of the screen before it
// walks off it.
void CdlgCreateFax::StepAsideFromOpenWindows()
{
    QList<QPoint> taken;
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != this && other->isVisible() && qobject_cast<CdlgCreateFax*>(other))
            taken << other->geometry().topLeft();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    QPoint at = pos();
    const auto isTaken = [&taken](const QPoint& point)
    {
        for (const QPoint& other : taken)
            if ((other - point).manhattanLength() < kWindowStep)
                return true;
        return false;
    };
    for (int tries = 0; tries <= taken.size() && isTaken(at); ++tries)
    {
        at += QPoint(kWindowStep, kWindowStep);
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
    ui.toolBar->installEventFilter(this);
    m_pAttachmentCheck = new AttachmentCheck(this);
    connect(m_pAttachmentCheck, &AttachmentCheck::checked, this, &CdlgCreateFax::MarkAttachment);
    // Esc closes as the title bar's button does, asking first.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    ui.dt_DateTime->setDateTime(QDateTime::currentDateTime());
    ui.check_private->setChecked(CObjConfig::GetInt(CONFIG_SEC_SEND, 0) != 0);
    ui.tbtn_ImportPeople->addAction(ui.action_FromAddress);
    ui.tbtn_ImportPeople->addAction(ui.action_FromFile);
    ui.tbtn_ImportPeople->addAction(ui.action_FromMarketing);
    if (CObjConfig::GetInt(CONFIG_MARKETING_RIGHT, 0) == 0)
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
    ui.check_ModemLine->setVisible(CObjModemSend::IsConfigured());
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
    connect(ui.tbtn_ImportPeople, &QToolButton::triggered, this, &CdlgCreateFax::Ctl_ImportPeople);
    connect(ui.btn_Cancel, &QPushButton::clicked, this, &CdlgCreateFax::CancelStoring);
}

void CdlgCreateFax::SetDlgData()
{
    ui.edt_AddressSum->setPlainText(m_dlgData.strCalled);
    // A new fax may come with its document and subject (a print job).
    ui.edt_Theme->setText(m_dlgData.strSubject);
    ui.lst_FileSum->addItems(m_dlgData.lstAccessory);
    if (m_dlgData.uLocalSeq != 0)
    {
        if (m_dlgData.nOldTimeFix != 0)
        {
            ui.check_TimeingSend->setChecked(true);
            ui.dt_DateTime->setEnabled(true);
            ui.dt_DateTime->setDateTime(QDateTime::fromSecsSinceEpoch(m_dlgData.nOldTimeFix));
        }
        if (m_dlgData.nPoolType == POOL_CREATE)
            ui.check_private->setChecked(m_dlgData.bSecret);
        if (IsMarketingMode())
            showMarketText(m_dlgData.arrMarkObj, CLIB_IND_TRANS_TYPE(m_dlgData.nPoolType));
    }
    ui.edt_AddressSum->setReadOnly(IsMarketingMode());
    m_bDataSet = true;
}

// Attachment paths stay as the user chose them: a name the local code page
// cannot write still names its file.
void CdlgCreateFax::GetDlgData()
{
    const QString recipients = ui.edt_AddressSum->toPlainText();
    m_dlgData.lstNumber = SplitFaxNumbers(recipients);
    m_dlgData.strCalled = recipients;
    m_dlgData.lstAccessory.clear();
    for (int i = 0; i < ui.lst_FileSum->count(); ++i)
        m_dlgData.lstAccessory.append(ui.lst_FileSum->item(i)->text());
    m_dlgData.bSecret = ui.check_private->isChecked();
    m_dlgData.nTimeFix = ui.check_TimeingSend->isChecked() && !ModemLineChosen()
                             ? int(ui.dt_DateTime->dateTime().toSecsSinceEpoch())
                             : 0;
    const QString subject = ui.edt_Theme->text();
    m_dlgData.strSubject = subject.isEmpty() ? QString::fromUtf8(kNoSubject) : subject;
    m_dlgData.strCoverName = ui.coverPanel->CoverName();
    m_dlgData.strCoverNote = ui.coverPanel->Note();
    m_dlgData.bRefusalsBilingual = m_bFailuresToCaller;
}

// ---- the cover page

// A fax sent on (a received or sent one) already carries its cover, and
// attachments the server converts never pass through this client: neither
// gets one here.
void CdlgCreateFax::SetUpCover()
{
    const bool sentOn = m_dlgData.uLocalSeq != 0 && m_dlgData.nPoolType != POOL_CREATE &&
                        m_dlgData.nPoolType != 0xffff;
    if (sentOn)
        ui.coverPanel->Lock(QStringLiteral("转发的传真带有原来的封面,不再加封面"));
    else if (ServerConverts())
        ui.coverPanel->Lock(QStringLiteral("附件由服务器转换时不能加封面"));
    else
        ui.coverPanel->SetCover(m_dlgData.strCoverName, m_dlgData.strCoverNote);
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

// The preview shows the cover of the first row (the first numbers, as many
// as one upload takes) at the time it will be sent. Pages are known before
// converting only when every attachment is a fax image already.
void CdlgCreateFax::UpdateCoverDetails()
{
    const QString recipients = ui.edt_AddressSum->toPlainText();
    const QStringList firstRow =
        SplitFaxNumbers(recipients).mid(0, int(CobjtSendFax::kNumbersPerInfo));
    int pages = 1;
    for (int i = 0; i < ui.lst_FileSum->count() && pages > 0; ++i)
    {
        const int count = AttachmentPages(ui.lst_FileSum->item(i)->text());
        pages = count > 0 ? pages + count : 0;
    }
    if (ui.lst_FileSum->count() == 0)
        pages = 0;
    const qint64 when =
        ui.check_TimeingSend->isChecked() ? ui.dt_DateTime->dateTime().toSecsSinceEpoch() : 0;
    ui.coverPanel->SetFaxDetails(CoverSheet::RecipientLine(recipients, firstRow),
                                 ui.edt_Theme->text(), pages, when);
}

// The pages of an attached fax image, read when it is first asked for (as
// it is attached) and kept: the preview asks on every keystroke. Other
// documents have no pages before converting: 0.
int CdlgCreateFax::AttachmentPages(const QString& path)
{
    const auto known = m_attachmentPages.constFind(path);
    if (known != m_attachmentPages.constEnd())
        return known.value();
    const QString suffix = QFileInfo(path).suffix().toLower();
    const int pages = suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")
                          ? CExFun::CountTiffPages(GbkCodec::PathToGbk(path))
                          : 0;
    m_attachmentPages.insert(path, pages);
    return pages;
}

// ---- recipients

bool CdlgCreateFax::Ctl_AddPeople()
{
    const QString typed = ui.edt_RecvNumber->text();
    if (typed.isEmpty())
        return true;
    QString number;
    const FaxNumberProblem problem = NormalizeFaxNumber(typed, &number);
    if (problem != FaxNumberProblem::None)
    {
        ShowTip(ui.edt_RecvNumber,
                QStringLiteral("正确格式为“区号+号码”：") + FaxNumberProblemText(problem), 0);
        return false;
    }
    const QString item = QLatin1Char('<') + number + QStringLiteral(">;");
    if (IsMarketingMode())
        LeaveMarketingMode();
    ui.edt_AddressSum->setPlainText(ui.edt_AddressSum->toPlainText() + item);
    ui.edt_RecvNumber->clear();
    KeepRecipientsOnce();
    return true;
}

// A number already among the recipients is dropped where it was added
// again, and the user is told which: the fax goes to each line once.
bool CdlgCreateFax::KeepRecipientsOnce()
{
    const FaxRecipientsOnce once = KeepEachNumberOnce(ui.edt_AddressSum->toPlainText());
    if (once.dropped.isEmpty())
        return false;
    ui.edt_AddressSum->setPlainText(once.text);
    ShowTip(ui.edt_AddressSum,
            QStringLiteral("每个号码只发一次，已去掉重复的号码：") +
                once.dropped.join(QStringLiteral("、")),
            1);
    return true;
}

void CdlgCreateFax::LeaveMarketingMode()
{
    m_dlgData.arrMarkObj.clear();
    ui.edt_AddressSum->clear();
    ui.edt_AddressSum->setReadOnly(false);
}

void CdlgCreateFax::Ctl_ImportPeople(QAction* action)
{
    const QString text = action->text();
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
    CdlgSelctePeople picker(*m_pControl->Book(), nullptr);
    if (!IsMarketingMode())
        picker.SetSelected(ui.edt_AddressSum->toPlainText());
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
    return instructions.exec() == 1;
}

void CdlgCreateFax::Ctl_ImportAddress()
{
    if (IsMarketingMode())
        LeaveMarketingMode();
    const QString kept = ui.edt_AddressSum->toPlainText();
    const QString file = FileDialogs::Instance().GetOpenFileName(
        this, QStringLiteral("批量导入联系人"), QString(), QStringLiteral("传真号码文件 (*.csv)"));
    if (file.isEmpty())
        return;
    if (GetFileSuffix(file).compare(QStringLiteral("csv"), Qt::CaseInsensitive) != 0)
    {
        ShowMessage(QStringLiteral(
            "仅支持csv类型的文件,您可以按以下步骤操作:\n\n1.打开excel表格,在传真号码所在的列起始处"
            "写上\"传真\"两个字\n2.点击菜单项[文件>另存为],保存类型选择CSV逗号分隔类型后保存"));
        return;
    }
    const FaxNumberImportReport report =
        ImportFaxNumbersReported(file, CObjConfig::GetInt(CONFIG_MAX_FAX_NUMBERS, 0));
    // A file that gives no number is a format error, with what is wrong
    // with it (no 传真 column, no rows, no number in them).
    if (report.numbers.isEmpty())
    {
        ShowTip(this,
                QStringLiteral("文件格式错误，请重试！\n") +
                    CdlgImportNumber::NothingImportedText(report),
                1, CdlgTag::Stay::UntilActed);
        return;
    }
    ui.edt_AddressSum->setPlainText(kept + JoinFaxNumbers(report.numbers, report.names));
    KeepRecipientsOnce();
    // Rows left out (the limit, duplicates, numbers that are none) are told
    // with their count and reason, never dropped silently.
    if (!report.refused.isEmpty() || report.duplicates > 0 || report.stoppedAtMax)
        ShowMessage(CdlgImportNumber::ReportText(report));
}

// ---- marketing targets

void CdlgCreateFax::slot_dlgMarketTree(QVector<BASE_MARKET_> arrMarkObj)
{
    m_dlgData.nMoneyTotal = 0;
    m_dlgData.nSuccessTotal = 0;
    showMarketText(arrMarkObj, POOL_CREATE);
    ui.edt_AddressSum->setReadOnly(!arrMarkObj.isEmpty());
}

void CdlgCreateFax::showMarketText(QVector<BASE_MARKET_> arrMarkObj)
{
    showMarketText(arrMarkObj, POOL_CREATE);
}

void CdlgCreateFax::showMarketText(QVector<BASE_MARKET_> arrMarkObj, CLIB_IND_TRANS_TYPE PoolType)
{
    ui.edt_AddressSum->clear();
    int width = 0;
    for (const BASE_MARKET_& target : arrMarkObj)
        width = std::max(width, LocalWidth(FormatMarketRegion(target.strCountry, target.strProvince,
                                                              target.strCity) +
                                           FormatMarketVocation(target.strVocation)));
    if (arrMarkObj.isEmpty())
        return;
    m_dlgData.arrMarkObj = arrMarkObj;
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
    if (PoolType == POOL_MARKET)
        text += QLatin1Char('\n') + FormatMarketState(arrMarkObj.front());
    ui.edt_AddressSum->setPlainText(text);
}

QString CdlgCreateFax::FormatMarketRegion(const QString& country, const QString& province,
                                          const QString& city)
{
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
constexpr int kRefusalRole = Qt::UserRole + 1;
constexpr int kCheckedRole = Qt::UserRole + 2;
} // namespace

// A file the converter will not take by its name or first bytes is refused
// at once, by name and reason; the others are added and checked whole in
// a worker (MarkAttachment shows what it finds).
void CdlgCreateFax::AddAttachments(const QStringList& paths)
{
    QStringList refusals;
    for (const QString& path : paths)
    {
        const QString refusal = CRenderlo::RefusalOf(path);
        if (!refusal.isEmpty())
        {
            refusals.append(refusal);
            continue;
        }
        auto* item = new QListWidgetItem(QDir::toNativeSeparators(path), ui.lst_FileSum);
        item->setToolTip(QStringLiteral("正在检查..."));
        m_pAttachmentCheck->Check(item->text());
    }
    if (!refusals.isEmpty())
        ShowMessage(QStringLiteral("以下文件不能作为传真附件,没有添加:\n\n") +
                    refusals.join(QLatin1Char('\n')));
}

// Every row of path (a file may be attached twice) shows what its check
// found: a file that cannot be sent in red, with the reason on the row.
void CdlgCreateFax::MarkAttachment(const QString& path, int pages, const QString& refusal)
{
    for (int i = 0; i < ui.lst_FileSum->count(); ++i)
    {
        QListWidgetItem* item = ui.lst_FileSum->item(i);
        if (item->text() != path || item->data(kCheckedRole).toBool())
            continue;
        item->setData(kCheckedRole, true);
        item->setData(kRefusalRole, refusal);
        if (refusal.isEmpty())
        {
            item->setToolTip(pages > 0 ? QStringLiteral("%1页").arg(pages) : QString());
            if (pages > 0)
                m_attachmentPages.insert(path, pages);
            continue;
        }
        item->setForeground(QColor(Qt::red));
        item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
        item->setToolTip(QStringLiteral("不能发送：") + refusal);
    }
    TellPageLimit();
}

// A fax longer than the service sends is told as its pages are counted,
// with the count, not first at 发送; the count is read, so the tip stays
// until the user acts.
void CdlgCreateFax::TellPageLimit()
{
    const QString refusal =
        FaxPageLimit::SendRefusal(CheckedPages(), !ui.coverPanel->CoverName().isEmpty());
    if (!refusal.isEmpty())
        ShowTip(ui.lst_FileSum, refusal, 1, CdlgTag::Stay::UntilActed);
}

// The pages of the attachments whose checks have counted them: the fax
// has at least these.
int CdlgCreateFax::CheckedPages() const
{
    int pages = 0;
    for (int i = 0; i < ui.lst_FileSum->count(); ++i)
    {
        const QListWidgetItem* item = ui.lst_FileSum->item(i);
        if (item->data(kCheckedRole).toBool())
            pages += m_attachmentPages.value(item->text(), 0);
    }
    return pages;
}

QString CdlgCreateFax::AttachmentRefusal(int row) const
{
    const QListWidgetItem* item = ui.lst_FileSum->item(row);
    return item != nullptr ? item->data(kRefusalRole).toString() : QString();
}

int CdlgCreateFax::AttachmentChecksRunning() const
{
    return m_pAttachmentCheck->Running();
}

// Every attachment that cannot be sent, as its check found or as the
// converter would refuse it now, told in one message; false when there
// was one.
bool CdlgCreateFax::CheckAttachmentFiles()
{
    QStringList refusals;
    for (int i = 0; i < ui.lst_FileSum->count(); ++i)
    {
        QString refusal = CRenderlo::RefusalOf(ui.lst_FileSum->item(i)->text());
        if (refusal.isEmpty())
            refusal = AttachmentRefusal(i);
        if (!refusal.isEmpty() && !refusals.contains(refusal))
            refusals.append(refusal);
    }
    if (refusals.isEmpty())
        return true;
    ShowMessage(QStringLiteral("以下附件不能转换为传真,请移除或更换后再试:\n\n") +
                refusals.join(QLatin1Char('\n')));
    return false;
}

void CdlgCreateFax::dragEnterEvent(QDragEnterEvent* event)
{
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        ShowMessage(QStringLiteral("[找不到文件]:  ") + path);
        return;
    }
    file.close();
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
    if (row <= 0)
        return;
    SwapAttachmentRows(row - 1, row);
    ui.lst_FileSum->setCurrentRow(row - 1);
}

void CdlgCreateFax::Ctl_MoveDown()
{
    const int row = ui.lst_FileSum->currentRow();
    const int count = ui.lst_FileSum->count();
    if (row < 0 || count < 2 || row >= count - 1)
        return;
    SwapAttachmentRows(row, row + 1);
    ui.lst_FileSum->setCurrentRow(row + 1);
}

void CdlgCreateFax::Ctl_SelectionChanged()
{
    const bool selected = !ui.lst_FileSum->selectedItems().isEmpty();
    for (QPushButton* button :
         {ui.btn_RemoveFile, ui.btn_OpenFile, ui.btn_OpenDirectory, ui.btn_UpFile, ui.btn_DownFile})
        button->setEnabled(selected);
    ui.btn_AddFile->setEnabled(true);
}

bool CdlgCreateFax::checkAttaRight()
{
    bool isNumber = false;
    int max = QString::fromStdString(CObjConfig::GetParam("covAttaMax", "1")).toInt(&isNumber);
    if (!isNumber)
        max = 0;
    const QString types =
        GbkCodec::ToUnicode(CObjConfig::GetParam("covAttaType", "|doc|docx|tif|"));
    if (ui.lst_FileSum->count() > max)
    {
        InformationBox(QStringLiteral("使用服务器转换附件时最多支持%1个").arg(max));
        return false;
    }
    for (int i = 0; i < ui.lst_FileSum->count(); ++i)
    {
        const QString key =
            QStringLiteral("|%1|").arg(GetFileSuffix(ui.lst_FileSum->item(i)->text()));
        if (!types.contains(key))
        {
            InformationBox(
                QStringLiteral("附件类型不支持，用服务器转换支持的类型有:%1").arg(types));
            return false;
        }
    }
    return true;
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

bool CdlgCreateFax::CheckRecipients(StoreKind kind)
{
    if (!Ctl_AddPeople())
        return false;
    // Repeats written into the list itself are dropped as well; a window
    // the user sees shows the tidied list before anything is stored.
    if (KeepRecipientsOnce() && isVisible())
        return false;
    const QString recipients = ui.edt_AddressSum->toPlainText();
    const QStringList numbers = SplitFaxNumbers(recipients);
    if (kind == StoreKind::Draft && numbers.isEmpty())
    {
        ShowTip(ui.edt_RecvNumber, QStringLiteral("请输入内容"), 0);
        return false;
    }
    if (recipients.isEmpty())
    {
        ShowTip(ui.edt_RecvNumber, QStringLiteral("请在此处输入传真号码"), 0);
        return false;
    }
    if (numbers.isEmpty())
    {
        ShowTip(ui.edt_AddressSum, QStringLiteral("传真号码格式错误"), 1);
        return false;
    }
    const int limit = NumberLimit();
    if (numbers.size() > limit)
    {
        ShowTip(ui.edt_AddressSum,
                QStringLiteral("最多%1个号码,当前%2个").arg(limit).arg(numbers.size()), 1);
        return false;
    }
    return true;
}

bool CdlgCreateFax::CheckCtlData(bool ckAddressSum, bool ckFileSum)
{
    if (ckAddressSum && ui.edt_AddressSum->toPlainText().isEmpty())
    {
        ShowMessage(QStringLiteral("收件人不能为空!"));
        return false;
    }
    if (ckFileSum && ui.lst_FileSum->count() == 0)
    {
        ShowTip(ui.lst_FileSum, QStringLiteral("还没有添加附件!"), 1);
        return false;
    }
    return true;
}

bool CdlgCreateFax::SetModemLine(bool modem)
{
    if (modem && !CObjModemSend::IsConfigured())
        return false;
    ui.check_ModemLine->setChecked(modem);
    return true;
}

bool CdlgCreateFax::ModemLineChosen() const
{
    return ui.check_ModemLine->isChecked() && CObjModemSend::IsConfigured();
}

void CdlgCreateFax::StoreFax(StoreKind kind)
{
    if (kind == StoreKind::Send && ModemLineChosen() && IsMarketingMode())
    {
        ShowTip(ui.edt_AddressSum, QStringLiteral("营销传真不能通过本机调制解调器发送"), 1);
        return;
    }
    if (ServerConverts() && !checkAttaRight())
        return;
    if (!IsMarketingMode() && !CheckRecipients(kind))
        return;
    if (kind != StoreKind::Draft && !CheckCtlData(true, true))
        return;
    if (!CheckAttachmentFiles())
        return;
    GetDlgData();
    // A fax longer than the service sends is refused before its conversion
    // where the attachments' checks have counted enough pages already.
    if (kind != StoreKind::Draft)
    {
        const bool withCover = !m_dlgData.strCoverName.isEmpty();
        const QString refusal = m_bFailuresToCaller
                                    ? FaxPageLimit::SendRefusalBilingual(CheckedPages(), withCover)
                                    : FaxPageLimit::SendRefusal(CheckedPages(), withCover);
        if (!refusal.isEmpty())
        {
            emit storeFailed(refusal);
            if (!m_bFailuresToCaller)
                ShowMessage(refusal);
            return;
        }
    }
    if (m_pControl == nullptr)
    {
        StoreEnded(kind, {}, QString());
        return;
    }
    // The conversion runs in a worker; the window waits for it, showing
    // how far it is, and can still be moved, painted and cancelled.
    NewFaxSave* save = m_pControl->Sending()->SaveNewFax(
        m_dlgData, kind == StoreKind::Draft ? LOCAL_BOX_DRAFT : LOCAL_BOX_WAIT_SEND);
    m_pSave = save;
    connect(save, &NewFaxSave::progress, this, &CdlgCreateFax::ShowConversion);
    connect(save, &NewFaxSave::done, this,
            [this, kind, save](const QList<uint>& ids, const QString& failure)
            {
                if (!ids.isEmpty())
                    m_dlgData = save->Data();
                StoreEnded(kind, ids, failure);
            });
    SetStoring(true);
    save->Start();
}

void CdlgCreateFax::StoreEnded(StoreKind kind, const QList<uint>& ids, const QString& failure)
{
    SetStoring(false);
    const bool cancelled = std::exchange(m_bCancelRequested, false);
    if (ids.isEmpty())
    {
        // Nothing was stored: the window keeps everything for another try.
        const QString reason = cancelled           ? QString()
                               : failure.isEmpty() ? QStringLiteral("传真保存失败,请重试.")
                                                   : failure;
        emit storeFailed(reason);
        if (!cancelled && !m_bFailuresToCaller)
            ShowMessage(reason);
        return;
    }
    CObjControl* control = m_pControl;
    m_bStored = true;
    emit faxStored(ids);
    if (kind == StoreKind::Send && ModemLineChosen())
        emit sentThroughModem(control->SendThroughModem(ids));
    else if (kind == StoreKind::Send)
        QueueSendTasks(ids);
    else if (kind == StoreKind::WaitSend && ServerConverts())
        control->Sending()->QueueConversionUploads(ids);
    control->Boxes()->UpdateBoxCounts();
    control->RefreshFaxList();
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
    ui.progressBar->setRange(0, documents > 1 ? documents : 0);
    ui.progressBar->setValue(document - 1);
}

// While storing, nothing of the fax can change; only 取消 answers.
void CdlgCreateFax::SetStoring(bool storing)
{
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
    if (!m_pSave)
        return;
    ui.btn_Cancel->setEnabled(false);
    ui.progressText->setText(QStringLiteral("正在取消..."));
    m_bCancelRequested = true;
    m_pSave->Cancel();
}

void CdlgCreateFax::QueueSendTasks(const QList<uint>& ids)
{
    // The faxes are stored in the outbox: a refused upload waits there.
    const int refused =
        m_pControl != nullptr ? m_pControl->Sending()->QueueFaxUploads(ids) : ids.size();
    if (refused > 0)
        ShowMessage(
            QStringLiteral("发送任务太多,%1份传真已保存到待发件箱,请稍后再发送.").arg(refused));
}

// ---- tips, boxes and events

void CdlgCreateFax::ShowTip(QWidget* anchor, const QString& text, int mode, CdlgTag::Stay stay)
{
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
    return parts.join(QChar(0));
}

bool CdlgCreateFax::HoldsUnstoredWriting() const
{
    const QString content = WrittenContent();
    const bool empty = content.count(QChar(0)) == content.size();
    return !m_bStored && !empty && content != m_strOpenedContent;
}

void CdlgCreateFax::closeEvent(QCloseEvent* event)
{
    // The command line's window is never shown and has no one to ask; a
    // window storing already closes once stored.
    if (!isVisible() || IsStoring() || !HoldsUnstoredWriting())
    {
        QMainWindow::closeEvent(event);
        return;
    }
    MessageBoxLook look;
    look.buttonTexts = {{QMessageBox::Save, QStringLiteral("保存草稿")},
                        {QMessageBox::Discard, QStringLiteral("不保存")},
                        {QMessageBox::Cancel, QStringLiteral("取消")}};
    const QMessageBox::StandardButton answer = MessageSink::Instance().Show(
        this, QMessageBox::Question, QString(),
        QStringLiteral("这份传真还没有保存，关闭前要保存为草稿吗？"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, look);
    if (answer == QMessageBox::Cancel)
    {
        event->ignore();
        return;
    }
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
    if (!m_bDataSet)
        WriteLog(2, "%s", LocalText("对话框数据没有初始化"));
    // Only a window the user writes in warms the converters up: the command
    // line's, never shown, converts just what it was given (a PDF needs no
    // office suite).
    if (!m_bWarmedUp)
    {
        m_bWarmedUp = true;
        WarmUpForCompose();
    }
    QMainWindow::showEvent(event);
}
