/*
 * Builds the options dialog with fixed pixel geometry, a list on the left and five stacked pages.
 * It loads every setting from CObjConfig into the widgets and writes them back on 确定. The modem
 * choice is filled in two steps: the saved port at once, then the found ports once a worker's
 * search has answered. On 确定 the steps run in order: the cover report page saves, then the
 * settings, then the modem receiver is told, settingsSaved is emitted and the start-up entry is
 * written. 启动Modem设备 starts the receiver on the chosen port without saving anything.
 */
#include "CdlgSysOption.h"

#include "AppDir.h"
#include "CExFun.h"
#include "CObjConfig.h"
#include "CObjModemSend.h"
#include "CentreOnDesktop.h"
#include "Constants.h"
#include "CoverReportPage.h"
#include "FaxNumberList.h"
#include "FixedToolWindow.h"
#include "GbkCodec.h"
#include "MessageSink.h"
#include "ModemControl.h"
#include "PageTextControl.h"
#include "Registry.h"
#include "VirtualPrinterControl.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace
{
// Value name of the start-up entry, converted to GBK before it is written.
const char* const kAutoRunName = "Marovia电子传真";

// Sets the object name and hands back the same pointer with its own type, so a widget can be made,
// named and stored in one expression.
template <class W> W* Named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Puts the widgets into a new box layout with no margins, inside a plain child widget placed at a
// fixed rectangle. The widgets may be made without a parent, since each is moved onto the area
// here.
QWidget* Area(QWidget* parent, const QRect& geometry, Qt::Orientation orientation,
              std::initializer_list<QWidget*> widgets)
{
    auto* area = new QWidget(parent);
    area->setGeometry(geometry);
    QBoxLayout* layout = orientation == Qt::Vertical
                             ? static_cast<QBoxLayout*>(new QVBoxLayout(area))
                             : new QHBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
    {
        widget->setParent(area);
        layout->addWidget(widget);
    }
    return area;
}

} // namespace

void Ui_CdlgSysOption::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("CdlgSysOption"));
    dialog->resize(487, 334);
    dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    dialog->setWindowTitle(QStringLiteral("选项设置"));
    const QIcon icon(QStringLiteral(":/png_main/Resources/png_main/shezhi.png"));
    dialog->setWindowIcon(icon);

    lst_OptionGroup = Named(new QListWidget(dialog), "lst_OptionGroup");
    lst_OptionGroup->setGeometry(9, 9, 111, 321);
    lst_OptionGroup->setFocusPolicy(Qt::NoFocus);
    lst_OptionGroup->setSelectionBehavior(QAbstractItemView::SelectRows);
    lst_OptionGroup->setStyleSheet(QStringLiteral(
        "QListWidget::item{height:26px;}"
        "QListWidget::item:selected{background: rgb(170, 170, 0);color: rgb(255, 255, 255);}"));
    // The list has four entries while the stack has five pages, so a row number is not a page
    // number; Ctl_itemChanged picks the page by the entry's text instead.
    for (const char* entry : {"常规", "传真接收", "保密设置", "封面报告"})
        new QListWidgetItem(icon, QString::fromUtf8(entry), lst_OptionGroup);

    stackedWidget = Named(new QStackedWidget(dialog), "stackedWidget");
    stackedWidget->setGeometry(130, 10, 351, 281);
    stackedWidget->setFrameShape(QFrame::NoFrame);
    // The page order sets the indices used elsewhere: 0 general, 1 reception, 2 secrecy, 3 voice,
    // 4 cover report.
    stackedWidget->addWidget(generalPage());
    stackedWidget->addWidget(receptionPage());
    stackedWidget->addWidget(secrecyPage());
    stackedWidget->addWidget(voicePage());
    coverReportPage = new CoverReportPage();
    stackedWidget->addWidget(coverReportPage);

    btn_Ok = Named(new QPushButton(QStringLiteral("确定")), "btn_Ok");
    btn_Cancel = Named(new QPushButton(QStringLiteral("取消")), "btn_Cancel");
    Area(dialog, QRect(320, 300, 158, 25), Qt::Horizontal, {btn_Ok, btn_Cancel});
}

