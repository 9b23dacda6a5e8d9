/*
 * Builds the login dialog's widgets by hand, fills the account list from the saved users in the
 * configuration, and fills the password field with a saved digest, read either from the
 * configuration or, asynchronously, from the keyring. Pressing 登录 only emits loginAsked, which
 * Wire connects to the controller. The static opening state set before the dialog is built decides
 * whether showEvent starts an automatic login, and LoginWhenReady holds that login back until
 * every pending keyring read has answered. The file also reads and writes the server address file
 * behind the 服务器设置 link.
 */
#include "CdlgLogin.h"

#include "CObjConfig.h"
#include "CentreOnDesktop.h"
#include "Constants.h"
#include "CredentialStore.h"
#include "GbkCodec.h"
#include "MessageSink.h"
#include "ServerAddress.h"
#include "WebPages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopWidget>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegExpValidator>
#include <QSaveFile>
#include <QVBoxLayout>

namespace
{
QLabel* MakeLink(QWidget* parent, const char* name, const QString& text, const QString& page)
{
    // The anchor is a link to WebPageUrl(page). With external links open, clicking it opens the
    // system browser and emits no linkActivated.
    auto* link = new QLabel(parent);
    link->setObjectName(QLatin1String(name));
    QFont font = link->font();
    font.setPointSize(10);
    font.setUnderline(true);
    font.setWeight(50);
    link->setFont(font);
    link->setCursor(Qt::PointingHandCursor);
    link->setMouseTracking(true);
    link->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    link->setOpenExternalLinks(true);
    link->setText(QStringLiteral("<a href=\"%1\" style=\"color: rgb(0, 0, 255);\">%2</a>")
                      .arg(WebPageUrl(page), text));
    return link;
}

void PlaceColumn(QWidget* parent, const QRect& area, QWidget* first, QWidget* second,
                 Qt::Orientation orientation)
{
    // addWidget reparents both widgets to this holder, which owns the layout. Its geometry is
    // fixed like the rest of the dialog's, so nothing resizes it later.
    auto* holder = new QWidget(parent);
    holder->setGeometry(area);
    // The cast gives both branches of the conditional the common type QBoxLayout*.
    QBoxLayout* layout = orientation == Qt::Vertical
                             ? static_cast<QBoxLayout*>(new QVBoxLayout(holder))
                             : new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(first);
    layout->addWidget(second);
}
} // namespace

void Ui_CdlgLogin::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("CdlgLogin"));
    dialog->resize(345, 211);
    dialog->setWindowTitle(QStringLiteral("登录"));
    dialog->setWindowIcon(QIcon(QStringLiteral(":/png_main/Resources/png_main/QT_Tessary.png")));

    groupBox = new QGroupBox(dialog);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    groupBox->setGeometry(10, 10, 323, 141);

    auto* fields = new QWidget(groupBox);
    fields->setGeometry(20, 0, 211, 101);
    auto* grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(QStringLiteral("用户名:"), fields);
    label->setObjectName(QStringLiteral("label"));
    label_2 = new QLabel(QStringLiteral("密码:"), fields);
    label_2->setObjectName(QStringLiteral("label_2"));
    combo_UserName = new QComboBox(fields);
    combo_UserName->setObjectName(QStringLiteral("combo_UserName"));
    combo_UserName->setEditable(true);
    combo_UserName->setMaxCount(32);
    edt_PassWord = new QLineEdit(fields);
    edt_PassWord->setObjectName(QStringLiteral("edt_PassWord"));
    edt_PassWord->setEchoMode(QLineEdit::Password);
    grid->addWidget(label, 0, 0);
    grid->addWidget(combo_UserName, 0, 1);
    grid->addWidget(label_2, 1, 0);
    grid->addWidget(edt_PassWord, 1, 1);

    // The check boxes get no parent here. PlaceColumn's layout makes them children of its holder.
    check_SavePassWord = new QCheckBox(QStringLiteral("保存密码"));
    check_SavePassWord->setObjectName(QStringLiteral("check_SavePassWord"));
    check_AutoLogin = new QCheckBox(QStringLiteral("自动登录"));
    check_AutoLogin->setObjectName(QStringLiteral("check_AutoLogin"));
    PlaceColumn(groupBox, QRect(70, 110, 191, 19), check_SavePassWord, check_AutoLogin,
                Qt::Horizontal);

    lab_LinkReg =
        MakeLink(groupBox, "lab_LinkReg", QStringLiteral("免费注册"), QStringLiteral("regist.do"));
    lab_LinkForgetPass = MakeLink(groupBox, "lab_LinkForgetPass", QStringLiteral("忘记密码"),
                                  QStringLiteral("pwm.do"));
    PlaceColumn(groupBox, QRect(240, 20, 76, 61), lab_LinkReg, lab_LinkForgetPass, Qt::Vertical);
    lab_ServerSetting =
        MakeLink(groupBox, "lab_ServerSetting", QStringLiteral("服务器设置"), QString());
    // This label has no page. Turning external links off makes a click emit linkActivated, which
    // the constructor connects to Ctl_ServerSetting.
    lab_ServerSetting->setOpenExternalLinks(false);
    lab_ServerSetting->setGeometry(240, 84, 76, 20);

    btn_Login = new QPushButton(QStringLiteral("登录"), dialog);
    btn_Login->setObjectName(QStringLiteral("btn_Login"));
    btn_Login->setGeometry(85, 170, 171, 31);

    // The tab order runs from the account to the password, then the two check boxes, then the
    // button, whatever order the widgets were created in.
    QWidget::setTabOrder(combo_UserName, edt_PassWord);
    QWidget::setTabOrder(edt_PassWord, check_SavePassWord);
    QWidget::setTabOrder(check_SavePassWord, check_AutoLogin);
    QWidget::setTabOrder(check_AutoLogin, btn_Login);
}

