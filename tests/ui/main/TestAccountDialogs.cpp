// The password change, the account window, the feedback and about dialogs,
// against the fake fax server's demo account.

#include "ClientFixture.h"

#include "AccountControl.h"
#include "CObjConfig.h"
#include "CObjCurrentUser.h"
#include "CdlgAbout.h"
#include "CdlgFeedback.h"
#include "CdlgModifyPass.h"
#include "CdlgUserInfo.h"
#include "CobjTaskPool.h"
#include "GbkCodec.h"
#include "XEvents.h"

#include <QLabel>
#include <QTextEdit>

// Each private slot runs as a test function under QtTest, and a slot ending in _data supplies the
// rows for the slot of the same name, fetched there by column name.
class TestAccountDialogs : public QObject
{
    Q_OBJECT

private slots:
    void passwordChecks_data();
    void passwordChecks();
    void passwordChangeHoldsForReconnect();
    void refusedPasswordChangeKeepsTheDialog();
    void accountWindow_data();
    void accountWindow();
    void accountWindowBesideTheMainWindow();
    void feedbackReport();
    void feedbackKeeps200Characters();
    void aboutShowsTheVersions();
};

void TestAccountDialogs::passwordChecks_data()
{
    QTest::addColumn<QString>("oldPass");
    QTest::addColumn<QString>("newPass");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("message");
    // The old password is empty here, yet only the mismatch message is expected, so the two new
    // entries must be compared before any emptiness check.
    QTest::newRow("mismatch first") << ""
                                    << "abcdef1"
                                    << "abcdef2"
                                    << "两次输入的密码不一致,请检查!";
    QTest::newRow("all empty") << ""
                               << ""
                               << ""
                               << "密码不能为空!";
    QTest::newRow("same as old") << "abcd1234"
                                 << "abcd1234"
                                 << "abcd1234"
                                 << "新密码与旧密码相同,请重新输入.";
    // Five characters, one below the 6 to 16 range that the message names.
    QTest::newRow("too short") << "abcd1234"
                               << "abc12"
                               << "abc12"
                               << "密码的标准长度为6-16位";
}

void TestAccountDialogs::passwordChecks()
{
    QFETCH(QString, oldPass);
    QFETCH(QString, newPass);
    QFETCH(QString, again);
    QFETCH(QString, message);
    ClientFixture f;
    CdlgModifyPass dialog(*f.control->Account());
    dialog.ui.edt_OldPass->setText(oldPass);
    dialog.ui.edt_NewPass->setText(newPass);
    dialog.ui.edt_newPassAgain->setText(again);
    dialog.ui.btn_Modify->click();
    // A refused entry gives exactly one message and queues no password task, so nothing goes to
    // the server.
    QCOMPARE(f.messages.Texts(), QStringList{message});
    QCOMPARE(f.hub->GetTaskPool()->GetTypeCount(TASK_MODIFY_PASS), 0);
}

void TestAccountDialogs::passwordChangeHoldsForReconnect()
{
    ClientFixture f;
    // 2 is the login dialog's result for a successful login, the same value TessarySendChild
    // checks. Saving the password is what puts the user in the saved list read below.
    QCOMPARE(f.Login(QStringLiteral("demo"), QStringLiteral("demo1234"),
                     [](CdlgLogin* dialog) { dialog->ui.check_SavePassWord->setChecked(true); }),
             2);
    QTRY_VERIFY(f.hub->IsSocketIdle());
    {
        CdlgModifyPass dialog(*f.control->Account());
        dialog.ui.edt_OldPass->setText(QStringLiteral("demo1234"));
        dialog.ui.edt_NewPass->setText(QStringLiteral("secret99"));
        dialog.ui.edt_newPassAgain->setText(QStringLiteral("secret99"));
        dialog.show();
        dialog.ui.btn_Modify->click();
        QTRY_COMPARE(f.messages.Texts(),
                     QStringList{QStringLiteral("修改密码成功,请记住新的密码.")});
        // On success the dialog hides itself after its message.
        QTRY_VERIFY(!dialog.isVisible());
    }
    // The current user and the first saved user both hold the digest of the new password, never
    // the typed text.
    const std::string digest = CObjMain::HashPassword("secret99");
    QCOMPARE(f.hub->GetCurrentUser()->GetPassword(), digest);
    const auto saved = GetConfig()->GetSavedUsers();
    QVERIFY(!saved.empty());
    QCOMPARE(saved.front().Pass, digest);

    // The link drops; the reconnect logs in with the new password.
    f.server.DropConnection();
    // Dropping the link arms the session's login-again timer; its slot is then called directly
    // rather than waiting for the timer to fire.
    QTRY_VERIFY(f.control->Session()->LoginAgainTimer()->isActive());
    f.control->Session()->Time_LoginAgain();
    QTRY_VERIFY(f.hub->GetCurrentUser()->IsOnline());
}

void TestAccountDialogs::refusedPasswordChangeKeepsTheDialog()
{
    ClientFixture f;
    QVERIFY(f.LoginDemo());
    QTRY_VERIFY(f.hub->IsSocketIdle());
    CdlgModifyPass dialog(*f.control->Account());
    dialog.ui.edt_OldPass->setText(QStringLiteral("notmine1"));
    dialog.ui.edt_NewPass->setText(QStringLiteral("secret99"));
    dialog.ui.edt_newPassAgain->setText(QStringLiteral("secret99"));
    dialog.show();
    dialog.ui.btn_Modify->click();
    QTRY_COMPARE(f.messages.Texts(),
                 QStringList{QStringLiteral("修改密码失败,请检查输入的旧密码是否有误")});
    // A refusal keeps the dialog open, and the held digest stays that of the old password.
    QVERIFY(dialog.isVisible());
    QCOMPARE(f.hub->GetCurrentUser()->GetPassword(), CObjMain::HashPassword("demo1234"));
}

