// The login dialog with saved accounts, used with the mouse and the
// keyboard: picking an account fills its stored password, unticking
// 保存密码 forgets the account at once, ticking 自动登录 ticks 保存密码, and
// typed passwords stop at 16 characters.

#include "ClientFixture.h"

#include "CObjConfig.h"
#include "CObjMain.h"
#include "FakeCredentialStore.h"
#include "ServerAddress.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

namespace
{
// Two distinct 32-character values are stored as saved passwords. The password field is compared
// with them to tell which account's stored value was filled in; they are longer than the 16
// characters typing allows, so the limit applies to typing only.
const QString kAliceDigest = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kBobDigest = QStringLiteral("fedcba9876543210fedcba9876543210");

QStringList SavedNames()
{
    QStringList names;
    for (const StuLoginUser& user : CObjConfig::ReadSavedUsers())
        names << QString::fromStdString(user.Name);
    return names;
}

// Opens the combo box's list and clicks the entry at row.
void PickFromList(QComboBox* combo, int row)
{
    // The popup opens asynchronously, so the wait is needed before row geometry can be read.
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    QTRY_VERIFY(view->isVisible());
    const QRect entry = view->visualRect(view->model()->index(row, 0));
    // The click goes to the centre of the row's rectangle in the viewport, as a user's mouse
    // would.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, entry.center());
    // Waiting for the list to close lets the next step, or the final checks, see the chosen entry
    // applied.
    QTRY_VERIFY(!view->isVisible());
}
} // namespace

// Each test builds its own ClientFixture before touching GetConfig, so saved accounts and settings
// start fresh in every row.
class TestLoginDialog : public QObject
{
    Q_OBJECT

private slots:
    void savedAccounts_data();
    void savedAccounts();
    void serverSetting_data();
    void serverSetting();
    void keyringKeepsTheDigest_data();
    void keyringKeepsTheDigest();
    void automaticLoginWaitsForTheKeyring();
    void afterLogout_data();
    void afterLogout();
};

// Steps, one a line: "pick ROW" (from the list), "type NAME" (the account
// field, emptied first), "password TEXT" (typed at the end of the field),
// "retype TEXT" (the field's text selected and typed over), "save" and
// "auto" (the boxes clicked).
void TestLoginDialog::savedAccounts_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("savedDigest"); // the field holds a stored digest
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("autoLogin");
    QTest::addColumn<QStringList>("stored"); // the accounts "Config.xml" keeps

    // "both" is the newest-first list SavedNames gives while nothing has been forgotten.
    const QStringList both{"bob", "alice"};
    QTest::newRow("opened: the newest account, its password")
        << QStringList() << "bob" << kBobDigest << true << true << false << both;
    QTest::newRow("the other one picked from the list")
        << QStringList{"pick 1"} << "alice" << kAliceDigest << true << true << false << both;
    // Only the first blank separates the verb, so the typed text is " alice " with a blank on each
    // side. The rows expect that it still finds alice's digest while the field keeps the blanks.
    QTest::newRow("a saved name typed, blanks around it")
        << QStringList{"type  alice "} << " alice " << kAliceDigest << true << true << false
        << both;
    QTest::newRow("another name typed: no password") << QStringList{"type carol"} << "carol"
                                                     << "" << false << true << false << both;
    // Unticking forgets bob in Config.xml at once, without any login, leaving only alice.
    QTest::newRow("保存密码 unticked: the account is forgotten")
        << QStringList{"save"} << "bob" << kBobDigest << true << false << false
        << QStringList{"alice"};
    QTest::newRow("保存密码 unticked on a typed name with blanks")
        << QStringList{"type  alice ", "save"} << " alice " << kAliceDigest << true << false
        << false << QStringList{"bob"};
    QTest::newRow("保存密码 unticked on an unknown name forgets nothing")
        << QStringList{"type carol", "save"} << "carol"
        << "" << false << false << false << both;
    // Unticking 保存密码 forgets bob; ticking 自动登录 then ticks 保存密码 again, but bob stays forgotten.
    QTest::newRow("自动登录 ticked ticks 保存密码")
        << QStringList{"save", "auto"} << "bob" << kBobDigest << true << true << true
        << QStringList{"alice"};
    QTest::newRow("自动登录 unticked leaves 保存密码")
        << QStringList{"auto", "auto"} << "bob" << kBobDigest << true << true << false << both;
    QTest::newRow("保存密码 unticked unticks 自动登录")
        << QStringList{"auto", "save"} << "bob" << kBobDigest << true << false << false
        << QStringList{"alice"};
    // Picking alice, who is still saved, brings back her digest and ticks 保存密码 again.
    QTest::newRow("picked after 保存密码 was unticked: ticked again")
        << QStringList{"save", "pick 1"} << "alice" << kAliceDigest << true << true << false
        << QStringList{"alice"};
    // "0123456789abcdefg" has 17 characters; only the first 16 are kept.
    QTest::newRow("a 17th typed character is refused")
        << QStringList{"type carol", "password 0123456789abcdefg"} << "carol"
        << "0123456789abcdef" << false << true << false << both;
    QTest::newRow("16 typed characters are taken")
        << QStringList{"type carol", "password 0123456789abcdef"} << "carol"
        << "0123456789abcdef" << false << true << false << both;
    // "retype" selects the stored digest and types over it, so the field no longer holds a saved
    // digest.
    QTest::newRow("the stored password typed over") << QStringList{"retype secret"} << "bob"
                                                    << "secret" << false << true << false << both;
    QTest::newRow("the stored password typed over with 17 characters")
        << QStringList{"retype 0123456789abcdefg"} << "bob"
        << "0123456789abcdef" << false << true << false << both;
}