CdlgLogin::CdlgLogin(QWidget* parent) : QDialog(parent)
{
    ui.setupUi(this);
    CentreOnDesktop(this);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The size set by setupUi becomes the only size, so the hand-placed geometries always fit.
    setFixedSize(size());
    // The validator accepts 0 to 16 characters of any kind, so a 17th character typed is refused.
    ui.edt_PassWord->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("^.{0,16}$")), ui.edt_PassWord));

    connect(ui.btn_Login, &QPushButton::clicked, this, &CdlgLogin::Ctl_Login);
    connect(ui.check_SavePassWord, &QCheckBox::clicked, this, &CdlgLogin::Ctl_SavePass);
    connect(ui.check_AutoLogin, &QCheckBox::clicked, this, &CdlgLogin::Ctl_AutoLogin);
    connect(ui.lab_ServerSetting, &QLabel::linkActivated, this, &CdlgLogin::Ctl_ServerSetting);
    // Picking a saved account fills its password. Typing goes through slot_editTextChanged, which
    // first clears the field.
    connect(ui.combo_UserName, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CdlgLogin::AutoPassWord);
    connect(ui.combo_UserName, &QComboBox::editTextChanged, this, &CdlgLogin::slot_editTextChanged);
    // Only a user's edit raises textEdited, not setText, so a digest filled by the code keeps the
    // flag set.
    connect(ui.edt_PassWord, &QLineEdit::textEdited, this, [this] { m_bSavedDigest = false; });

    const std::vector<StuLoginUser> saved = GetConfig()->GetSavedUsers();
    // Without saved accounts both boxes stay unticked, whatever the configuration says.
    if (!saved.empty())
    {
        ui.check_AutoLogin->setChecked(CObjConfig::GetInt(CONFIG_AUTO_LOGIN, 0) != 0);
        ui.check_SavePassWord->setChecked(true);
    }
    // These connections already exist, so the first item added becomes current and its saved
    // password is filled in.
    for (const StuLoginUser& user : saved)
        ui.combo_UserName->addItem(GbkCodec::ToUnicode(user.Name));
    // The saved accounts stay in the list to pick from.
    if (s_eOpening == Opening::ForAnotherAccount)
        ui.combo_UserName->setEditText(QString());
    else if (s_eOpening == Opening::AfterLogout && !s_strLastAccount.isEmpty())
        ShowAccount(s_strLastAccount);
}

// A saved account is picked (its password fills in), another typed.
void CdlgLogin::ShowAccount(const QString& account)
{
    // findText matches the whole text exactly. Selecting a saved item fills its password through
    // AutoPassWord.
    const int saved = ui.combo_UserName->findText(account);
    if (saved >= 0)
        ui.combo_UserName->setCurrentIndex(saved);
    else
        ui.combo_UserName->setEditText(account);
}