QWidget* Ui_CdlgSysOption::generalPage()
{
    auto* page = Named(new QWidget(), "stackedWidgetPage1");
    auto* box = Named(new QGroupBox(page), "groupBox");
    box->setGeometry(0, 0, 351, 261);
    check_AutoRun = Named(new QCheckBox(QStringLiteral("开机时自动运行")), "check_AutoRun");
    check_AutoLogin = Named(new QCheckBox(QStringLiteral("自动登录")), "check_AutoLogin");
    check_ReadPageText = Named(new QCheckBox(QStringLiteral("识别传真页面上的文字(用于搜索)")),
                               "check_ReadPageText");
    Area(box, QRect(10, 10, 300, 81), Qt::Vertical,
         {check_AutoRun, check_AutoLogin, check_ReadPageText});
    label_4 = Named(new QLabel(QStringLiteral("附件转换方式"), box), "label_4");
    label_4->setGeometry(10, 100, 111, 16);
    // Both conversion radio buttons have the group box as their parent, so checking one unchecks
    // the other.
    radio_localConvert =
        Named(new QRadioButton(QStringLiteral("本机转换(推荐)"), box), "radio_localConvert");
    radio_localConvert->setGeometry(40, 120, 260, 18);
    radio_serverConvert =
        Named(new QRadioButton(QStringLiteral("服务器转换(仅本机无法转换时选择)"), box),
              "radio_serverConvert");
    radio_serverConvert->setGeometry(40, 142, 290, 18);
    return page;
}

QWidget* Ui_CdlgSysOption::receptionPage()
{
    auto* page = Named(new QWidget(), "page");
    auto* box = Named(new QGroupBox(page), "groupBox_2");
    box->setGeometry(0, 0, 351, 261);
    label_3 = Named(new QLabel(QStringLiteral("选择传真接收设备"), box), "label_3");
    label_3->setGeometry(7, 10, 291, 16);
    combo_UsbCom = Named(new QComboBox(), "combo_UsbCom");
    combo_UsbCom->setEditable(false);
    btn_ModemStart = Named(new QPushButton(QStringLiteral("启动Modem设备")), "btn_ModemStart");
    Area(box, QRect(5, 30, 301, 55), Qt::Vertical, {combo_UsbCom, btn_ModemStart});
    area_ModemRedial = modemRedialRow(box);
    area_ModemRedial->setGeometry(7, 90, 337, 24);
    check_ModemSynchro =
        Named(new QCheckBox(QStringLiteral("允许接收传真"), box), "check_ModemSynchro");
    check_ModemSynchro->setGeometry(10, 120, 150, 18);
    radio_Manual = Named(new QRadioButton(QStringLiteral("手动应答")), "radio_Manual");
    radio_Auto = Named(new QRadioButton(QStringLiteral("自动应答,在响铃")), "radio_Auto");
    // Automatic answering is the default until LoadItems sets the stored choice.
    radio_Auto->setChecked(true);
    spin_RingNumber = Named(new QSpinBox(), "spin_RingNumber");
    spin_RingNumber->setRange(1, 10);
    spin_RingNumber->setValue(2);
    label_2 = Named(new QLabel(QStringLiteral("次后.")), "label_2");
    auto* answer = new QWidget(box);
    answer->setGeometry(40, 144, 260, 56);
    auto* grid = new QGridLayout(answer);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(radio_Manual, 0, 0, 1, 3);
    grid->addWidget(radio_Auto, 1, 0);
    grid->addWidget(spin_RingNumber, 1, 1);
    grid->addWidget(label_2, 1, 2);
    // Hidden until ShowModemNotice gives it text; shown in dark red and wrapped across the bottom
    // of the page.
    label_PortRights = Named(new QLabel(box), "label_PortRights");
    label_PortRights->setGeometry(10, 203, 331, 56);
    label_PortRights->setWordWrap(true);
    label_PortRights->setStyleSheet(QStringLiteral("color: #b00000;"));
    label_PortRights->hide();
    return page;
}

