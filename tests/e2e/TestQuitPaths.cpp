// The ways a user ends the real client after logging in to the fake
// server's demo account: the 文件 menu's 退出, the tray menu's 退出, and
// closing the window where there is no tray, which asks first. Ending
// leaves nothing running and exits with 0; the menu's 退出 and a confirmed
// close log out first, the tray's quits at once.

#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"
#include "LineMessages.h"
#include "TessaryProcess.h"

#include <QtTest>

class TestQuitPaths : public QObject
{
    Q_OBJECT

private slots:
    void quitPaths_data();
    void quitPaths();
};

void TestQuitPaths::quitPaths_data()
{
    QTest::addColumn<QStringList>("command"); // what the user does
    QTest::addColumn<QString>("answer");      // to the question, when one comes
    QTest::addColumn<QStringList>("open");    // a dialog opened meanwhile: command, dialog
    QTest::addColumn<bool>("ends");
    QTest::addColumn<bool>("logsOut");
    QTest::addColumn<bool>("asked");
    QTest::newRow("文件 menu 退出")
        << QStringList{"click", "CtlTbarExit"} << "" << QStringList() << true << true << false;
    QTest::newRow("tray menu 退出")
        << QStringList{"click", "quitAction"} << "" << QStringList() << true << false << false;
    QTest::newRow("window closed, 是") << QStringList{"call", "QT_CdlgTessary", "close"} << "yes"
                                       << QStringList() << true << true << true;
    QTest::newRow("window closed, 否") << QStringList{"call", "QT_CdlgTessary", "close"} << "no"
                                       << QStringList() << false << false << true;
    // The tray menu still answers while a modal dialog is open.
    QTest::newRow("tray menu 退出, 选项设置 open")
        << QStringList{"click", "quitAction"} << ""
        << QStringList{"CtlMenuOptionSeting", "CdlgSysOption"} << true << false << false;
    QTest::newRow("tray menu 退出, 关于 open")
        << QStringList{"click", "quitAction"} << "" << QStringList{"CtlMenuAbout", "CdlgAbout"}
        << true << false << false;
}

void TestQuitPaths::quitPaths()
{
    QFETCH(QStringList, command);
    QFETCH(QString, answer);
    QFETCH(QStringList, open);
    QFETCH(bool, ends);
    QFETCH(bool, logsOut);
    QFETCH(bool, asked);
    FakeFaxServer server;
    FakeFaxDemo demo(server);
    QVERIFY(server.Listen());
    TessaryProcess client;
    client.PointAt(server.Port());
    QVERIFY(client.Start());
    QVERIFY(client.LogIn(QString::fromLatin1(FakeFaxDemo::kAccount),
                         QString::fromLatin1(FakeFaxDemo::kPassword)));
    QVERIFY(client.Ok({"visible", "QT_CdlgTessary"}));
    if (!answer.isEmpty())
        QVERIFY(client.Ok({"answer", answer}));
    if (!open.isEmpty())
        QVERIFY(client.Ok({"click", open.at(0)}) && client.Ok({"visible", open.at(1)}));

    QVERIFY(client.Ok(command));
    const QString question = QStringLiteral("确定要退出程序吗?");
    if (ends)
    {
        QVERIFY2(client.WaitForEnd(15000), qPrintable(client.Output().right(2000)));
        QCOMPARE(client.ExitCode(), 0);
    }
    else
    {
        QTRY_VERIFY_WITH_TIMEOUT(client.Messages().contains(question), 10000);
        QVERIFY(client.Ok({"state", "QT_CdlgTessary"}, nullptr, 10000));
        QVERIFY(client.Command({"state", "QT_CdlgTessary"}).contains(QStringLiteral("visible")));
        QVERIFY(client.IsRunning());
    }
    QCOMPARE(client.Messages().contains(question), asked);
    const int logouts =
        server.RequestCount(LINE_MSG_Auth_Quit::kProInd, LINE_MSG_Auth_Quit::kMsgType);
    QCOMPARE(logouts > 0, logsOut);
}

QTEST_MAIN(TestQuitPaths)
#include "TestQuitPaths.moc"
