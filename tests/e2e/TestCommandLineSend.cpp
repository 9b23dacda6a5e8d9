// Tessary --send end to end: the command line hands faxes to the real
// client (offscreen) logged in to the fake fax server's demo account, or
// starts one with the saved account; a table of commands and the exit code,
// lines and effects each must have.

#include "ConversionFixtures.h"
#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"
#include "ProcessList.h"
#include "TessaryProcess.h"
#include "TiffFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>
#include <sys/stat.h>

namespace
{
constexpr int kManyNumbers = 40;
// The most pages the service sends (the upload's kMaxPages).
constexpr int kPageLimit = 15;
// Uploaded faxes end quickly; the client asks for states every 5 s.
constexpr int kSendStepMs = 20;

QStringList Numbers(int count, const QString& last = QString())
{
    QStringList numbers;
    // The demo fails numbers ending in 44, 55 and 66 (busy, no answer, not a
    // fax machine): these end in none of them.
    for (int i = 0; i < count; ++i)
        numbers << QStringLiteral("0755%1").arg(88000000 + i * 10 + 1);
    if (!last.isEmpty())
        numbers.last() = last;
    return numbers;
}

QStringList ToOptions(const QStringList& numbers)
{
    QStringList options;
    for (const QString& number : numbers)
        options << "--to" << number;
    return options;
}

struct CliOutcome
{
    int code = -1;
    QStringList lines;
    QString err;
};
} // namespace

class TestCommandLineSend : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void withoutClientOrSavedAccount();
    void sends_data();
    void sends();
    void composeWindowCountSeesTheUsersWindow();
    void fetchesThroughTheClient();
    void killedRightAfterTheAnswerLosesNothing();
    void restartSendsWhatWasAcknowledged();
    void killedBeforeTheServersAnswer_data();
    void killedBeforeTheServersAnswer();
    void restartedServerGivesAnIdAgain();
    void startsTheClientWithTheSavedAccount();
    void ghostscriptReadyForTheCommandLine_data();
    void ghostscriptReadyForTheCommandLine();

private:
    // Runs the command line beside the client, keeping this process's fake
    // server answering meanwhile.
    CliOutcome Run(const QStringList& arguments, int timeoutMs = 120000,
                   const QProcessEnvironment& extra = {});
    QString File(const QString& name) const { return m_files.filePath(name); }
    void SendWhatTheOutboxKeeps();

    FakeFaxServer m_server;
    FakeFaxDemo m_demo{m_server};
    TessaryProcess m_client;
    QTemporaryDir m_files;
};

void TestCommandLineSend::initTestCase()
{
    m_demo.SetMaxFaxNumbers(kManyNumbers);
    m_demo.SetSendStepMs(kSendStepMs);
    QVERIFY(m_server.Listen());
    m_client.PointAt(m_server.Port());
    QVERIFY(ConversionFixtures::MakePdf(File("offer.pdf"), 2));
    QVERIFY(ConversionFixtures::MakePhoto(File("site.png"), 900, 600));
    QVERIFY(ConversionFixtures::MakeCorruptPdf(File("damaged.pdf")));
    // Random bytes under an office file's name: no document at all.
    QByteArray garbage(4096, '\0');
    QRandomGenerator(65).fillRange(reinterpret_cast<quint32*>(garbage.data()), garbage.size() / 4);
    QVERIFY(ConversionFixtures::MakeText(File("garbage.docx"), garbage));
    QVERIFY(ConversionFixtures::MakePdf(File("long.pdf"), kPageLimit + 1));
    // Pages larger than a fax page: a scan every viewer shows scaled down,
    // and one larger than any of them reads.
    TiffFixture::Page scan{4958, 7017, 600, 600};
    scan.compression = 4;
    QVERIFY(TiffFixture::Write(File("scan.tif"), {scan}));
    TiffFixture::Page huge{25000, 25000, 600, 600};
    huge.compression = 4;
    QVERIFY(TiffFixture::Write(File("huge.tif"), {huge}));
}

void TestCommandLineSend::cleanupTestCase()
{
    // A client the command line started is no child of this test.
    ProcessList::TerminateByName(m_client.Folder(), "Tessary");
}