void TestAccountDialogs::accountWindow_data()
{
    // Balances are in fen and shown in yuan with two decimals: 12345 gives 123.45元 and -50 gives
    // -0.50元.
    QTest::addColumn<int>("balance");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0 fen") << 0 << "0.00元";
    QTest::newRow("12345 fen") << 12345 << "123.45元";
    QTest::newRow("-50 fen") << -50 << "-0.50元";
}

void TestAccountDialogs::accountWindow()
{
    QFETCH(int, balance);
    QFETCH(QString, shown);
    ClientFixture f(false);
    // Created without a parent because closing it deletes it.
    auto* info = new CdlgUserInfo(*f.control->Account());
    info->SetBalance(balance);
    // Before the answer arrives, the label shows the amount with a refresh note: chopped(1) drops
    // 元, so 12345 reads 123.45元(正在刷新..). Setting the balance also queues one balance task.
    QCOMPARE(info->ui.label_4->text(), shown.chopped(1) + QStringLiteral("元(正在刷新..)"));
    QCOMPARE(f.hub->GetTaskPool()->GetTypeCount(TASK_GET_BALANCE), 1);
    XBalanceUpdateEvent answer(balance);
    // The balance event sent through the hub replaces the label with the plain amount.
    f.hub->Notify(&answer);
    QCOMPARE(info->ui.label_4->text(), shown);
    info->SetCorpName(QString());
    QCOMPARE(info->ui.label_3->text(), QStringLiteral("无"));
    info->SetMarketing(true);
    QCOMPARE(info->ui.label_8->text(), QStringLiteral("已开通"));
    info->close(); // deletes itself and leaves the hub's observers
    QTest::qWait(10);
    // An event sent after the window is gone must reach no observer; the test passes only if
    // nothing touches the deleted window.
    XBalanceUpdateEvent late(1);
    f.hub->Notify(&late);
}

// 用户信息 opens beside the main window without holding it, once however
// often it is asked for, with the keyboard, and Esc closes it.
void TestAccountDialogs::accountWindowBesideTheMainWindow()
{
    ClientFixture f(false);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QApplication::setActiveWindow(f.window.get());
    QTRY_COMPARE(QApplication::activeWindow(), f.window.get());
    // Chosen in its menu, as the user does: the closing menu gives the
    // keyboard back to the main window.
    QMenu* menu = f.window->ui.menu_4;
    // The menu opens at (20, 20) in the main window and its item is clicked by position, as a user
    // would.
    menu->popup(f.window->mapToGlobal(QPoint(20, 20)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(f.window->ui.action_UserInfo).center());
    // The window is asked for a second time, yet only one visible 用户信息 window may be found below.
    f.control->Session()->Ctl_UserInfo();
    QList<CdlgUserInfo*> open;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* info = qobject_cast<CdlgUserInfo*>(window); info && info->isVisible())
            open << info;
    QCOMPARE(open.size(), 1);
    // The QPointer turns null once the window is deleted, which is what the Esc below must bring
    // about.
    QPointer<CdlgUserInfo> info = open.front();
    QVERIFY(QTest::qWaitForWindowExposed(info));
    // No modal widget is active, so the main window stays usable.
    QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(nullptr));
    QVERIFY(!info->isModal());
    QVERIFY(QTest::qWaitForWindowActive(info));
    // Esc goes to whichever widget holds the keyboard focus, so the window must really have taken
    // it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(info.isNull());
}

void TestAccountDialogs::feedbackReport()
{
    ClientFixture f(false);
    CdlgFeedback dialog(*f.control->Account());
    dialog.ui.edt_feedback->setPlainText(QStringLiteral("打印太慢"));
    dialog.ui.btn_submit->click();
    QCOMPARE(f.messages.Texts(), QStringList{QStringLiteral("已提交，感谢您的支持。")});
    std::string report;
    // A stored report gives a positive result; the report is GBK text and is converted before the
    // search.
    QVERIFY(f.hub->GetFirstFeedback(report) > 0);
    QVERIFY(GbkCodec::ToUnicode(report).contains(QStringLiteral("(用户反馈):-打印太慢")));
}

void TestAccountDialogs::feedbackKeeps200Characters()
{
    ClientFixture f(false);
    CdlgFeedback dialog(*f.control->Account());
    dialog.ui.edt_feedback->setPlainText(QString(250, QLatin1Char('x')));
    // 250 characters are set, but the box keeps only the first 200.
    QCOMPARE(dialog.ui.edt_feedback->toPlainText().size(), 200);
}

void TestAccountDialogs::aboutShowsTheVersions()
{
    CdlgAbout about;
    // The main version is fixed text, while the build's PACKAGE_VERSION macro is joined to the
    // label literal at compile time.
    QCOMPARE(about.ui.label_MainVer->text(), QStringLiteral("主程序: 9.2"));
    QCOMPARE(about.ui.label_2->text(), QStringLiteral("版本号: " PACKAGE_VERSION));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    QCOMPARE(about.minimumSize(), about.maximumSize());
}

// The moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestAccountDialogs)
#include "TestAccountDialogs.moc"