// "本机发送未接通时重拨 [n] 次, 间隔 [s] 秒": for faxes sent through the modem.
QWidget* Ui_CdlgSysOption::modemRedialRow(QWidget* parent)
{
    // Allows zero to nine redials, ten to six hundred seconds apart in steps of ten; both start at
    // the modem sender's defaults until LoadItems overrides them.
    spin_ModemRedials = Named(new QSpinBox(), "spin_ModemRedials");
    spin_ModemRedials->setRange(0, 9);
    spin_ModemRedials->setValue(CObjModemSend::kDefaultRedials);
    spin_ModemRedialGap = Named(new QSpinBox(), "spin_ModemRedialGap");
    spin_ModemRedialGap->setRange(10, 600);
    spin_ModemRedialGap->setSingleStep(10);
    spin_ModemRedialGap->setValue(CObjModemSend::kDefaultRedialGapSeconds);
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto text = [](const char* words)
    {
        // The words are never squeezed: the spin boxes are what may narrow.
        auto* label = new QLabel(QString::fromUtf8(words));
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        return label;
    };
    layout->addWidget(text("本机发送未接通时重拨"));
    layout->addWidget(spin_ModemRedials);
    layout->addWidget(text("次, 间隔"));
    layout->addWidget(spin_ModemRedialGap);
    layout->addWidget(text("秒"));
    layout->addStretch();
    // The caller keeps the returned row as area_ModemRedial, which Slot_modemChanged enables or
    // disables as one unit.
    return Named(row, "area_ModemRedial");
}

QWidget* Ui_CdlgSysOption::secrecyPage()
{
    auto* page = Named(new QWidget(), "page_2");
    groupBox_3 = Named(new QGroupBox(QStringLiteral("发送传真的查看权限"), page), "groupBox_3");
    groupBox_3->setGeometry(0, 0, 351, 81);
    radio_Send0 = Named(new QRadioButton(QStringLiteral("公开(公司所有人可查看 )")), "radio_Send0");
    radio_Send1 = Named(new QRadioButton(QStringLiteral("保密(仅自己可查看)")), "radio_Send1");
    radio_Send1->setChecked(true);
    Area(groupBox_3, QRect(30, 24, 241, 50), Qt::Vertical, {radio_Send0, radio_Send1});
    groupBox_4 =
        Named(new QGroupBox(QStringLiteral("Modem接收传真的查看权限"), page), "groupBox_4");
    groupBox_4->setGeometry(0, 90, 351, 171);
    // Index i of radio_Recv is the value GetSecRecv returns and SetSecRecv takes; the object names
    // run from radio_Recv0 to radio_Recv4.
    const char* const texts[] = {"部门所有人员可阅", "部门管理员可阅", "仅自己可阅",
                                 "公司管理员可阅", "公司所有人员可阅"};
    for (int i = 0; i < 5; ++i)
        radio_Recv[i] = Named(new QRadioButton(QString::fromUtf8(texts[i])),
                              QStringLiteral("radio_Recv%1").arg(i).toLatin1().constData());
    radio_Recv[4]->setChecked(true);
    Area(groupBox_4, QRect(30, 30, 231, 125), Qt::Vertical,
         {radio_Recv[0], radio_Recv[1], radio_Recv[2], radio_Recv[3], radio_Recv[4]});
    return page;
}

// Only two titled, empty group boxes at fixed places.
QWidget* Ui_CdlgSysOption::voicePage()
{
    auto* page = Named(new QWidget(), "page_3");
    auto* kind = new QGroupBox(QStringLiteral("请选择语音类型"), page);
    kind->setGeometry(0, 0, 351, 81);
    auto* own = new QGroupBox(QStringLiteral("设置个性化语音提示"), page);
    own->setGeometry(0, 90, 351, 171);
    return page;
}

