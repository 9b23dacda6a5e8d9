#pragma once

#include "LoginView.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The login dialog's widgets, by the names the controller reads and writes.
struct Ui_CdlgLogin
{
    QGroupBox* groupBox = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QComboBox* combo_UserName = nullptr;
    QLineEdit* edt_PassWord = nullptr;
    QCheckBox* check_SavePassWord = nullptr;
    QCheckBox* check_AutoLogin = nullptr;
    QLabel* lab_LinkReg = nullptr;
    QLabel* lab_LinkForgetPass = nullptr;
    QLabel* lab_ServerSetting = nullptr;
    QPushButton* btn_Login = nullptr;

    void setupUi(QDialog* dialog);
};

// Takes the account and password before the main window is shown. It holds
// no login logic: its button hands over to the controller, whose handling of
// the login events enables its fields, writes its title and ends it with 2
// once logged in. Saved accounts fill in their password digest.
class CdlgLogin : public QDialog, public LoginView
{
    Q_OBJECT

public:
    explicit CdlgLogin(QWidget* parent = nullptr);

    // A client started for the command line logs in with the newest saved
    // account as automatic login would, whether that is ticked or not.
    static void SetLogInWithSavedAccount(bool on) { s_bLogInWithSaved = on; }

    // When the dialog opens: at the start (an automatic login may follow),
    // after 注销 (no automatic login) or for 切换账号 (no automatic login,
    // the account field empty).
    enum class Opening
    {
        AtStart,
        AfterLogout,
        ForAnotherAccount,
    };
    // account: the one that logged out, shown again after 注销.
    static void SetOpening(Opening opening, const QString& account = QString())
    {
        s_eOpening = opening;
        s_strLastAccount = account;
    }

    Ui_CdlgLogin ui;

    // The password field holds the digest saved for the account, not a
    // password the user typed (any edit makes it typed again).
    bool HoldsSavedDigest() const override { return m_bSavedDigest; }
    // The account as typed or picked, and the password field.
    QString Account() const override;
    QString Password() const override;
    // The fields show the account and the password (as the login sends them).
    void ShowCredentials(const QString& account, const QString& password) override;
    // The fields and the button, while a login is under way or not.
    void SetFieldsEnabled(bool enabled) override;
    bool SavesPassword() const override;
    bool LogsInAutomatically() const override;

    void Wire(QObject& receiver, std::function<void()> loginAsked,
              std::function<void()> painted) override;
    int Run() override;
    void End(int result) override;
    void DeleteLater() override;
    void SetTitle(const QString& title) override;

    // The file that names the fax server in the data folder (the current
    // folder), as the login reads it.
    static const QString kServerAddressFile; // "ip.txt"
    // Its first line; empty when there is none.
    static QString ServerAddressSetting();
    // Writes an address ("IP" or "IP:port") into it, or removes it for an
    // empty text (the service's own server). Empty, or why it was refused.
    [[nodiscard]] static QString SaveServerAddressSetting(const QString& text);

signals:
    // Once, after the dialog was first painted: it is on the screen.
    void Painted();
    // 登录 pressed, or the saved account's login started by itself.
    void loginAsked();

public slots:
    void Ctl_Login();
    void Ctl_Cancel();
    void AutoPassWord();
    void Ctl_SavePass(bool checked);
    void Ctl_AutoLogin(bool checked);
    // 服务器设置: asks for the server's address and keeps it for the login.
    void Ctl_ServerSetting();
    void showEvent(QShowEvent* event) override;
    void slot_editTextChanged(QString text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowAccount(const QString& account);
    void ShowSavedDigest(const std::string& digest);
    // Asks the keyring for the digest of an account that "Config.xml" keeps
    // by name alone; an automatic login waits for the answer.
    void FetchSavedDigest(const std::string& account);
    void LoginWhenReady();

    static bool s_bLogInWithSaved;
    static Opening s_eOpening;
    static QString s_strLastAccount;
    bool m_bSavedDigest = false;
    int m_nPendingReads = 0;
    bool m_bLoginWhenRead = false;
    bool m_bPainted = false;
};