QString CdlgLogin::Account() const
{
    return ui.combo_UserName->currentText();
}

QString CdlgLogin::Password() const
{
    return ui.edt_PassWord->text();
}

void CdlgLogin::ShowCredentials(const QString& account, const QString& password)
{
    ui.combo_UserName->setEditText(account);
    ui.edt_PassWord->setText(password);
}

void CdlgLogin::SetFieldsEnabled(bool enabled)
{
    ui.combo_UserName->setEnabled(enabled);
    ui.edt_PassWord->setEnabled(enabled);
    ui.btn_Login->setEnabled(enabled);
}

bool CdlgLogin::SavesPassword() const
{
    return ui.check_SavePassWord->isChecked();
}

bool CdlgLogin::LogsInAutomatically() const
{
    return ui.check_AutoLogin->isChecked();
}

void CdlgLogin::Ctl_Login()
{
    emit loginAsked();
}

void CdlgLogin::Ctl_Cancel()
{
    close();
}

void CdlgLogin::AutoPassWord()
{
    // Saved names are GBK bytes, so the trimmed text is converted before comparing. Only the first
    // saved user with that name is used.
    const std::string name = GbkCodec::FromUnicode(ui.combo_UserName->currentText().trimmed());
    for (const StuLoginUser& user : GetConfig()->GetSavedUsers())
    {
        if (user.Name != name)
            continue;
        ui.check_SavePassWord->setChecked(true);
        // A saved user with no digest in the configuration is looked up in the keyring when there
        // is one. Otherwise the stored digest is shown, even when it is empty.
        if (user.Pass.empty() && CredentialStore::Current() != nullptr)
            FetchSavedDigest(user.Name);
        else
            ShowSavedDigest(user.Pass);
        return;
    }
}

void CdlgLogin::ShowSavedDigest(const std::string& digest)
{
    ui.edt_PassWord->setText(GbkCodec::ToUnicode(digest));
    m_bSavedDigest = true;
}

void CdlgLogin::FetchSavedDigest(const std::string& account)
{
    // The counter lets LoginWhenReady know answers are still due. The QPointer turns a late answer
    // after the dialog is deleted into a no-op.
    ++m_nPendingReads;
    QPointer<CdlgLogin> self(this);
    CredentialStore::Current()->ReadSecret(
        account,
        [self, account](bool found, const std::string& digest)
        {
            if (self.isNull())
                return;
            // The count drops before the check below. Example: with two reads pending and a login
            // deferred, the first answer leaves 1 and waits, and the second reaches 0 and logs in.
            --self->m_nPendingReads;
            // Only while the field still waits for this account.
            const std::string shown =
                GbkCodec::FromUnicode(self->ui.combo_UserName->currentText().trimmed());
            // The digest is not shown if the user has since picked another account or typed into
            // the password field.
            if (found && shown == account && self->ui.edt_PassWord->text().isEmpty())
                self->ShowSavedDigest(digest);
            if (self->m_bLoginWhenRead && self->m_nPendingReads == 0)
            {
                self->m_bLoginWhenRead = false;
                self->Ctl_Login();
            }
        });
}

void CdlgLogin::LoginWhenReady()
{
    // The deferred login is fired by the last keyring answer in FetchSavedDigest.
    if (m_nPendingReads > 0)
        m_bLoginWhenRead = true;
    else
        Ctl_Login();
}

void CdlgLogin::Ctl_SavePass(bool checked)
{
    // Ticking changes nothing here.
    if (checked)
        return;
    // Unticking also drops automatic login, which needs a saved password. It forgets the account
    // in both the configuration and the keyring.
    ui.check_AutoLogin->setChecked(false);
    // The account whose password the field shows: names are matched trimmed.
    const std::string account = GbkCodec::FromUnicode(ui.combo_UserName->currentText().trimmed());
    GetConfig()->RemoveSavedUser(account);
    if (CredentialStore* keyring = CredentialStore::Current())
        keyring->RemoveSecret(account);
}