CliOutcome TestCommandLineSend::Run(const QStringList& arguments, int timeoutMs,
                                    const QProcessEnvironment& extra)
{
    QProcess cli;
    cli.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert(extra);
    cli.setProcessEnvironment(env);
    cli.start(m_client.Folder() + "Tessary", arguments);
    CliOutcome outcome;
    if (!cli.waitForStarted(10000))
        return outcome;
    QDeadlineTimer deadline(timeoutMs);
    while (cli.state() != QProcess::NotRunning && !deadline.hasExpired())
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        cli.waitForFinished(5);
    }
    if (cli.state() != QProcess::NotRunning)
    {
        cli.kill();
        cli.waitForFinished(5000);
        return outcome;
    }
    outcome.code = cli.exitCode();
    outcome.lines = QString::fromUtf8(cli.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    outcome.err = QString::fromUtf8(cli.readAllStandardError());
    return outcome;
}

void TestCommandLineSend::withoutClientOrSavedAccount()
{
    const CliOutcome outcome =
        Run(QStringList{"--send", "--to", "075588000001", File("offer.pdf")});
    QCOMPARE(outcome.code, 3);
    QVERIFY2(outcome.err.contains("no account is saved"), qPrintable(outcome.err));
    QVERIFY(ProcessList::FindByName(m_client.Folder(), "Tessary").empty());

    // From now on a client runs, logged in, its account saved.
    QVERIFY(m_client.Start());
    QVERIFY(m_client.Ok({"click", "CdlgLogin/check_SavePassWord"}));
    QVERIFY(m_client.LogIn(FakeFaxDemo::kAccount, FakeFaxDemo::kPassword));
    QVERIFY(m_client.Ok({"visible", "tree_GroupBox"}));
}

void TestCommandLineSend::sends_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("lines");      // lines on standard output
    QTest::addColumn<QString>("output"); // in standard output or error
    QTest::addColumn<int>("uploads");    // faxes the server got from it
    const QString pdf = File("offer.pdf");
    const QString png = File("site.png");
    QTest::newRow("two files to 40 numbers, waiting")
        << QStringList{"--send", "--subject", "Offer", "--wait", pdf, png} +
               ToOptions(Numbers(kManyNumbers))
        << 0 << kManyNumbers << "\tsent\t" << 2; // rows of at most 32 numbers
    QTest::newRow("a busy number, waiting")
        << QStringList{"--send", "--wait", pdf} + ToOptions(Numbers(2, "075588776644")) << 1 << 2
        << "075588776644\tfailed\t" << 1;
    // Answered once the fax is stored in the outbox, its documents converted.
    QTest::newRow("not waiting") << QStringList{"--send", pdf} + ToOptions(Numbers(1)) << 0 << 1
                                 << "stored in the outbox" << 1;
    // What the documents' checks refuse is refused, waiting or not.
    for (const bool wait : {true, false})
    {
        const QStringList waiting = wait ? QStringList{"--wait"} : QStringList();
        // The code and the reason on one line.
        QTest::addRow("damaged attachment%s", wait ? ", waiting" : "")
            << QStringList{"--send", File("damaged.pdf")} + waiting + ToOptions(Numbers(1)) << 4
            << 0 << "转换失败[9],原因如下: 文件“damaged.pdf”" << 0;
        QTest::addRow("over the page limit%s", wait ? ", waiting" : "")
            << QStringList{"--send", File("long.pdf")} + waiting + ToOptions(Numbers(1)) << 4 << 0
            << QStringLiteral("超过了%1页").arg(kPageLimit) << 0;
    }
    QTest::newRow("random bytes named .docx")
        << QStringList{"--send", File("garbage.docx")} + ToOptions(Numbers(1)) << 4 << 0
        << QStringLiteral("文件“garbage.docx”的内容不能识别,它不是“.docx”文件或已损坏") << 0;
    // A page is sent where the viewers show it, and refused where they do not.
    QTest::newRow("a page scanned at 600 dpi")
        << QStringList{"--send", File("scan.tif")} + ToOptions(Numbers(1)) << 0 << 1
        << "stored in the outbox" << 1;
    QTest::newRow("a page larger than any viewer shows")
        << QStringList{"--send", File("huge.tif")} + ToOptions(Numbers(1)) << 4 << 0
        << QStringLiteral("第 1 页声称有 25000 x 25000 点,超出了能读取的页面大小") << 0;
    QTest::newRow("missing file") << QStringList{"--send", File("none.pdf")} + ToOptions(Numbers(1))
                                  << 4 << 0 << "none.pdf: " << 0;
    QTest::newRow("no number") << QStringList{"--send", pdf} << 2 << 0 << "needs --to" << 0;
    QTest::newRow("bad number") << QStringList{"--send", pdf, "--to", "12"} << 2 << 0
                                << "传真号码格式错误: 12 (not a fax number" << 0;
    // Letters are not dropped to leave a number that would be sent to.
    QTest::newRow("letters in a number")
        << QStringList{"--send", pdf, "--to", "02161230002", "--to", "abc075512345678"} << 2 << 0
        << "传真号码格式错误: abc075512345678 (not a fax number: 10 to 16 digits)" << 0;
    // The client has no modem set: nothing is stored, nothing goes to the service.
    QTest::newRow("through the modem, none set")
        << QStringList{"--send", "--modem", "--wait", pdf} + ToOptions(Numbers(1)) << 2 << 0
        << "No modem is set" << 0;
    QTest::newRow("more numbers than allowed")
        << QStringList{"--send", pdf} + ToOptions(Numbers(kManyNumbers + 1)) << 2 << 0
        << "最多40个号码" << 0;
}