void TestLoginDialog::savedAccounts()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(bool, savedDigest);
    QFETCH(bool, save);
    QFETCH(bool, autoLogin);
    QFETCH(QStringList, stored);
    ClientFixture f(false);
    // Auto-login is off in every row; the rows that expect 自动登录 ticked get it only from an "auto"
    // step.
    GetConfig()->SetInt(CONFIG_AUTO_LOGIN, 0);
    GetConfig()->SaveLoginUser("alice", kAliceDigest.toStdString());
    GetConfig()->SaveLoginUser("bob", kBobDigest.toStdString());
    // This guards the expected lists below: they depend on this newest-first starting state.
    QCOMPARE(SavedNames(), QStringList({"bob", "alice"}));

    CdlgLogin dialog;
    dialog.show();
    // Mouse and key events are sent only once the window is exposed, so they reach the widgets.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const Ui_CdlgLogin& ui = dialog.ui;
    for (const QString& step : steps)
    {
        // For "type  alice " the verb is "type" and the text is " alice ", because section from
        // field 1 on keeps the later blanks.
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString text = step.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("pick"))
            PickFromList(ui.combo_UserName, text.toInt());
        else if (verb == QLatin1String("type"))
        {
            // Select-all and Delete empty the field first, so the typed name replaces the current
            // account rather than adding to it.
            ui.combo_UserName->lineEdit()->selectAll();
            QTest::keyClick(ui.combo_UserName->lineEdit(), Qt::Key_Delete);
            QTest::keyClicks(ui.combo_UserName->lineEdit(), text);
        }
        else if (verb == QLatin1String("password"))
        {
            // end(false) moves the cursor to the end without selecting, so the keys are appended.
            ui.edt_PassWord->end(false);
            QTest::keyClicks(ui.edt_PassWord, text);
        }
        else if (verb == QLatin1String("retype"))
        {
            // With everything selected, the first typed key replaces the whole stored value.
            ui.edt_PassWord->selectAll();
            QTest::keyClicks(ui.edt_PassWord, text);
        }
        else if (verb == QLatin1String("save"))
            QTest::mouseClick(ui.check_SavePassWord, Qt::LeftButton);
        else if (verb == QLatin1String("auto"))
            QTest::mouseClick(ui.check_AutoLogin, Qt::LeftButton);
        else
            QFAIL(qPrintable("unknown step " + step));
    }

    QCOMPARE(ui.combo_UserName->currentText(), account);
    QCOMPARE(ui.edt_PassWord->text(), password);
    // A field can hold the same text as a digest by being typed, so the dialog's own flag is
    // checked as well as the text.
    QCOMPARE(dialog.HoldsSavedDigest(), savedDigest);
    QCOMPARE(ui.check_SavePassWord->isChecked(), save);
    QCOMPARE(ui.check_AutoLogin->isChecked(), autoLogin);
    // SavedNames reads the saved users again, so this checks what was persisted, not just what the
    // widgets show.
    QCOMPARE(SavedNames(), stored);
}