CdlgSysOption::CdlgSysOption(ModemControl* modem, QWidget* parent)
    : QDialog(parent), m_pModem(modem)
{
    ui.setupUi(this);
    CentreOnDesktop(this);
    MakeFixedToolWindow(this);
    ui.stackedWidget->setCurrentIndex(0);
    ui.lst_OptionGroup->setCurrentRow(0);

    // FillModems runs before LoadItems, so the placeholder modem entry already carries the saved
    // port when Slot_modemChanged first looks at it. The signals are connected only after loading,
    // so loading the stored values triggers no slot; for that reason LoadItems calls the two
    // enabling slots by hand.
    FillModems();
    LoadItems();

    connect(ui.btn_ModemStart, &QPushButton::clicked, this, &CdlgSysOption::Ctl_ModemStart);
    connect(ui.btn_Ok, &QPushButton::clicked, this, &CdlgSysOption::Ctl_Ok);
    connect(ui.btn_Cancel, &QPushButton::clicked, this, &CdlgSysOption::Ctl_Cancel);
    connect(ui.lst_OptionGroup, &QListWidget::itemClicked, this, &CdlgSysOption::Ctl_itemChanged);
    connect(ui.check_ModemSynchro, &QCheckBox::stateChanged, this,
            &CdlgSysOption::Slot_stateChanged);
    connect(ui.combo_UsbCom, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CdlgSysOption::Slot_modemChanged);
    connect(ui.radio_localConvert, &QRadioButton::toggled, this, &CdlgSysOption::slot_localConver);
    connect(ui.radio_serverConvert, &QRadioButton::toggled, this,
            &CdlgSysOption::slot_serverConvert);
}

namespace
{
// The login name from USER, used in the dialout hint, or a placeholder word when it is unset or
// empty.
QString UserName()
{
    const QString user = QString::fromLocal8Bit(qgetenv("USER"));
    return user.isEmpty() ? QStringLiteral("用户名") : user;
}
} // namespace

// The ports are asked on a worker, which takes a second or more. Until they
// have answered, the modem choice holds the saved port alone (确定 keeps it)
// and says the search is under way.
void CdlgSysOption::FillModems()
{
    const QString saved = GbkCodec::ToUnicode(CObjConfig::GetString(CONFIG_USB_COM, ""));
    ui.combo_UsbCom->addItem(saved.isEmpty() ? QStringLiteral("正在查找调制解调器...")
                                             : saved + QStringLiteral(" (正在查找...)"),
                             saved);
    ui.combo_UsbCom->setEnabled(false);
    // The result lives in a shared pointer held by both callbacks, so the worker's write and the
    // finishing read use the same object and it outlives whichever callback is dropped first.
    auto choices = std::make_shared<ModemChoices>();
    m_modemSearch.Run([choices] { *choices = ModemControl::FindModems(); },
                      [this, choices]
                      {
                          // The order matters: the list is rebuilt, the saved port is chosen in
                          // it, and only then is the choice enabled and modemsListed sent.
                          ShowModems(*choices);
                          SelectSavedModem();
                          ui.combo_UsbCom->setEnabled(true);
                          emit modemsListed();
                      });
}

// The ports where a modem answers and the simulated line. With no modem
// found, an entry without a port comes first, so a port that no longer
// answers is never taken for the user.
void CdlgSysOption::ShowModems(const ModemChoices& choices)
{
    ui.combo_UsbCom->clear();
    // The simulated line is listed all the same: "no device" would be untrue.
    if (!choices.hasModem)
        ui.combo_UsbCom->addItem(QStringLiteral("没有发现调制解调器, 请选择设备"), QString());
    for (const ModemChoices::Modem& modem : choices.modems)
        ui.combo_UsbCom->addItem(modem.name + QStringLiteral(" (") + modem.port + QLatin1Char(')'),
                                 modem.port);
    // Kept so that SelectSavedModem does not add a denied port as if it were an unplugged one.
    m_deniedPorts = choices.deniedPorts;
    if (m_deniedPorts.isEmpty())
        return;
    // Names each denied port, joined by commas, and puts the user's login name into the group
    // command.
    ShowModemNotice(
        QStringLiteral("无权打开 %1: 请把当前用户加入 dialout 组 (sudo adduser %2 dialout), "
                       "重新登录后再选择设备.")
            .arg(m_deniedPorts.join(QStringLiteral(", ")), UserName()));
}

// A word about the modem ports under the modem choice; a second one goes below.
void CdlgSysOption::ShowModemNotice(const QString& text)
{
    const QString shown = ui.label_PortRights->text();
    // Notices pile up one per line; nothing in this dialog empties the label.
    ui.label_PortRights->setText(shown.isEmpty() ? text : shown + QLatin1Char('\n') + text);
    ui.label_PortRights->show();
}