void TestCommandLineSend::sends()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(int, lines);
    QFETCH(QString, output);
    QFETCH(int, uploads);
    const int uploadedBefore = m_demo.UploadedIds().size();
    const CliOutcome outcome = Run(arguments);
    const QString all = outcome.lines.join('\n') + '\n' + outcome.err;
    QVERIFY2(outcome.code == code, qPrintable(QString("exit %1: %2").arg(outcome.code).arg(all)));
    QCOMPARE(outcome.lines.size(), lines);
    QVERIFY2(all.contains(output), qPrintable(all));
    if (code == 0 && lines > 1)
        for (const QString& line : outcome.lines)
            QVERIFY2(line.contains("\tsent\t"), qPrintable(line));
    QTRY_COMPARE(m_demo.UploadedIds().size() - uploadedBefore, uploads);
    // Nothing refused waits in the outbox either.
    if (code != 0 && code != 1)
        QCOMPARE(Run({"--list", "outbox"}).lines, QStringList());
    QVERIFY(m_client.IsRunning());
    // The command line composes without a window, hidden or shown.
    QString made;
    QVERIFY(m_client.Ok({"made", "CdlgCreateFax"}, &made));
    QCOMPARE(made, QStringLiteral("0"));
}

// The count of compose windows above sees the window 写新传真 opens.
void TestCommandLineSend::composeWindowCountSeesTheUsersWindow()
{
    QVERIFY(m_client.Ok({"click", "CtlTbarCreateFax"}));
    QVERIFY(m_client.Ok({"visible", "CdlgCreateFax"}));
    QString made;
    QVERIFY(m_client.Ok({"made", "CdlgCreateFax"}, &made));
    QCOMPARE(made, QStringLiteral("1"));
    QVERIFY(m_client.Ok({"call", "CdlgCreateFax", "close"}));
}

