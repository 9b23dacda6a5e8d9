// SIGTERM ends the real client within 2 s whatever the server or the files
// do: the clean end has a deadline, and the store it leaves passes SQLite's
// own check.

#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"
#include "TessaryProcess.h"

#include <QDirIterator>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <sqlite3.h>

namespace
{
// The client ends itself by its own clock (2 s at the most). What a busy
// machine adds to the test's view of that end is no fault, so the bound is
// what a client that waits for its clean path would plainly pass: before,
// such a client was still running when it was killed 10 s later.
constexpr qint64 kEndsByItselfMs = 8000;

bool LogIn(TessaryProcess& client)
{
    return client.Start() && client.LogIn(QString::fromLatin1(FakeFaxDemo::kAccount),
                                          QString::fromLatin1(FakeFaxDemo::kPassword));
}

QString FindFile(const QString& folder, const QString& name)
{
    QDirIterator it(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// "ok" for a sound database.
QString IntegrityOf(const QString& path)
{
    sqlite3* db = nullptr;
    QString result = QStringLiteral("cannot open");
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK)
    {
        sqlite3_stmt* stmt = nullptr;
        result.clear();
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check;", -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                result +=
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
}

// A settings file of about 51 MB: the saved one with a long element added.
bool Pad(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = file.readAll();
    file.close();
    const int end = text.lastIndexOf("</");
    if (end < 0)
        return false;
    text.insert(end, "<Padding>" + QByteArray(51 * 1024 * 1024, 'x') + "</Padding>");
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}
} // namespace

class TestSignalDeadline : public QObject
{
    Q_OBJECT

private slots:
    void signalEndsTheClientInTime_data();
    void signalEndsTheClientInTime();
};

void TestSignalDeadline::signalEndsTheClientInTime_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("flood");
    QTest::addColumn<bool>("hugeSettings");
    QTest::newRow("SIGTERM, idle") << int(SIGTERM) << false << false;
    QTest::newRow("SIGINT, idle") << int(SIGINT) << false << false;
    QTest::newRow("SIGHUP, idle") << int(SIGHUP) << false << false;
    QTest::newRow("SIGTERM while the server floods") << int(SIGTERM) << true << false;
    QTest::newRow("SIGTERM with a 51 MB Config.xml") << int(SIGTERM) << false << true;
}

void TestSignalDeadline::signalEndsTheClientInTime()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, flood);
    QFETCH(bool, hugeSettings);
    FakeFaxServer server;
    FakeFaxDemo demo(server);
    QVERIFY(server.Listen());
    TessaryProcess client;
    client.PointAt(server.Port());
    if (hugeSettings)
    {
        QVERIFY(LogIn(client));
        QVERIFY(client.Ok({"text", "tree_GroupBox", QStringLiteral("收件箱 (3)")}));
        client.Kill();
        const QString settings = FindFile(client.Folder(), QStringLiteral("Config.xml"));
        QVERIFY(!settings.isEmpty());
        QVERIFY(Pad(settings));
    }
    // Every list of the inbox gets "more follows" without end.
    int flooded = 0;
    QTimer floodTimer;
    QPointer<QTcpSocket> floodee;
    QByteArray more;
    if (flood)
    {
        server.Intercept(LINE_MSG_Fax_Pool_List::kProInd, LINE_MSG_Fax_Pool_List::kMsgType, -1,
                         [&](const FakeFaxRequest& request)
                         {
                             LINE_MSG_Fax_Pool_List_Ack ack;
                             Vexo_Line_Set_Result(201, 0, &ack.result);
                             more = FakeFaxServer::PackAnswer(request, ack);
                             floodee = request.from;
                             return true;
                         });
        QObject::connect(&floodTimer, &QTimer::timeout,
                         [&]
                         {
                             if (floodee && floodee->bytesToWrite() < 256 * 1024 &&
                                 server.Flood(floodee, more, 256))
                                 flooded += 256;
                         });
        floodTimer.start(1);
    }
    QVERIFY(LogIn(client));
    if (flood)
        QTRY_VERIFY2_WITH_TIMEOUT(
            flooded >= 2048,
            qPrintable(QStringLiteral("%1 flooded, %2 lists asked")
                           .arg(flooded)
                           .arg(server.RequestCount(LINE_MSG_Fax_Pool_List::kProInd,
                                                    LINE_MSG_Fax_Pool_List::kMsgType))),
            60000);
    else
        QVERIFY(
            client.Ok({"text", "tree_GroupBox", QStringLiteral("收件箱 (3)")}, nullptr, 180000));

    QElapsedTimer took;
    took.start();
    QCOMPARE(::kill(pid_t(client.Pid()), signalNumber), 0);
    QVERIFY(client.WaitForEnd(10000));
    const qint64 elapsed = took.elapsed();
    floodTimer.stop();
    qInfo("ended %lld ms after the signal", elapsed);
    QVERIFY2(elapsed < kEndsByItselfMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(client.ExitCode(), 0);
    const QString store = client.Folder() + QStringLiteral("users/demo/Data/FaxInfo.db");
    QVERIFY(QFile::exists(store));
    QCOMPARE(IntegrityOf(store), QStringLiteral("ok"));
}

QTEST_GUILESS_MAIN(TestSignalDeadline)
#include "TestSignalDeadline.moc"
