// The programs the real client starts end with it, however it ends: killed
// (SIGKILL, nothing of it runs any more) or asked to end (SIGTERM), in the
// middle of each kind of work that has helpers running. Every process the
// client starts carries a mark in its environment, so its helpers are found
// after the client is gone too, whoever their parent is then.

#include "ConversionFixtures.h"
#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"
#include "MarkedProcesses.h"
#include "TessaryProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <csignal>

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
    const MarkedProcesses tree;
    QProcessEnvironment extra;
    extra.insert(QString::fromLatin1(tree.Name()), QString::fromLatin1(tree.Value()));
    client.UseProgram(client.Folder() + "Tessary", extra);

    QElapsedTimer sinceSignal;
    QMap<qint64, MarkedProcesses::Process> atTheEnd;
    const auto end = [&]
    {
        atTheEnd = tree.Find(client.Pid());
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
        if (!helper.isEmpty() && MarkedProcesses::Has(tree.Find(client.Pid()), helper, busyTicks))
            end();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QVERIFY2(sinceSignal.isValid(), "the work never came");
    qInfo("running at the signal: %s", qPrintable(MarkedProcesses::Describe(atTheEnd)));
    if (!helper.isEmpty())
        QVERIFY2(MarkedProcesses::Has(atTheEnd, helper),
                 qPrintable(MarkedProcesses::Describe(atTheEnd)));

    QVERIFY(client.WaitForEnd(30000));
    const qint64 clientEndedMs = sinceSignal.elapsed();
    QElapsedTimer lingered;
    lingered.start();
    // A generous bound: a loaded machine may take its time to tear a
    // namespace down; what is measured is logged.
    const QMap<qint64, MarkedProcesses::Process> left = tree.WaitForNone(10000);
    qInfo("the client ended %lld ms after the signal, its helpers %lld ms later", clientEndedMs,
          lingered.elapsed());
    commandLine.kill();
    commandLine.waitForFinished(10000);
    for (const qint64 pid : left.keys())
        ::kill(pid_t(pid), SIGKILL);
    QVERIFY2(left.isEmpty(), qPrintable("still running: " + MarkedProcesses::Describe(left)));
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