// --list reads the store the client fills; a received fax whose image is
// still on the server is downloaded by the running client for --fetch.
void TestCommandLineSend::fetchesThroughTheClient()
{
    const CliOutcome listed = Run({"--list", "inbox"});
    QCOMPARE(listed.code, 0);
    QVERIFY(!listed.lines.isEmpty());
    const QString id = listed.lines.first().section('\t', 0, 0);
    const QString image = m_client.Folder() + "users/demo/ModemFile/" +
                          QString("%1.tif").arg(id.toUInt(), 10, 10, QChar('0'));
    QVERIFY2(!QFile::exists(image), "the image should still be on the server");
    const CliOutcome fetched = Run({"--fetch", id, "--out", File("fetched.tif")});
    QVERIFY2(fetched.code == 0, qPrintable(fetched.err));
    QFile file(File("fetched.tif"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(4);
    QVERIFY(head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4));
}

// The answer of --send means the fax is kept: the client killed the moment
// the command line returns still has it in its outbox, or the server has it.
void TestCommandLineSend::killedRightAfterTheAnswerLosesNothing()
{
    const int uploadedBefore = m_demo.UploadedIds().size();
    const QString number = Numbers(1).first();
    const CliOutcome outcome =
        Run(QStringList{"--send", "--subject", "kept", File("offer.pdf"), "--to", number});
    m_client.Kill();
    QVERIFY2(outcome.code == 0, qPrintable(outcome.err));
    const CliOutcome outbox = Run({"--list", "outbox"});
    QCOMPARE(outbox.code, 0);
    const bool inOutbox = outbox.lines.size() == 1 && outbox.lines.first().contains(number);
    const bool uploaded = m_demo.UploadedIds().size() == uploadedBefore + 1;
    QVERIFY2(inOutbox || uploaded, qPrintable(outbox.lines.join('\n')));
    SendWhatTheOutboxKeeps();
}

// The server never answers the upload the killed client began: the fax
// waits in the outbox, and the next run sends it by itself, once.
void TestCommandLineSend::restartSendsWhatWasAcknowledged()
{
    const int uploadedBefore = m_demo.UploadedIds().size();
    m_server.IgnoreNext(LINE_MSG_Fax_Up_Info::kProInd, LINE_MSG_Fax_Up_Info::kMsgType, 1000);
    const QString number = Numbers(1, "075588123451").last();
    const CliOutcome outcome = Run(QStringList{"--send", File("offer.pdf"), "--to", number});
    QVERIFY2(outcome.code == 0, qPrintable(outcome.err));
    m_client.Kill();
    m_server.IgnoreNext(LINE_MSG_Fax_Up_Info::kProInd, LINE_MSG_Fax_Up_Info::kMsgType, 0);
    QCOMPARE(m_demo.UploadedIds().size(), uploadedBefore);
    const CliOutcome outbox = Run({"--list", "outbox"});
    QVERIFY2(outbox.lines.size() == 1 && outbox.lines.first().contains(number),
             qPrintable(outbox.lines.join('\n')));

    SendWhatTheOutboxKeeps();
    QCOMPARE(m_demo.UploadedIds().size(), uploadedBefore + 1);
    QCOMPARE(m_demo.NumbersOf(m_demo.UploadedIds().last()), QList<QByteArray>{number.toLatin1()});
}

// kill -9 after the last piece, before the server's answer: the fax waits
// in the outbox; the next run looks for it in the server's sent box first
// and sends it only when the server did not keep it.
void TestCommandLineSend::killedBeforeTheServersAnswer_data()
{
    QTest::addColumn<bool>("kept");
    QTest::newRow("kept by the server") << true;
    QTest::newRow("lost by the server") << false;
}

void TestCommandLineSend::killedBeforeTheServersAnswer()
{
    QFETCH(bool, kept);
    const int uploadedBefore = m_demo.UploadedIds().size();
    bool lastPieceCame = false;
    if (kept)
        m_demo.HoldUploadAnswers(true);
    else
        m_server.Intercept(LINE_PRO_FAX, LINE_MSG_Fax_Up_Cont::kMsgType, -1,
                           [&lastPieceCame](const FakeFaxRequest& request)
                           {
                               LINE_MSG_Fax_Up_Cont piece;
                               lastPieceCame = lastPieceCame || (request.Unpack(piece) &&
                                                                 piece.fax_content.last_piece);
                               return true; // nothing of it is kept
                           });
    const QString number = Numbers(1, kept ? "075588123461" : "075588123471").last();
    const CliOutcome outcome =
        Run(QStringList{"--send", "--subject", "held", File("offer.pdf"), "--to", number});
    QVERIFY2(outcome.code == 0, qPrintable(outcome.err));
    QTRY_VERIFY_WITH_TIMEOUT(
        kept ? m_demo.UploadedIds().size() == uploadedBefore + 1 : lastPieceCame, 30000);
    m_client.Kill();
    m_demo.HoldUploadAnswers(false);
    m_server.Intercept(LINE_PRO_FAX, LINE_MSG_Fax_Up_Cont::kMsgType, 0, nullptr);
    QVERIFY(Run({"--list", "outbox"}).lines.join('\n').contains(number));

    SendWhatTheOutboxKeeps();
    QCOMPARE(m_demo.UploadedIds().size(), uploadedBefore + 1);
    const quint32 sentId = m_demo.UploadedIds().last();
    QCOMPARE(m_demo.NumbersOf(sentId), QList<QByteArray>{number.toLatin1()});
    QTRY_VERIFY_WITH_TIMEOUT(Run({"--list", "sent"})
                                 .lines.join('\n')
                                 .contains(QString::number(100000000 + sentId) + '\t' + number),
                             30000);
}

// A server that hands out an id again (the demo started anew, counting from
// 1001): the fax sent to it is sent once, takes the id, and the fax stored
// under that id before is kept beside it under an id of its own.
void TestCommandLineSend::restartedServerGivesAnIdAgain()
{
    FakeFaxServer again;
    FakeFaxDemo anew(again);
    anew.SetMaxFaxNumbers(kManyNumbers);
    QVERIFY(again.Listen());
    m_client.Kill();
    m_client.PointAt(again.Port());
    // The tests after this one use the first server, also when this fails.
    const auto back = qScopeGuard(
        [this]
        {
            m_client.Kill();
            m_client.PointAt(m_server.Port());
        });
    QVERIFY(m_client.Start());
    QVERIFY(m_client.LogInSaved(FakeFaxDemo::kAccount));
    const QString reusedId = QStringLiteral("100001006\t");
    const QStringList before = Run({"--list", "sent"}).lines;
    const auto earlier =
        std::find_if(before.begin(), before.end(),
                     [&](const QString& line) { return line.startsWith(reusedId); });
    QVERIFY2(earlier != before.end(), "the first fax this run sent should be stored as 1006");
    const QString earlierNumbers = earlier->section('\t', 1, 1);

    const QString number = Numbers(1, "075588123481").last();
    const CliOutcome outcome =
        Run(QStringList{"--send", "--subject", "anew", File("offer.pdf"), "--to", number});
    QVERIFY2(outcome.code == 0, qPrintable(outcome.err));
    QTRY_VERIFY_WITH_TIMEOUT(Run({"--list", "outbox"}).lines.isEmpty(), 30000);
    QCOMPARE(anew.UploadedIds(), QList<quint32>{1006});
    const QString after = Run({"--list", "sent"}).lines.join('\n');
    QVERIFY2(after.contains(reusedId + number), qPrintable(after));
    QVERIFY2(after.contains(QStringLiteral("199950000\t") + earlierNumbers), qPrintable(after));
    QVERIFY2(m_client.Messages().contains(QStringLiteral("两份传真都已保留")),
             qPrintable(m_client.Messages()));

    // The next login sends nothing again: its uploads would come before
    // the box lists it asks for.
    m_client.Kill();
    again.ClearRequests();
    QVERIFY(m_client.Start());
    QVERIFY(m_client.LogInSaved(FakeFaxDemo::kAccount));
    QTRY_VERIFY_WITH_TIMEOUT(
        again.RequestCount(LINE_PRO_FAX, LINE_MSG_Fax_Server_Seq::kMsgType) > 0, 30000);
    QCOMPARE(again.RequestCount(LINE_PRO_FAX, LINE_MSG_Fax_Up_Info::kMsgType), 0);
    QCOMPARE(anew.UploadedIds().size(), 1);
}

// A new run of the client, logged in with the saved account, empties the outbox of
// what earlier runs were asked to send.
void TestCommandLineSend::SendWhatTheOutboxKeeps()
{
    m_client.Kill();
    QVERIFY(m_client.Start());
    QVERIFY(m_client.LogInSaved(FakeFaxDemo::kAccount));
    QTRY_VERIFY_WITH_TIMEOUT(Run({"--list", "outbox"}).lines.isEmpty(), 30000);
}

// The client the command line starts converts slowly: its Ghostscript
// takes longer to start than a status request waits for an answer. The
// client stays responsive meanwhile, and --wait follows the fax through
// its stages to its end.
void TestCommandLineSend::startsTheClientWithTheSavedAccount()
{
    m_client.Kill();
    // The client it would start needs a display: none answering, it says so
    // at once instead of waiting for a client that can never come up.
    QProcessEnvironment noDisplay;
    noDisplay.insert("QT_QPA_PLATFORM", "xcb");
    noDisplay.insert("DISPLAY", ":32761");
    noDisplay.insert("WAYLAND_DISPLAY", "");
    QElapsedTimer asked;
    asked.start();
    const CliOutcome refused =
        Run(QStringList{"--send", "--wait", File("offer.pdf")} + ToOptions(Numbers(1)), 60000,
            noDisplay);
    QCOMPARE(refused.code, 5);
    QVERIFY2(refused.err.contains("Tessary needs a desktop"), qPrintable(refused.err));
    QVERIFY2(asked.elapsed() < 30000, qPrintable(QString::number(asked.elapsed())));
    QVERIFY(ProcessList::FindByName(m_client.Folder(), "Tessary").empty());
    // Nor where the client's socket would lie in a folder others may write:
    // no client could listen there.
    QTemporaryDir open;
    QVERIFY(::chmod(QFile::encodeName(open.path()).constData(), 0777) == 0);
    QVERIFY(QDir().mkdir(open.filePath("runtime")));
    QVERIFY(::chmod(QFile::encodeName(open.filePath("runtime")).constData(), 0700) == 0);
    QProcessEnvironment openRuntime;
    openRuntime.insert("XDG_RUNTIME_DIR", open.filePath("runtime"));
    asked.restart();
    const CliOutcome unsafe =
        Run(QStringList{"--send", "--wait", File("offer.pdf")} + ToOptions(Numbers(1)), 60000,
            openRuntime);
    QCOMPARE(unsafe.code, 5);
    QVERIFY2(unsafe.err.contains(open.path() + " is open to other users"), qPrintable(unsafe.err));
    QVERIFY2(asked.elapsed() < 30000, qPrintable(QString::number(asked.elapsed())));
    QVERIFY(ProcessList::FindByName(m_client.Folder(), "Tessary").empty());

    QTemporaryDir tools;
    const QString slowGs = tools.filePath("gs");
    QFile script(slowGs);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nsleep 7\nexec /usr/bin/gs \"$@\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner));
    QProcessEnvironment slow;
    slow.insert("PATH", tools.path() + ':' + qEnvironmentVariable("PATH"));
    const int uploadedBefore = m_demo.UploadedIds().size();
    const CliOutcome outcome = Run(
        QStringList{"--send", "--wait", File("offer.pdf")} + ToOptions(Numbers(1)), 180000, slow);
    QVERIFY2(outcome.code == 0, qPrintable(outcome.err));
    QVERIFY2(outcome.lines.size() == 1, qPrintable(outcome.lines.join('\n')));
    QVERIFY2(outcome.lines.first().contains("\tsent\t"), qPrintable(outcome.lines.first()));
    QVERIFY2(outcome.err.contains("\tconverting\n") && outcome.err.contains("\tqueued\n"),
             qPrintable(outcome.err));
    QCOMPARE(m_demo.UploadedIds().size(), uploadedBefore + 1);
    QCOMPARE(ProcessList::FindByName(m_client.Folder(), "Tessary").size(), size_t(1));
}

// A client started for the command line starts its Ghostscript while it
// logs in: what it is handed converts without waiting for one. A user's
// start has none until something is converted.
void TestCommandLineSend::ghostscriptReadyForTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("ghostscript");
    QTest::newRow("for the command line") << QStringList{"-startup", "-for-command-line"} << true;
    QTest::newRow("a user's start") << QStringList{"-startup"} << false;
}

void TestCommandLineSend::ghostscriptReadyForTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, ghostscript);
    // The client an earlier command started holds the folder's instance lock.
    ProcessList::TerminateByName(m_client.Folder(), "Tessary");
    m_client.Kill();
    QVERIFY(m_client.Start(arguments));
    if (ghostscript)
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_client.ChildPid("gs") != 0, 60000);
    }
    else
    {
        // Warm-ups come before the login dialog.
        QVERIFY(m_client.Ok({"visible", "CdlgLogin"}));
        QCOMPARE(m_client.ChildPid("gs"), 0);
    }
    m_client.Kill();
}

QTEST_GUILESS_MAIN(TestCommandLineSend)
#include "TestCommandLineSend.moc"