// The saved port once the ports have answered.
void CdlgSysOption::SelectSavedModem()
{
    const QString port = GbkCodec::ToUnicode(CObjConfig::GetString(CONFIG_USB_COM, ""));
    // Example: a saved port X that is neither among the found ports nor denied is appended as "X
    // (未找到)" at the last index and chosen. A denied or empty saved port with no match falls to
    // index 0, which is the entry without a port when no modem was found.
    int index = ui.combo_UsbCom->findData(port);
    if (index < 0 && !port.isEmpty() && !m_deniedPorts.contains(port))
    {
        // An unplugged modem stays configured: 确定 keeps its port.
        ui.combo_UsbCom->addItem(port + QStringLiteral(" (未找到)"), port);
        index = ui.combo_UsbCom->count() - 1;
        ShowModemNotice(QStringLiteral("未找到调制解调器 %1，插入后将自动使用").arg(port));
    }
    ui.combo_UsbCom->setCurrentIndex(index >= 0 ? index : 0);
    // Called directly because setCurrentIndex emits no change signal when the index is already the
    // one shown.
    Slot_modemChanged();
}

void CdlgSysOption::LoadItems()
{
    ui.coverReportPage->Load();
    ui.check_AutoLogin->setChecked(CObjConfig::GetInt(CONFIG_AUTO_LOGIN, 0) != 0);
    const bool receive = CObjConfig::GetInt(CONFIG_RECV_MODEM_FAX, 0) != 0;
    ui.btn_ModemStart->setEnabled(receive);
    ui.check_ModemSynchro->setChecked(receive);
    // The check box's signal is not yet connected when this runs, so the slot is called by hand to
    // enable or disable the answer controls.
    Slot_stateChanged(ui.check_ModemSynchro->checkState());
    // A ring count missing from the configuration reads as 0, and the spin box, ranged one to ten,
    // clamps it to 1.
    ui.spin_RingNumber->setValue(CObjConfig::GetInt(CONFIG_RING_NUMBER, 0));
    ui.spin_ModemRedials->setValue(
        CObjConfig::GetInt(CONFIG_MODEM_REDIALS, CObjModemSend::kDefaultRedials));
    ui.spin_ModemRedialGap->setValue(
        CObjConfig::GetInt(CONFIG_MODEM_REDIAL_GAP, CObjModemSend::kDefaultRedialGapSeconds));
    // For the same reason, the combo box signal is connected later, so the redial row is set here
    // from the saved port held by the placeholder entry.
    Slot_modemChanged();
    ui.check_AutoRun->setChecked(CObjConfig::GetInt(CONFIG_AUTO_RUN, 0) != 0);
    ui.check_ReadPageText->setChecked(CObjConfig::GetBool(CONFIG_READ_PAGE_TEXT, true));
    // When UsesOwnUserFolder is true, ApplyAutoRun writes nothing, so the box is greyed out.
    ui.check_AutoRun->setEnabled(!UsesOwnUserFolder());
    const bool autoAnswer = CObjConfig::GetInt(CONFIG_IS_AUTO_RECV, 0) != 0;
    ui.radio_Auto->setChecked(autoAnswer);
    ui.radio_Manual->setChecked(!autoAnswer);
    // These radio buttons are set before their toggled slots are connected, so loading shows no
    // conversion warning.
    const bool server = CObjConfig::GetInt(CONFIG_ATTA_SERVER_CONVERT, 0) != 0;
    ui.radio_serverConvert->setChecked(server);
    ui.radio_localConvert->setChecked(!server);
    // Send secrecy defaults to 1 and receive secrecy to 4. A stored send value other than 0 or 1
    // keeps 保密 checked, and a stored receive value outside 0 to 3 falls back to button 4.
    SetSecSend(CObjConfig::GetInt(CONFIG_SEC_SEND, 1));
    SetSecRecv(CObjConfig::GetInt(CONFIG_SEC_RECV, 4));
}

