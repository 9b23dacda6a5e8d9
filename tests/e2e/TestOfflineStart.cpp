// The real client started while nothing listens at the server's address:
// the login dialog's login cannot connect, the dialog says so and when it
// tries again, and once the server is up the client logs in by itself,
// within the pause it was waiting out (real timers, no click).

#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"
#include "LineMessages.h"
#include "TessaryProcess.h"

#include <QTcpServer>
#include <QtTest>

class TestOfflineStart : public QObject
{
    Q_OBJECT

private slots:
    void logsInOnceTheServerIsUp();
};

void TestOfflineStart::logsInOnceTheServerIsUp()
{
    FakeFaxServer server;
    FakeFaxDemo demo(server);
    quint16 port = 0;
    {
        QTcpServer probe; // a free port, closed again: nothing listens there yet
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    TessaryProcess client;
    client.PointAt(port);
    QVERIFY(client.Start());
    QVERIFY(client.LogIn(QString::fromLatin1(FakeFaxDemo::kAccount),
                         QString::fromLatin1(FakeFaxDemo::kPassword)));
    QString title;
    QVERIFY(client.Ok({"text", "CdlgLogin", QStringLiteral("无法连接服务器")}, &title, 60000));
    QVERIFY2(title.endsWith(QStringLiteral(" 重试")), qPrintable(title));

    QVERIFY(server.Listen(port));
    QVERIFY(client.Ok({"visible", "QT_CdlgTessary"}, nullptr, 60000));
    QCOMPARE(server.RequestCount(LINE_MSG_Auth_Login::kProInd, LINE_MSG_Auth_Login::kMsgType), 1);
}

QTEST_MAIN(TestOfflineStart)
#include "TestOfflineStart.moc"
