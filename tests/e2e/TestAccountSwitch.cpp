// 注销 and 切换账号 in the real client: the session ends at the server, the
// account's windows close, the login dialog comes back (for another account
// with the account field empty) and the account logged in next sees its own
// boxes, nothing of the one before. Two fake servers stand for two accounts
// of the service; each has a received fax from a caller of its own.

#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"
#include "LineMessages.h"
#include "TessaryProcess.h"

#include <QtTest>

namespace
{
const char* const kOtherAccount = "demo2";
const char* const kFirstCaller = "075511110001";
const char* const kOtherCaller = "075522220002";
} // namespace

class TestAccountSwitch : public QObject
{
    Q_OBJECT

private slots:
    void logOutAndIn_data();
    void logOutAndIn();

private:
    // The demo's three received faxes and the one of its own caller.
    static bool ShowInbox(TessaryProcess& client, int faxes)
    {
        const QString caption = QStringLiteral("收件箱 (%1)").arg(faxes);
        return client.Ok({"text", "tree_GroupBox", caption}) &&
               client.Ok({"pick", "tree_GroupBox", QStringLiteral("收件箱")}) &&
               client.Ok({"rows", "tree_FaxList", QString::number(faxes)});
    }
    static int Quits(const FakeFaxServer& server)
    {
        return server.RequestCount(LINE_MSG_Auth_Quit::kProInd, LINE_MSG_Auth_Quit::kMsgType);
    }
};

void TestAccountSwitch::logOutAndIn_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("accountField"); // in the login dialog that comes back
    QTest::addColumn<bool>("other");           // log in as the other account next
    QTest::addColumn<QStringList>("open");     // the command opening a window, the window
    const QStringList book{"CtlTbarAddress", "CdlgAddressBook"};
    QTest::newRow("注销, the same account again")
        << "action_Logout" << "demo" << false << book;
    QTest::newRow("切换账号, another account")
        << "action_SwitchAccount" << "" << true << book;
    // The tray menu answers while a modal dialog is open: it closes too.
    QTest::newRow("注销 while 选项设置 is open")
        << "action_Logout" << "demo" << false
        << QStringList{"CtlMenuOptionSeting", "CdlgSysOption"};
}

void TestAccountSwitch::logOutAndIn()
{
    QFETCH(QString, action);
    QFETCH(QString, accountField);
    QFETCH(bool, other);
    QFETCH(QStringList, open);
    FakeFaxServer firstServer;
    FakeFaxDemo first(firstServer);
    first.AddReceived(kFirstCaller, QStringLiteral("letter"));
    FakeFaxServer otherServer;
    FakeFaxDemo second(otherServer);
    second.SetAccount(kOtherAccount);
    second.AddReceived(kOtherCaller, QStringLiteral("quote"));
    QVERIFY(firstServer.Listen() && otherServer.Listen());

    TessaryProcess client;
    client.PointAt(firstServer.Port());
    QVERIFY(client.Start());
    const QString password = QString::fromLatin1(FakeFaxDemo::kPassword);
    QString rows;
    QVERIFY(client.LogIn(QString::fromLatin1(FakeFaxDemo::kAccount), password));
    QVERIFY2(ShowInbox(client, 4), qPrintable(client.Command({"text", "tree_GroupBox"}, 5000)));
    QVERIFY(client.Ok({"items", "tree_FaxList"}, &rows));
    QVERIFY2(rows.contains(QLatin1String(kFirstCaller)), qPrintable(rows));
    // A window of the account, open when the user logs out.
    QVERIFY(client.Ok({"click", open.at(0)}));
    QVERIFY(client.Ok({"visible", open.at(1)}));

    QVERIFY(client.Ok({"click", action}));
    QVERIFY(client.Ok({"visible", "CdlgLogin"}));
    QString field;
    QVERIFY(client.Ok({"text", "CdlgLogin/combo_UserName"}, &field));
    QCOMPARE(field, accountField);
    QTRY_COMPARE_WITH_TIMEOUT(Quits(firstServer), 1, 60000);
    QString state;
    QVERIFY(client.Ok({"state", "QT_CdlgTessary"}, &state));
    QVERIFY2(state.startsWith(QLatin1String("hidden")), qPrintable(state));
    QString shown;
    QVERIFY(client.Ok({"shown", open.at(1)}, &shown));
    QCOMPARE(shown, QStringLiteral("0"));

    if (other)
        client.PointAt(otherServer.Port());
    QVERIFY(client.LogIn(other ? QString::fromLatin1(kOtherAccount)
                               : QString::fromLatin1(FakeFaxDemo::kAccount),
                         password));
    QVERIFY(client.Ok({"visible", "QT_CdlgTessary"}));
    QVERIFY2(ShowInbox(client, 4), qPrintable(client.Command({"text", "tree_GroupBox"}, 5000)));
    QVERIFY(client.Ok({"items", "tree_FaxList"}, &rows));
    QVERIFY2(rows.contains(QLatin1String(other ? kOtherCaller : kFirstCaller)), qPrintable(rows));
    QVERIFY2(!rows.contains(QLatin1String(other ? kFirstCaller : kOtherCaller)), qPrintable(rows));
    QVERIFY(client.IsRunning());
}

QTEST_MAIN(TestAccountSwitch)
#include "TestAccountSwitch.moc"