void CdlgLogin::Ctl_AutoLogin(bool checked)
{
    // Automatic login ticks saving the password too, the counterpart of Ctl_SavePass.
    if (checked)
        ui.check_SavePassWord->setChecked(true);
}

// The defaults describe a normal start: no forced saved-account login, and an automatic login
// allowed.
bool CdlgLogin::s_bLogInWithSaved = false;
CdlgLogin::Opening CdlgLogin::s_eOpening = CdlgLogin::Opening::AtStart;
QString CdlgLogin::s_strLastAccount;

void CdlgLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (s_eOpening != Opening::AtStart)
        return; // the user logged out: an automatic login would undo it
    // A forced saved-account login needs at least one account in the list to log in with.
    const bool saved = s_bLogInWithSaved && ui.combo_UserName->count() > 0;
    if (CObjConfig::GetInt(CONFIG_AUTO_LOGIN, 0) != 0 || saved)
        LoginWhenReady();
}

void CdlgLogin::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // The flag makes Painted fire on the first paint only, even though the dialog repaints many
    // times.
    if (m_bPainted)
        return;
    m_bPainted = true;
    emit Painted();
}

void CdlgLogin::slot_editTextChanged(QString)
{
    // Any change of account text drops the password shown. It is filled again only when the new
    // text names a saved account.
    ui.edt_PassWord->clear();
    m_bSavedDigest = false;
    AutoPassWord();
}

const QString CdlgLogin::kServerAddressFile = QString::fromLatin1(FILE_SERVER_ADDRESS);

QString CdlgLogin::ServerAddressSetting()
{
    QFile file(kServerAddressFile);
    // A missing or unreadable file gives an empty setting, meaning the default server.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // At most 256 bytes of the first line are read, as Latin-1, and surrounding space is trimmed.
    return QString::fromLatin1(file.readLine(256)).trimmed();
}

QString CdlgLogin::SaveServerAddressSetting(const QString& text)
{
    const QString line = text.trimmed();
    if (line.isEmpty())
    {
        // A file that is already absent counts as success.
        if (QFile::exists(kServerAddressFile) && !QFile::remove(kServerAddressFile))
            return QStringLiteral("无法删除 %1。").arg(kServerAddressFile);
        return QString();
    }
    if (!ServerAddress::Parse(line).IsValid())
        return QStringLiteral(
                   "服务器地址无效：%1\n请输入 IP 地址，或 IP 地址:端口（如 127.0.0.1:8430）。")
            .arg(line);
    // QSaveFile writes to a temporary file and replaces the old one only on commit, so a failed
    // step leaves the previous setting in place. The file is readable and writable by its owner
    // alone.
    QSaveFile file(kServerAddressFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(line.toLatin1() + '\n') < 0 ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !file.commit())
        return QStringLiteral("无法保存 %1：%2").arg(kServerAddressFile, file.errorString());
    return QString();
}

void CdlgLogin::Ctl_ServerSetting()
{
    bool ok = false;
    // The field starts with the current setting. Cancelling leaves the file as it was.
    const QString text = QInputDialog::getText(
        this, QStringLiteral("服务器设置"),
        QStringLiteral("传真服务器地址（IP 或 IP:端口；留空使用默认服务器）："), QLineEdit::Normal,
        ServerAddressSetting(), &ok);
    if (!ok)
        return;
    const QString why = SaveServerAddressSetting(text);
    if (!why.isEmpty())
        MessageSink::Instance().Warning(this, QStringLiteral("服务器设置"), why);
}

void CdlgLogin::Wire(QObject& receiver, std::function<void()> loginAsked,
                     std::function<void()> painted)
{
    // With the receiver as context, Qt drops these connections when the receiver is destroyed.
    connect(this, &CdlgLogin::loginAsked, &receiver, std::move(loginAsked));
    connect(this, &CdlgLogin::Painted, &receiver, std::move(painted));
}

int CdlgLogin::Run()
{
    // exec blocks in its own event loop until done or End ends it, and then the dialog is hidden.
    const int result = exec();
    hide();
    return result;
}

void CdlgLogin::End(int result)
{
    // done sets the result that exec returns.
    done(result);
    close();
}

void CdlgLogin::DeleteLater()
{
    deleteLater();
}

void CdlgLogin::SetTitle(const QString& title)
{
    setWindowTitle(title);
}
