// The real client killed (SIGKILL) in the middle of a list sync of 1,000
// faxes: started again, it asks only for the rest, and every fax is in its
// box once.

#include "CObjFaxInfoDB.h"
#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"
#include "GbkCodec.h"
#include "TessaryProcess.h"

#include <QtTest>

#include <csignal>

namespace
{
constexpr int kReceived = 1000;
constexpr int kSent = 2; // the demo account's own

bool LogIn(TessaryProcess& client)
{
    return client.Start() && client.LogIn(QString::fromLatin1(FakeFaxDemo::kAccount),
                                          QString::fromLatin1(FakeFaxDemo::kPassword));
}
} // namespace

class TestSyncKilled : public QObject
{
    Q_OBJECT

private slots:
    void killedDuringTheListSync();
    void terminatedEndsLikeItsQuit();
};

// SIGTERM (a logout, a shutdown, kill) ends the client as its own quit
// does, within seconds: the server hears the logout, the log says why, and
// the fax store is closed (no write-ahead log left beside it).
void TestSyncKilled::terminatedEndsLikeItsQuit()
{
    FakeFaxServer server;
    FakeFaxDemo demo(server);
    QVERIFY(server.Listen());
    TessaryProcess client;
    client.PointAt(server.Port());
    QVERIFY(LogIn(client));
    QVERIFY(client.Ok({"text", "tree_GroupBox", QStringLiteral("收件箱 (3)")}));
    const int logouts =
        server.RequestCount(LINE_MSG_Auth_Quit::kProInd, LINE_MSG_Auth_Quit::kMsgType);
    QElapsedTimer took;
    took.start();
    QCOMPARE(::kill(pid_t(client.Pid()), SIGTERM), 0);
    QVERIFY(client.WaitForEnd(10000));
    QVERIFY(took.elapsed() < 8000);
    QCOMPARE(server.RequestCount(LINE_MSG_Auth_Quit::kProInd, LINE_MSG_Auth_Quit::kMsgType),
             logouts + 1);
    QFile log(client.Folder() + QStringLiteral("Data/Run.txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("Signal 15: the program ends"));
    QVERIFY(QFile::exists(client.Folder() + QStringLiteral("users/demo/Data/FaxInfo.db")));
    QVERIFY(!QFile::exists(client.Folder() + QStringLiteral("users/demo/Data/FaxInfo.db-wal")));
}

void TestSyncKilled::killedDuringTheListSync()
{
    FakeFaxServer server;
    FakeFaxDemo demo(server);
    QVERIFY(server.Listen());
    demo.AddReceivedFaxes(kReceived - 3); // and the demo's three
    TessaryProcess client;
    client.PointAt(server.Port());

    // Killed once the server has answered 400 of the faxes' information.
    int answered = 0;
    QObject::connect(&server, &FakeFaxServer::requestReceived,
                     [&](int proInd, int msgType)
                     {
                         if (proInd == LINE_MSG_Fax_Info::kProInd &&
                             msgType == LINE_MSG_Fax_Info::kMsgType && ++answered == 400)
                             client.Kill();
                     });
    QVERIFY(LogIn(client));
    QTRY_VERIFY_WITH_TIMEOUT(!client.IsRunning(), 120000);
    QVERIFY2(answered < kReceived, "the sync ended before the kill");

    const std::string userDir =
        GbkCodec::PathToGbk(client.Folder() + QStringLiteral("users/demo/"));
    int storedBeforeTheKill = 0;
    {
        CObjFaxInfoDB db(userDir);
        storedBeforeTheKill = db.QueryInt("SELECT COUNT(*) FROM tb_RecvPool");
        QVERIFY(storedBeforeTheKill < kReceived);
    }

    // Started again: the sync goes on from where it was committed.
    server.ClearRequests();
    QVERIFY(LogIn(client));
    QVERIFY(client.Ok({"text", "tree_GroupBox", QStringLiteral("收件箱 (%1)").arg(kReceived)}));
    // Let the other boxes' lists end too.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]
        {
            CObjFaxInfoDB db(userDir);
            return db.QueryInt("SELECT COUNT(*) FROM tb_SendPool") == kSent;
        }(),
        60000);
    client.Kill();
    // What was stored before the kill is not asked for again (the sent box
    // asks for its own faxes).
    const int asked = server.RequestCount(LINE_MSG_Fax_Info::kProInd, LINE_MSG_Fax_Info::kMsgType);
    QVERIFY2(asked <= kReceived - storedBeforeTheKill + kSent,
             qPrintable(
                 QStringLiteral("%1 asked, %2 stored before").arg(asked).arg(storedBeforeTheKill)));

    CObjFaxInfoDB db(userDir);
    QCOMPARE(db.QueryInt("SELECT COUNT(*) FROM tb_RecvPool"), kReceived);
    QCOMPARE(db.QueryInt("SELECT COUNT(DISTINCT fax_seq_id) FROM tb_RecvPool"), kReceived);
    QCOMPARE(db.QueryInt("SELECT COUNT(DISTINCT fax_seq_id) FROM tb_SendPool"), kSent);
    // The ids are the server's: the demo numbers its faxes from 1001.
    QCOMPARE(db.QueryInt("SELECT MIN(fax_seq_id) FROM tb_RecvPool"), 1001);
    QCOMPARE(db.QueryInt("SELECT COUNT(*) FROM tb_RecvPool WHERE fax_seq_id > 1001 + 1001"), 0);
}

QTEST_GUILESS_MAIN(TestSyncKilled)
#include "TestSyncKilled.moc"
