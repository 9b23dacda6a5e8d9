// The programs the real client starts end with it, however it ends: killed
// (SIGKILL, nothing of it runs any more) or asked to end (SIGTERM), in the
// middle of each kind of work that has helpers running. Every process the
// client starts carries a mark in its environment, so its helpers are found
// after the client is gone too, whoever their parent is then.

#include "ConversionFixtures.h"
#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"
#include "TessaryProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>

namespace
{
const char kMarkName[] = "TESSARY_TEST_TREE";

// A helper the client runs: its command as the kernel names it and the
// processor time it has had, in ticks.
struct Helper
{
    QString command;
    qint64 ticks = 0;
};

// The living processes that carry mark in their environment, but for the
// client itself.
QMap<qint64, Helper> MarkedProcesses(const QByteArray& mark, qint64 client)
{
    QMap<qint64, Helper> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs))
    {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == client)
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environment.open(QIODevice::ReadOnly) ||
            !environment.readAll().split('\0').contains(mark))
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        // A zombie has ended; it waits for its parent only.
        if (open < 0 || fields.value(0) == "Z")
            continue;
        // utime and stime, the 14th and 15th fields of the line.
        found.insert(pid, {QString::fromUtf8(line.mid(open + 1, close - open - 1)),
                           fields.value(11).toLongLong() + fields.value(12).toLongLong()});
    }
    return found;
}

QString Describe(const QMap<qint64, Helper>& helpers)
{
    QStringList names;
    for (auto it = helpers.begin(); it != helpers.end(); ++it)
        names << QStringLiteral("%1 (%2, %3 ticks)").arg(it->command).arg(it.key()).arg(it->ticks);
    return names.join(QStringLiteral(", "));
}

// Whether a helper whose command starts with name has had more than ticks
// of processor time: it is busy with the work.
bool Busy(const QMap<qint64, Helper>& helpers, const QString& name, qint64 ticks)
{
    for (const Helper& helper : helpers)
        if (helper.command.startsWith(name) && helper.ticks > ticks)
            return true;
    return false;
}

bool Has(const QMap<qint64, Helper>& helpers, const QString& name)
{
    return Busy(helpers, name, -1);
}
} // namespace

class TestChildrenEndWithClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void helpersEndWithTheClient_data();
    void helpersEndWithTheClient();

private:
    QTemporaryDir m_files;
};

void TestChildrenEndWithClient::initTestCase()
{
    QVERIFY(ConversionFixtures::MakeScannedPdf(m_files.filePath("scans.pdf"), 12));
    QVERIFY(ConversionFixtures::MakeWordXmlDocument(m_files.filePath("letter.docx")));
    QVERIFY(ConversionFixtures::MakePdf(m_files.filePath("offer.pdf"), 2));
}

void TestChildrenEndWithClient::helpersEndWithTheClient_data()
{
    // work: what the client is doing when it ends; helper: the command of
    // the helper that must be running then (empty: none need be).
    QTest::addColumn<QString>("work");
    QTest::addColumn<QString>("helper");
    QTest::addColumn<int>("signalNumber");
    const QList<QPair<QString, QString>> works = {
        {QStringLiteral("converting a PDF"), QStringLiteral("gs")},
        {QStringLiteral("converting an office document"), QStringLiteral("soffice.bin")},
        {QStringLiteral("reading page text"), QStringLiteral("tessary-page-te")},
        {QStringLiteral("uploading"), QString()},
        {QStringLiteral("syncing"), QString()},
    };
    for (const int signalNumber : {SIGKILL, SIGTERM})
        for (const auto& work : works)
            QTest::addRow("%s, %s", signalNumber == SIGKILL ? "SIGKILL" : "SIGTERM",
                          qPrintable(work.first))
                << work.first << work.second << signalNumber;
}