void TestLoginDialog::serverSetting_data()
{
    QTest::addColumn<QString>("before"); // ip.txt's content; "" for no file
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after"); // "" for no file
    QTest::addColumn<bool>("refused");
    // The blanks around the typed address are dropped, and the file gets one line ending in a
    // newline.
    QTest::newRow("address and port") << ""
                                      << " 127.0.0.1:8430 "
                                      << "127.0.0.1:8430\n"
                                      << false;
    QTest::newRow("address alone") << "10.0.0.1:99\n"
                                   << "192.0.2.7"
                                   << "192.0.2.7\n"
                                   << false;
    // Blanks alone remove the file, so no address setting remains.
    QTest::newRow("emptied: the service's own") << "10.0.0.1\n"
                                                << "  "
                                                << "" << false;
    QTest::newRow("host name refused") << "10.0.0.1\n"
                                       << "fax.example.org"
                                       << "10.0.0.1\n"
                                       << true;
    // 70000 is above the largest port, 65535, so the address is refused and no file appears.
    QTest::newRow("port out of range") << ""
                                       << "127.0.0.1:70000"
                                       << "" << true;
}

// 服务器设置 keeps the address where the login reads it, private to the
// user; what the login could not read is refused and the old setting stays.
void TestLoginDialog::serverSetting()
{
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, after);
    QFETCH(bool, refused);
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    // ip.txt is read and written relative to the current folder, so the test works inside its own
    // temporary folder and restores the old one at the end.
    QDir::setCurrent(folder.path());
    if (!before.isEmpty())
    {
        QFile file("ip.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before.toLatin1());
    }
    CdlgLogin dialog;
    QVERIFY(dialog.ui.lab_ServerSetting->text().contains("服务器设置"));
    QCOMPARE(CdlgLogin::ServerAddressSetting(), before.trimmed());

    // An empty result means the address was accepted; otherwise it holds the reason for refusing
    // it.
    const QString why = CdlgLogin::SaveServerAddressSetting(typed);

    QCOMPARE(!why.isEmpty(), refused);
    QFile file("ip.txt");
    QCOMPARE(file.exists(), !after.isEmpty());
    // Opening fails when there is no file, so the content is compared only when one exists.
    if (file.open(QIODevice::ReadOnly))
        QCOMPARE(QString::fromLatin1(file.readAll()), after);
    if (!after.isEmpty() && !refused)
        QCOMPARE(file.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    if (!after.isEmpty())
        QCOMPARE(ServerAddress::FromFile("ip.txt").IsValid(), true);
    QDir::setCurrent(previous);
}

// A login with 保存密码 ticked: the digest goes to the desktop's keyring
// where one runs, and "Config.xml" keeps the account alone; a digest saved
// there before moves into the keyring at this login. Without a keyring the
// file keeps it, as it always has.
void TestLoginDialog::keyringKeepsTheDigest_data()
{
    QTest::addColumn<QString>("keyring");  // none, running, stopped
    QTest::addColumn<bool>("savedBefore"); // Config.xml holds the digest already
    QTest::addColumn<bool>("digestInFile");
    QTest::addColumn<bool>("digestInKeyring");
    QTest::newRow("no keyring") << "none" << false << true << false;
    QTest::newRow("a keyring takes it") << "running" << false << false << true;
    QTest::newRow("a saved digest moves into the keyring") << "running" << true << false << true;
    QTest::newRow("a keyring that takes nothing") << "stopped" << false << true << false;
}

void TestLoginDialog::keyringKeepsTheDigest()
{
    QFETCH(QString, keyring);
    QFETCH(bool, savedBefore);
    QFETCH(bool, digestInFile);
    QFETCH(bool, digestInKeyring);
    ClientFixture f;
    std::unique_ptr<FakeCredentialStore> store;
    // No store is made for "none"; the fake is constructed with true only for "running".
    if (keyring != "none")
        store = std::make_unique<FakeCredentialStore>(keyring == "running");
    const std::string digest = CObjMain::HashPassword("demo1234");
    // With the digest already in Config.xml, the lambda types no password, and the saved digest is
    // the one used.
    if (savedBefore)
        GetConfig()->SaveLoginUser("demo", digest);
    // A zero-delay timer fires only once an event loop runs, so the lambda acts on the dialog from
    // inside the ShowLoginDialog call below.
    QTimer::singleShot(0,
                       [&f, savedBefore]()
                       {
                           auto* dialog =
                               dynamic_cast<CdlgLogin*>(f.control->Session()->LoginDialog());
                           dialog->ui.combo_UserName->setEditText(QStringLiteral("demo"));
                           if (!savedBefore)
                               dialog->ui.edt_PassWord->setText(QStringLiteral("demo1234"));
                           dialog->ui.check_SavePassWord->setChecked(true);
                           dialog->ui.btn_Login->click();
                       });
    QCOMPARE(f.control->Session()->ShowLoginDialog(), 2);
    // Where the digest should not be in the file, the saved account's Pass must be empty.
    const std::string inFile = digestInFile ? digest : std::string();
    // QTRY lets any saving still queued after the dialog closes finish before the checks.
    QTRY_COMPARE(CObjConfig::ReadSavedUsers().size(), size_t(1));
    QTRY_COMPARE(CObjConfig::ReadSavedUsers().front().Pass, inFile);
    QCOMPARE(CObjConfig::ReadSavedUsers().front().Name, std::string("demo"));
    if (store)
        QCOMPARE(store->secrets.count("demo") == 1 && store->secrets["demo"] == digest,
                 digestInKeyring);
    if (!digestInFile)
        QVERIFY(!f.folder.ReadFile(QStringLiteral("Config.xml")).contains(digest.c_str()));
}

// An account "Config.xml" keeps by name alone logs in by itself once the
// keyring has given its digest.
void TestLoginDialog::automaticLoginWaitsForTheKeyring()
{
    ClientFixture f;
    FakeCredentialStore store;
    store.secrets["demo"] = CObjMain::HashPassword("demo1234");
    // The account is saved with an empty digest, so the password can only come from the keyring.
    GetConfig()->SaveLoginUser("demo", std::string());
    GetConfig()->SetInt(CONFIG_AUTO_LOGIN, 1);
    QCOMPARE(f.control->Session()->ShowLoginDialog(), 2);
    // No message box was shown during the automatic login.
    QCOMPARE(f.messages.Texts(), QStringList());
}

// After 注销 the dialog shows the account that logged out (a saved one with
// its password), after 切换账号 an empty account field; neither logs in by
// itself, whatever 自动登录 says.
void TestLoginDialog::afterLogout_data()
{
    QTest::addColumn<bool>("another");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::newRow("注销, a saved account") << false << "alice"
                                           << "alice" << kAliceDigest;
    QTest::newRow("注销, an account not saved") << false << "carol"
                                                << "carol"
                                                << "";
    QTest::newRow("切换账号") << true << "alice"
                              << ""
                              << "";
}

void TestLoginDialog::afterLogout()
{
    QFETCH(bool, another);
    QFETCH(QString, last);
    QFETCH(QString, account);
    QFETCH(QString, password);
    ClientFixture f(false);
    GetConfig()->SaveLoginUser("alice", kAliceDigest.toStdString());
    GetConfig()->SaveLoginUser("bob", kBobDigest.toStdString());
    GetConfig()->SetInt(CONFIG_AUTO_LOGIN, 1);
    // The opening mode is set before the dialog is constructed, because the construction and show
    // must see it.
    CdlgLogin::SetOpening(
        another ? CdlgLogin::Opening::ForAnotherAccount : CdlgLogin::Opening::AfterLogout, last);
    CdlgLogin dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Resetting to AtStart keeps the mode set here from applying to dialogs opened later.
    CdlgLogin::SetOpening(CdlgLogin::Opening::AtStart);
    QCOMPARE(dialog.ui.combo_UserName->currentText(), account);
    QCOMPARE(dialog.ui.edt_PassWord->text(), password);
    QCOMPARE(dialog.ui.combo_UserName->count(), 2);         // the saved ones still to pick
    QCOMPARE(dialog.windowTitle(), QStringLiteral("登录")); // no login started at the show
    // Auto-login is turned off again after the checks.
    GetConfig()->SetInt(CONFIG_AUTO_LOGIN, 0);
}

QTEST_MAIN(TestLoginDialog)
#include "TestLoginDialog.moc"
