#include "AccountTaskFixture.h"
#include "ServerAddressText.h"

class TestServerAddressText : public QObject
{
    Q_OBJECT

private slots:
    void connectedServerIsShownUnlessItIsTheFallback()
    {
        AccountTaskFixture f;
        const XQTcpSocket* socket = f.hub->GetSocket();
        QCOMPARE(GetServerAddressText(socket, QStringLiteral("10.1.2.3")), QString());
        QVERIFY(f.Connect());
        QCOMPARE(GetServerAddressText(socket, QStringLiteral("10.1.2.3")),
                 QStringLiteral("127.0.0.1:%1").arg(f.server.Port()));
        QCOMPARE(GetServerAddressText(socket, QStringLiteral("10.9.0.1")), QString());
        QCOMPARE(GetServerAddressText(nullptr, QStringLiteral("10.1.2.3")), QString());
    }
};

QTEST_GUILESS_MAIN(TestServerAddressText)
#include "TestServerAddressText.moc"