// Returns 0 for public and 1 otherwise; the two buttons share one parent and are exclusive, so 1
// means 保密.
int CdlgSysOption::GetSecSend() const
{
    return ui.radio_Send0->isChecked() ? 0 : 1;
}

// Values other than 0 and 1 change nothing and leave the button that is already checked.
void CdlgSysOption::SetSecSend(int value)
{
    if (value == 0)
        ui.radio_Send0->setChecked(true);
    else if (value == 1)
        ui.radio_Send1->setChecked(true);
}

// Returns the index of the first checked button among 0 to 3, otherwise 4, so button 4 needs no
// test.
int CdlgSysOption::GetSecRecv() const
{
    for (int i = 0; i < 4; ++i)
        if (ui.radio_Recv[i]->isChecked())
            return i;
    return 4;
}

void CdlgSysOption::SetSecRecv(int value)
{
    // Example: 2 checks radio_Recv2, while -1 or 7 checks radio_Recv4, so every stored value shows
    // exactly one button.
    ui.radio_Recv[value >= 0 && value <= 3 ? value : 4]->setChecked(true);
}

void CdlgSysOption::Ctl_itemChanged(QListWidgetItem* item)
{
    const QString text = item->text();
    // The text tests run in order: "保密设置" matches the third and "封面报告" the last, which selects the
    // cover page by widget because list rows do not match page indices.
    if (text.contains(QStringLiteral("常规")))
        ui.stackedWidget->setCurrentIndex(0);
    else if (text.contains(QStringLiteral("传真接收")))
        ui.stackedWidget->setCurrentIndex(1);
    else if (text.contains(QStringLiteral("保密")))
        ui.stackedWidget->setCurrentIndex(2);
    else if (text.contains(QStringLiteral("语音")))
        ui.stackedWidget->setCurrentIndex(3);
    else if (text.contains(QStringLiteral("封面")))
        ui.stackedWidget->setCurrentWidget(ui.coverReportPage);
}

void CdlgSysOption::Slot_stateChanged(int state)
{
    // Only a full check enables the answer controls; the unchecked and partly checked states both
    // disable them.
    const bool enabled = state == Qt::Checked;
    for (QWidget* widget : std::initializer_list<QWidget*>{ui.btn_ModemStart, ui.radio_Auto,
                                                           ui.radio_Manual, ui.spin_RingNumber})
        widget->setEnabled(enabled);
}

// Redials only mean something with a modem to send through.
void CdlgSysOption::Slot_modemChanged()
{
    // An entry with an empty port, such as the search placeholder when no port is saved or the
    // no-modem entry, disables the redial row.
    ui.area_ModemRedial->setEnabled(!ui.combo_UsbCom->currentData().toString().isEmpty());
}

bool CdlgSysOption::ServerConversionBlocked()
{
    // Blocked only when Office is not installed and PARAM_COV_NEED_OFFICE is the string "1"; any
    // other value leaves server conversion allowed.
    return !IsOfficeInstalled() && CObjConfig::GetParam(PARAM_COV_NEED_OFFICE, "") == "1";
}

void CdlgSysOption::slot_localConver(bool checked)
{
    // Only a warning: the local choice stays checked even when the virtual printer check fails.
    if (checked && !VirtualPrinterControl::checkVirtualPrinter())
        MessageSink::Instance().Information(nullptr, QString(),
                                            QStringLiteral("检测到本机无法转换"));
}

void CdlgSysOption::slot_serverConvert(bool checked)
{
    // Likewise, the server choice stays checked here, but SaveItems stores local conversion
    // instead while the block holds.
    if (checked && ui.radio_serverConvert->isChecked() && ServerConversionBlocked())
        MessageSink::Instance().Information(
            nullptr, QString(),
            QStringLiteral("您的电脑上没有安装office或者office的版本低于2003,"
                           "无法使用服务器转换附件!"));
}