void TestChildrenEndWithClient::helpersEndWithTheClient()
{
    QFETCH(QString, work);
    QFETCH(QString, helper);
    QFETCH(int, signalNumber);
    const bool office = work.contains("office");
    if (office && QStandardPaths::findExecutable("soffice").isEmpty())
        QSKIP("LibreOffice is not installed");
    FakeFaxServer server;
    FakeFaxDemo demo(server);
    if (work == "syncing")
        demo.AddReceivedFaxes(997);
    QVERIFY(server.Listen());
    TessaryProcess client;
    client.PointAt(server.Port());
    // The page reader beside the program, as installed.
    QVERIFY(
        QFile::copy(QFileInfo(TessaryProcess::TestVariant()).path() + "/tessary-page-text-reader",
                    client.Folder() + "tessary-page-text-reader"));
    const QByteArray value = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    const QByteArray mark = QByteArray(kMarkName) + '=' + value;
    QProcessEnvironment extra;
    extra.insert(QString::fromLatin1(kMarkName), QString::fromLatin1(value));
    client.UseProgram(client.Folder() + "Tessary", extra);

    QElapsedTimer sinceSignal;
    QMap<qint64, Helper> atTheEnd;
    const auto end = [&]
    {
        atTheEnd = MarkedProcesses(mark, client.Pid());
        sinceSignal.start();
        ::kill(pid_t(client.Pid()), signalNumber);
    };
    // Upload and sync end at a given request of theirs.
    int answered = 0;
    QObject::connect(&server, &FakeFaxServer::requestReceived,
                     [&](int proInd, int msgType)
                     {
                         const bool upload = work == "uploading" &&
                                             proInd == LINE_MSG_Fax_Up_Cont::kProInd &&
                                             msgType == LINE_MSG_Fax_Up_Cont::kMsgType;
                         const bool sync = work == "syncing" &&
                                           proInd == LINE_MSG_Fax_Info::kProInd &&
                                           msgType == LINE_MSG_Fax_Info::kMsgType;
                         if ((upload && ++answered == 5) || (sync && ++answered == 400))
                             end();
                     });
    QVERIFY(client.Start());
    QVERIFY(client.LogIn(QString::fromLatin1(FakeFaxDemo::kAccount),
                         QString::fromLatin1(FakeFaxDemo::kPassword)));

    // The command line hands the client a document to send.
    QProcess commandLine;
    const QString document = office                       ? m_files.filePath("letter.docx")
                             : work == "converting a PDF" ? m_files.filePath("scans.pdf")
                                                          : m_files.filePath("offer.pdf");
    if (work != "syncing")
    {
        QVERIFY(client.Ok({"visible", "tree_GroupBox"}));
        commandLine.start(client.Folder() + "Tessary",
                          {"--send", "--to", "075588000001", document});
    }
    // Until the helper is at its work (or the server has ended the client).
    const qint64 busyTicks = work == "converting a PDF" ? 20 : 0;
    QElapsedTimer waited;
    waited.start();
    while (!sinceSignal.isValid() && waited.elapsed() < 300000)
    {
        if (!helper.isEmpty() && Busy(MarkedProcesses(mark, client.Pid()), helper, busyTicks))
            end();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QVERIFY2(sinceSignal.isValid(), "the work never came");
    qInfo("running at the signal: %s", qPrintable(Describe(atTheEnd)));
    if (!helper.isEmpty())
        QVERIFY2(Has(atTheEnd, helper), qPrintable(Describe(atTheEnd)));

    QVERIFY(client.WaitForEnd(30000));
    const qint64 clientEndedMs = sinceSignal.elapsed();
    QMap<qint64, Helper> left = MarkedProcesses(mark, client.Pid());
    QElapsedTimer lingered;
    lingered.start();
    // A generous bound: a loaded machine may take its time to tear a
    // namespace down; what is measured is logged.
    while (!left.isEmpty() && lingered.elapsed() < 10000)
    {
        QThread::msleep(10);
        left = MarkedProcesses(mark, client.Pid());
    }
    qInfo("the client ended %lld ms after the signal, its helpers %lld ms later", clientEndedMs,
          lingered.elapsed());
    commandLine.kill();
    commandLine.waitForFinished(10000);
    for (const qint64 pid : left.keys())
        ::kill(pid_t(pid), SIGKILL);
    QVERIFY2(left.isEmpty(), qPrintable("still running: " + Describe(left)));
    if (signalNumber == SIGTERM)
    {
        // Its own clock ends it within 2 s; what a busy machine adds to the
        // test's view of that is no fault.
        QVERIFY2(clientEndedMs < 8000, qPrintable(QString::number(clientEndedMs)));
        QCOMPARE(client.ExitCode(), 0);
    }
}

QTEST_GUILESS_MAIN(TestChildrenEndWithClient)
#include "TestChildrenEndWithClient.moc"
