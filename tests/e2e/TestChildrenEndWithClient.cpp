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
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>

namespace
{
// A PDF whose every page costs Ghostscript seconds: the pages share one
// drawing of a million curves. Long work, in a small file.
bool MakeSlowPdf(const QString& path, int pages)
{
    QRandomGenerator random(1);
    QByteArray drawing = "0.3 w\n";
    for (int i = 0; i < 1000000; ++i)
    {
        const int x = int(random.bounded(595)), y = int(random.bounded(842));
        drawing += QByteArray::number(x) + ' ' + QByteArray::number(y) + " m " +
                   QByteArray::number(x + 30) + ' ' + QByteArray::number(y + 5) + ' ' +
                   QByteArray::number(x - 20) + ' ' + QByteArray::number(y + 40) + ' ' +
                   QByteArray::number(x + 10) + ' ' + QByteArray::number(y + 10) + " c S\n";
    }
    // A zlib stream, as /FlateDecode reads it: qCompress's without its
    // length in front.
    const QByteArray packed = qCompress(drawing).mid(4);
    QByteArray kids;
    for (int page = 0; page < pages; ++page)
        kids += QByteArray::number(page + 4) + " 0 R ";
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                 "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                     QByteArray::number(pages) + " >>",
                                 "<< /Length " + QByteArray::number(packed.size()) +
                                     " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream"};
    for (int page = 0; page < pages; ++page)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R >>";
    return ConversionFixtures::WritePdfObjects(path, objects);
}

// A page of small dense print that takes the page reader a minute.
bool MakeDensePage(const QString& path)
{
    const QList<QByteArray> words = {"fax",      "number", "send",          "receive",
                                     "page",     "report", "client",        "server",
                                     "transmit", "letter", "0755-26789012", "Marovia"};
    QRandomGenerator random(2);
    QByteArray page = "%!PS\n/Helvetica findfont 5 scalefont setfont\n";
    for (int y = 830; y > 10; y -= 5)
    {
        QByteArray line;
        for (int word = 0; word < 40; ++word)
            line += words.at(int(random.bounded(words.size()))) + ' ';
        page += "10 " + QByteArray::number(y) + " moveto (" + line + ") show\n";
    }
    return ConversionFixtures::MakeText(path, page + "showpage\n");
}

// A text of about a thousand pages, which LibreOffice takes long to lay out.
bool MakeLongText(const QString& path)
{
    QByteArray text;
    for (int line = 1; line <= 50000; ++line)
        text += "第" + QByteArray::number(line) + "行 Fax test line, long enough to fill it.\n";
    return ConversionFixtures::MakeText(path, text);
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
    // Work that lasts: helpers left behind would be seen running long after.
    QVERIFY(MakeSlowPdf(m_files.filePath("slow.pdf"), 12));
    QVERIFY(MakeLongText(m_files.filePath("long.txt")));
    QVERIFY(MakeDensePage(m_files.filePath("dense.ps")));
    QVERIFY(ConversionFixtures::MakeText(m_files.filePath("note.txt"), "A short note.\n"));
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
        // Idle after an office document, its LibreOffice kept for the next.
        {QStringLiteral("idle, LibreOffice kept"), QStringLiteral("soffice.bin")},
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
    const bool idle = work.startsWith("idle");
    if ((office || idle) && QStandardPaths::findExecutable("soffice").isEmpty())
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
    const QString document = idle                          ? m_files.filePath("note.txt")
                             : office                      ? m_files.filePath("long.txt")
                             : work == "converting a PDF"  ? m_files.filePath("slow.pdf")
                             : work == "reading page text" ? m_files.filePath("dense.ps")
                                                           : m_files.filePath("offer.pdf");
    if (work != "syncing")
    {
        QVERIFY(client.Ok({"visible", "tree_GroupBox"}));
        commandLine.start(client.Folder() + "Tessary",
                          {"--send", "--to", "075588000001", document});
    }
    // Until the helper is at its work (or the server has ended the client).
    // Busy for a second of processor time: at the work itself, past its start.
    const qint64 busyTicks = 100;
    QElapsedTimer waited;
    waited.start();
    while (!sinceSignal.isValid() && waited.elapsed() < 300000)
    {
        // Idle: the document is stored, LibreOffice waits for the next.
        const bool ready = idle ? commandLine.state() == QProcess::NotRunning &&
                                      MarkedProcesses::Has(tree.Find(client.Pid()), helper)
                                : MarkedProcesses::Has(tree.Find(client.Pid()), helper, busyTicks);
        if (!helper.isEmpty() && ready)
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