void CdlgSysOption::SaveItems()
{
    // Each widget's state is written as an int, 1 or 0 for check boxes and radio buttons, and the
    // port is stored in GBK; the Save call at the end writes them all out.
    CObjConfig* config = GetConfig();
    config->SetInt(CONFIG_AUTO_LOGIN, ui.check_AutoLogin->isChecked() ? 1 : 0);
    config->SetInt(CONFIG_RECV_MODEM_FAX, ui.check_ModemSynchro->isChecked() ? 1 : 0);
    config->SetString(CONFIG_USB_COM,
                      GbkCodec::FromUnicode(ui.combo_UsbCom->currentData().toString()));
    config->SetInt(CONFIG_IS_AUTO_RECV, ui.radio_Auto->isChecked() ? 1 : 0);
    config->SetInt(CONFIG_RING_NUMBER, ui.spin_RingNumber->value());
    config->SetInt(CONFIG_MODEM_REDIALS, ui.spin_ModemRedials->value());
    config->SetInt(CONFIG_MODEM_REDIAL_GAP, ui.spin_ModemRedialGap->value());
    config->SetInt(CONFIG_AUTO_RUN, ui.check_AutoRun->isChecked() ? 1 : 0);
    config->SetInt(CONFIG_READ_PAGE_TEXT, ui.check_ReadPageText->isChecked() ? 1 : 0);
    config->SetInt(CONFIG_SEC_SEND, GetSecSend());
    config->SetInt(CONFIG_SEC_RECV, GetSecRecv());
    // Written as 5 on every save, whatever the dialog shows.
    config->SetInt(CONFIG_CHECK_TIME, 5);
    // A blocked server choice is stored as local conversion, 0.
    const bool server = ui.radio_serverConvert->isChecked() && !ServerConversionBlocked();
    config->SetInt(CONFIG_ATTA_SERVER_CONVERT, server ? 1 : 0);
    config->Save();
}

void CdlgSysOption::ApplyAutoRun()
{
    // The desktop's entry is the real client's, whatever the demo says.
    if (UsesOwnUserFolder())
        return;
    const std::string name = GbkCodec::FromUnicode(QString::fromUtf8(kAutoRunName));
    // Reads the auto-run flag back from the configuration, so this must run after SaveItems; when
    // the flag is off, an empty value is written under the run key.
    if (CObjConfig::GetInt(CONFIG_AUTO_RUN, 0) == 0)
    {
        CExFun::SetRegValue(REG_ROOT_LOCAL_MACHINE, Registry::kRunKey, name, "");
        return;
    }
    // The value is the quoted program path, converted to GBK, followed by -startup.
    const std::string command =
        "\"" + GbkCodec::PathToGbk(QCoreApplication::applicationFilePath()) + "\" -startup";
    if (!CExFun::SetRegValue(REG_ROOT_LOCAL_MACHINE, Registry::kRunKey, name, command))
        MessageSink::Instance().Information(
            this, QStringLiteral("设置开机启动"),
            QStringLiteral("设置开机运行写入注册表失败,可能被其它软件阻拦."));
}

void CdlgSysOption::Ctl_Ok()
{
    // If the cover page fails to save, the dialog stays open on that page and nothing else is
    // stored.
    if (!ui.coverReportPage->Save())
    {
        ui.stackedWidget->setCurrentWidget(ui.coverReportPage);
        return;
    }
    SaveItems();
    // The receiver is told only after SaveItems, and is skipped when no ModemControl was given.
    if (m_pModem != nullptr)
        m_pModem->ApplyReceiverSettings();
    emit settingsSaved();
    ApplyAutoRun();
    close();
}

void CdlgSysOption::Ctl_Cancel()
{
    close();
}

void CdlgSysOption::Ctl_ModemStart()
{
    // The port is the chosen entry's data rather than its text, so the placeholder and no-modem
    // entries give an empty port.
    const QString port = ui.combo_UsbCom->currentData().toString();
    if (port.isEmpty())
    {
        MessageSink::Instance().Information(this, QStringLiteral("提示"),
                                            QStringLiteral("请先选择一个设备."));
        return;
    }
    // The start uses the dialog's current ring count and answer mode without saving them;
    // modemMonitorAsked is emitted even without a ModemControl.
    if (m_pModem != nullptr)
        m_pModem->StartReceiver(port, ui.spin_RingNumber->value(), ui.radio_Auto->isChecked());
    emit modemMonitorAsked();
}
