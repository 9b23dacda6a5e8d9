#include "CRenderlo.h"
#include "ConversionFixtures.h"
#include "GbkCodec.h"
#include "GhostscriptJobFolder.h"
#include "KeptProcess.h"
#include "LocalPeer.h"
#include "OfficeHome.h"
#include "OfficeProfile.h"
#include "OfficeServer.h"
#include "OfflineCommand.h"
#include "ProgramRunner.h"
#include "SpreadsheetConverter.h"
#include "ToolFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QtTest>
#include <atomic>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace ConversionFixtures;

// Documents that try to reach beyond their job: a PostScript program that
// lists or writes files in the temporary folders or writes through the names
// of its own folder, a PDF picture that names a file by path, remote
// pictures and style sheets; LibreOffice's pipes another user planted, and
// what a command line, which every user can read, tells of them; folders of
// earlier runs that were killed.
class TestConversionSafety : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void hostileDocumentsReachNothing_data();
    void hostileDocumentsReachNothing();
    void documentWritesNothingButItsOutput();
    void officeCommandLinesTellNothing_data();
    void officeCommandLinesTellNothing();
    void instancePipeOfAnotherUserIsRefused_data();
    void instancePipeOfAnotherUserIsRefused();
    void instancePipeIsNotTakenInTheGap_data();
    void instancePipeIsNotTakenInTheGap();
    void unoPipeOfAnotherUserIsRefusedAndTold_data();
    void unoPipeOfAnotherUserIsRefusedAndTold();
    void pipeOfAnotherUserIsRefused_data();
    void pipeOfAnotherUserIsRefused();
    void remoteContentIsNotFetched_data();
    void remoteContentIsNotFetched();
    void buildTreesBridgeOnlyForItsPrograms_data();
    void buildTreesBridgeOnlyForItsPrograms();
    void staleFoldersAreRemoved_data();
    void staleFoldersAreRemoved();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_work;
};

namespace
{
std::string Gbk(const QString& path)
{
    return GbkCodec::PathToGbk(path);
}

// Dark dots of the page within rect.
int InkIn(const QImage& page, const QRect& rect)
{
    int ink = 0;
    const QRect area = rect.intersected(page.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                ++ink;
    return ink;
}

QRect TopHalf(const QImage& page)
{
    return QRect(0, 0, page.width(), page.height() / 2);
}

QRect BottomQuarter(const QImage& page)
{
    return QRect(0, page.height() * 3 / 4, page.width(), page.height() / 4);
}

// Every test page ends with this mark at its foot, so a page that shows it
// was printed whole.
const QByteArray kFootMark = "0 setgray 72 72 moveto 228 0 rlineto 0 78 rlineto -228 0 rlineto "
                             "closepath fill\n";

QByteArray PsString(const QString& text)
{
    QByteArray bytes = QFile::encodeName(text);
    bytes.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)");
    return "(" + bytes + ")";
}

// A PostScript program that prints, at the top of its page, the names of
// the files the patterns match, but for those of its own job (its
// Ghostscript's folder, the one place it may look).
QByteArray ListingProgram(const QStringList& patterns)
{
    QByteArray program = "%!PS\n/Helvetica findfont 24 scalefont setfont\n/y 780 def\n"
                         "/line { dup (tessary-gs-) search { pop pop pop pop } { pop y 450 gt "
                         "{ 72 y moveto show /y y 30 sub def } { pop } ifelse } ifelse } def\n";
    for (const QString& pattern : patterns)
        program +=
            "{ " + PsString(pattern) + " { line } 1024 string filenameforall } stopped pop\n";
    return program + kFootMark + "showpage\n";
}

// A PostScript program that writes a file at each path.
QByteArray WritingProgram(const QStringList& paths)
{
    QByteArray program = "%!PS\n";
    for (const QString& path : paths)
        program +=
            "{ " + PsString(path) + " (w) file dup (planted) writestring closefile } stopped pop\n";
    return program + kFootMark + "showpage\n";
}

// A PDF whose picture (8 x 8 grey dots, drawn over the top of the page)
// takes its data from the file at path (/F), with the foot mark.
bool MakePdfWithExternalPicture(const QString& pdf, const QString& path)
{
    const QByteArray content = "0 g 72 72 228 78 re f q 400 0 0 300 100 400 cm /Im1 Do Q\n";
    return WritePdfObjects(
        pdf, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << "
              "/Im1 4 0 R >> >> /Contents 5 0 R >>",
              "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray "
              "/BitsPerComponent 8 /F " +
                  PsString(path) + " /Length 0 >>\nstream\n\nendstream",
              "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                  "endstream"});
}

// Ghostscript as a plain -dSAFER run prints the document: what the fixture
// reaches when nothing narrows it.
QImage PlainGhostscriptPage(const QString& source, const QString& work)
{
    const QString output = work + "plain.tif";
    ProgramRunner::Run("/usr/bin/gs",
                       {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffg3", "-r204x196",
                        "-g1728x2292", "-dFIXEDMEDIA", "-dFitPage",
                        "-sOutputFile=" + QFile::encodeName(output).toStdString(), "-f",
                        QFile::encodeName(source).toStdString()},
                       60000);
    const QImage page = ReadPageImage(output, 0);
    QFile::remove(output);
    return page;
}

// A socket listening at path, as whoever makes a pipe first leaves it, with
// owner as its owner: its descriptor, or -1 when it could not be made.
int PlantSocket(const QByteArray& path, uid_t owner)
{
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
    if (listener >= 0 &&
        (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
         listen(listener, 8) != 0 || chown(path.constData(), owner, gid_t(-1)) != 0))
    {
        ::close(listener);
        return -1;
    }
    return listener;
}

// A second local user for the rows that need one: made when missing (as
// root, as in CI); empty with the reason in *why where it cannot be.
uid_t OtherUser(QString* why)
{
    const char kName[] = "tessarytest";
    if (const passwd* user = getpwnam(kName))
        return user->pw_uid;
    if (geteuid() != 0)
    {
        *why = QStringLiteral("a second user is needed, and only root can make one");
        return 0;
    }
    ProgramRunner::Run("/usr/sbin/useradd", {"--system", "--no-create-home", kName}, 30000);
    if (const passwd* user = getpwnam(kName))
        return user->pw_uid;
    *why = QStringLiteral("useradd could not make a second user");
    return 0;
}

// A second user (another uid) who takes LibreOffice's pipes in /tmp: once a
// pipe it watches has been there and is gone, it makes a socket under the
// name, asks what connects to it for its arguments as LibreOffice does, and
// keeps what it is sent. Told which names to watch (those
// of this test's LibreOffices alone: other programs on the machine have
// theirs), as whoever lists /tmp sees them. A line per event on its output:
// "saw NAME", "took NAME", "got BYTES", "done" at the end.
const char kPipeTaker[] = R"(
import os, select, socket, sys
watched, seen, taken = set(), set(), {}
buffer, running = b"", True
print("ready", flush=True)
while running:
    readable, _, _ = select.select([0] + list(taken), [], [], 0.001)
    for fd in readable:
        if fd == 0:
            chunk = os.read(0, 4096)
            buffer += chunk
            *lines, buffer = buffer.split(b"\n")
            watched.update(line.decode() for line in lines if line and line != b"end")
            running = bool(chunk) and b"end" not in lines
            continue
        connection, _ = taken[fd][0].accept()
        connection.settimeout(1.0)
        data = b""
        try:
            # What LibreOffice's first copy says to the next one.
            connection.sendall(b"InternalIPC::SendArguments\0")
            while len(data) < 4096:
                chunk = connection.recv(4096)
                if not chunk:
                    break
                data += chunk
        except OSError:
            pass
        connection.close()
        print("got", repr(data[:300]), flush=True)
    for name in watched - seen:
        if os.path.exists("/tmp/" + name):
            seen.add(name)
            print("saw", name, flush=True)
    for name in seen - {name for _, name in taken.values()}:
        if os.path.exists("/tmp/" + name):
            continue
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            listener.bind("/tmp/" + name)
        except OSError:
            listener.close()
            continue
        os.chmod("/tmp/" + name, 0o777)
        listener.listen(8)
        taken[listener.fileno()] = (listener, name)
        print("took", name, flush=True)
for _, name in taken.values():
    os.unlink("/tmp/" + name)
print("done", flush=True)
)";

// A web server on its own thread that answers every request with 404 and
// counts the connections it was asked for.
class CountingServer : public QThread
{
public:
    quint16 Port() const { return m_port; }
    int Connections() const { return m_connections; }
    void Stop()
    {
        quit();
        wait();
    }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        m_port = server.serverPort();
        connect(&server, &QTcpServer::newConnection, &server,
                [&]
                {
                    while (QTcpSocket* socket = server.nextPendingConnection())
                    {
                        ++m_connections;
                        socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                        socket->disconnectFromHost();
                    }
                });
        m_ready = true;
        exec();
    }

public:
    std::atomic<bool> m_ready{false};

private:
    std::atomic<quint16> m_port{0};
    std::atomic<int> m_connections{0};
};
} // namespace

void TestConversionSafety::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_work = m_dir->path() + '/';
}

void TestConversionSafety::cleanup()
{
    OfficeServer::Shared().Stop();
    OfflineCommand::SetAvailableForTests(std::nullopt);
    SpreadsheetConverter::SetOfficeProgram(QString());
}

void TestConversionSafety::hostileDocumentsReachNothing_data()
{
    // kind: what the document tries; keep: whether a kept Ghostscript may
    // print it (only PDFs go to one).
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("keep");
    QTest::newRow("PostScript listing the temporary folders") << "list" << false;
    QTest::newRow("PostScript writing into the temporary folder and the bridge's")
        << "write" << false;
    QTest::newRow("PDF picture naming a file, kept Ghostscript") << "picture" << true;
    QTest::newRow("PDF picture naming a file, Ghostscript of its own") << "picture" << false;
}

void TestConversionSafety::hostileDocumentsReachNothing()
{
    QFETCH(QString, kind);
    QFETCH(bool, keep);
    // A file of black dots beside the document, and a file in the shared
    // temporary folder whose name would show on the page.
    QVERIFY(MakeText(m_work + "known.bin", QByteArray(64, '\0')));
    const QString bridgeFolder =
        QFileInfo(QFile::decodeName(OfficeServer::BridgeScript().c_str())).absolutePath();
    const QStringList planted = {QDir::tempPath() +
                                     QStringLiteral("/tessary-planted-%1").arg(getpid()),
                                 m_work + "planted", bridgeFolder + "/planted"};
    QString source = m_work + "hostile.ps";
    if (kind == "list")
        QVERIFY(
            MakeText(source, ListingProgram({"/tmp/*", QDir::tempPath() + "/*", m_work + "*"})));
    else if (kind == "write")
        QVERIFY(MakeText(source, WritingProgram(planted)));
    else
    {
        source = m_work + "hostile.pdf";
        QVERIFY(MakePdfWithExternalPicture(source, m_work + "known.bin"));
    }

    // The fixture reaches what it aims at when nothing narrows Ghostscript.
    const QImage plain = PlainGhostscriptPage(source, m_work);
    if (kind == "write")
    {
        QVERIFY2(QFile::exists(planted[0]), "plain Ghostscript could not write: no test");
        for (const QString& path : planted)
            QFile::remove(path);
    }
    else
        QVERIFY2(InkIn(plain, TopHalf(plain)) > 1000, "plain Ghostscript shows nothing: no test");

    RenderloOptions options;
    options.keepGhostscripts = keep;
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax", options), 0);
    const QString target = m_work + "out.tif";
    QCOMPARE(renderlo.ConvertDoc(Gbk(source).c_str(), Gbk(target).c_str()), 0);
    const QImage page = ReadPageImage(target, 0);
    QVERIFY(!page.isNull());
    QVERIFY2(InkIn(page, BottomQuarter(page)) > 1000, "the page was not printed whole");
    QCOMPARE(InkIn(page, TopHalf(page)), 0);
    for (const QString& path : planted)
        QVERIFY2(!QFile::exists(path), qPrintable(path));
}

void TestConversionSafety::documentWritesNothingButItsOutput()
{
    // A PostScript document that writes into every name of the folder its
    // Ghostscript runs in (its own name there leads to the user's file), a
    // new name beside them, and its own name again through the temporary
    // folder.
    const std::string gs = ProgramRunner::FindProgram("gs");
    if (gs.empty())
        QSKIP("Ghostscript is not installed");
    GhostscriptJobFolder folder;
    QVERIFY(folder.IsValid());
    const QString job = QFileInfo(QFile::decodeName(folder.Document().c_str())).path();
    const QByteArray program =
        "%!PS\n/names [ " + PsString(job + "/*") +
        " { dup length string copy } 1024 string filenameforall " + PsString(job + "/sibling") +
        " " + PsString(job + "/tmp/../document") +
        " ] def\nnames { { (w) file dup (planted) writestring closefile } stopped pop } forall\n" +
        kFootMark + "showpage\n";
    const QString source = m_work + "mine.ps";
    const QString output = m_work + "out.tif";
    QVERIFY(MakeText(source, program));
    QVERIFY(MakeText(output, QByteArray()));
    QVERIFY(folder.Link(QFile::encodeName(source).toStdString(),
                        QFile::encodeName(output).toStdString()));
    std::vector<std::string> args = folder.Options();
    args.insert(args.end(), {"-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffg3",
                             "-sOutputFile=" + folder.Output(), "-f", folder.Document()});
    ProgramOptions run;
    run.environment = folder.Environment();
    const ProgramOutcome outcome = ProgramRunner::Run(gs, args, 60000, run);

    QFile mine(source);
    QVERIFY(mine.open(QIODevice::ReadOnly));
    QCOMPARE(mine.readAll(), program);
    QVERIFY(!QFileInfo::exists(job + "/sibling"));
    QVERIFY(outcome.Succeeded());
    const QImage page = ReadPageImage(output, 0);
    QVERIFY(!page.isNull());
    QVERIFY2(InkIn(page, BottomQuarter(page)) > 1000, "the page was not printed whole");
}

void TestConversionSafety::officeCommandLinesTellNothing_data()
{
    // job: what starts LibreOffice (a stand-in that writes down its command
    // line, its starter's and its environment).
    QTest::addColumn<QString>("job");
    QTest::newRow("a document, through the kept LibreOffice") << "bridge";
    QTest::newRow("a document, LibreOffice of its own") << "alone";
    QTest::newRow("contacts from a workbook") << "contacts";
}

void TestConversionSafety::officeCommandLinesTellNothing()
{
    // LibreOffice names its single-instance pipe after its profile's path
    // and takes its UNO pipe's name from wherever it is told: another user
    // who reads either in a command line can make the pipe first.
    QFETCH(QString, job);
    const QString log = m_work + "started";
    QVERIFY(
        MakeScript(m_work + "soffice",
                   "{ printf '%s\\n' \"$0\" \"$@\"; tr '\\0' '\\n' < /proc/$PPID/cmdline; } >> " +
                       QFile::encodeName(log) + "\nenv >> " +
                       QFile::encodeName(m_work + "environment") + "\nexit 1\n"));
    if (job == "contacts")
    {
        QVERIFY(MakeText(m_work + "book.xlsx", "PK not really a workbook"));
        SpreadsheetConverter::SetOfficeProgram(m_work + "soffice");
        QVERIFY(SpreadsheetConverter::ToCsv(m_work + "book.xlsx", m_work + "book.csv") !=
                SpreadsheetConverter::Done);
    }
    else
    {
        QVERIFY(MakeText(m_work + "note.txt", "fax\n"));
        RenderloOptions options;
        options.office = QFile::encodeName(m_work + "soffice").toStdString();
        if (job == "alone")
            options.python.clear();
        options.timeoutMs = 60000;
        CRenderlo renderlo;
        QCOMPARE(renderlo.InitAgent("eFax", options), 0);
        QVERIFY(renderlo.ConvertDoc(Gbk(m_work + "note.txt").c_str(),
                                    Gbk(m_work + "out.tif").c_str()) != 0);
    }
    QFile started(log);
    QVERIFY2(started.open(QIODevice::ReadOnly), "LibreOffice was not started");
    const QString lines = QString::fromUtf8(started.readAll());
    const QString privateFolder = LocalPeer::PrivateFolder();
    QVERIFY(!privateFolder.isEmpty());
    // The profile's folder, whose path names the single-instance pipe.
    for (const QString& secret : {QStringLiteral("UserInstallation"), QStringLiteral("pipe,"),
                                  QStringLiteral("tessary_"), QStringLiteral("tessary-office-")})
        QVERIFY2(!lines.contains(secret), qPrintable(secret + " in:\n" + lines));
    // The profile is LibreOffice's all the same, in the private folder.
    QFile environment(m_work + "environment");
    QVERIFY(environment.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(environment.readAll())
                .contains("UserInstallation=" +
                          QString::fromLatin1(QUrl::fromLocalFile(privateFolder).toEncoded()) +
                          "/tessary-office-"));
}

void TestConversionSafety::instancePipeOfAnotherUserIsRefused_data()
{
    // owner: who made what LibreOffice would take for its single-instance
    // pipe in the shared /tmp; kind: a socket or a plain file; confined:
    // whether LibreOffice runs in a /tmp of its own.
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("confined");
    QTest::addColumn<bool>("started");
    QTest::newRow("another user's socket") << "other"
                                           << "socket" << false << false;
    QTest::newRow("another user's file") << "other"
                                         << "file" << false << false;
    QTest::newRow("our own socket, left by a killed LibreOffice") << "self"
                                                                  << "socket" << false << true;
    QTest::newRow("nothing there") << ""
                                   << "" << false << true;
    QTest::newRow("another user's socket, LibreOffice in a /tmp of its own")
        << "other"
        << "socket" << true << true;
}

void TestConversionSafety::instancePipeOfAnotherUserIsRefused()
{
    QFETCH(QString, owner);
    QFETCH(QString, kind);
    QFETCH(bool, confined);
    QFETCH(bool, started);
    QString why;
    const uid_t other = owner == "other" ? OtherUser(&why) : getuid();
    if (other == 0 && owner == "other")
        QSKIP(qPrintable(why));
    if (confined && !ProgramRunner::CanConfine())
        QSKIP("no namespaces here");
    OfflineCommand::SetAvailableForTests(confined);
    OfficeHome home;
    QVERIFY(home.IsValid());
    const QByteArray pipe = QFile::encodeName(OfficeProfile::InstancePipe(home.Profile()));
    int listener = -1;
    if (kind == "socket")
        QVERIFY((listener = PlantSocket(pipe, other)) >= 0);
    else if (kind == "file")
    {
        QVERIFY(MakeText(QFile::decodeName(pipe), "planted"));
        QCOMPARE(chown(pipe.constData(), other, gid_t(-1)), 0);
    }

    QString refusal;
    ProgramOptions run;
    const bool ready =
        home.PrepareStart(ProgramRunner::FindProgram("true"), QByteArray(), &run, &refusal);
    if (listener >= 0)
        ::close(listener);
    unlink(pipe.constData());
    QCOMPARE(ready, started);
    QCOMPARE(run.confinement.Wanted(), confined);
    QCOMPARE(refusal.contains(QFile::decodeName(pipe)), !started);
    QCOMPARE(refusal.contains(QStringLiteral("另一个用户")), !started);
}

void TestConversionSafety::instancePipeIsNotTakenInTheGap_data()
{
    // job: what starts LibreOffice; confined: whether it runs in a /tmp of
    // its own.
    QTest::addColumn<QString>("job");
    QTest::addColumn<bool>("confined");
    for (const bool confined : {true, false})
    {
        const QString where = confined ? QStringLiteral(", in a /tmp of its own")
                                       : QStringLiteral(", in the shared /tmp");
        QTest::newRow(qPrintable("three documents through the kept LibreOffice" + where))
            << "bridge" << confined;
        QTest::newRow(qPrintable("two documents, a LibreOffice for each" + where))
            << "alone" << confined;
        QTest::newRow(qPrintable("contacts from a workbook" + where)) << "contacts" << confined;
    }
}

void TestConversionSafety::instancePipeIsNotTakenInTheGap()
{
    // While another user takes this program's LibreOffice pipes the moment
    // they are gone (a LibreOffice that starts itself again on a new profile
    // leaves its single-instance pipe for half a second, and then hands
    // whoever listens there the document and the user's folders), every job
    // is done and nothing reaches them.
    QFETCH(QString, job);
    QFETCH(bool, confined);
    if (ProgramRunner::FindProgram("soffice").empty())
        QSKIP("LibreOffice is not installed");
    if (job == "bridge" &&
        !ProgramRunner::Run("/usr/bin/python3", {"-c", "import uno"}, 60000).Succeeded())
        QSKIP("this Python has no UNO: no kept LibreOffice");
    QString why;
    const uid_t other = OtherUser(&why);
    if (other == 0)
        QSKIP(qPrintable(why));
    if (confined && !ProgramRunner::CanConfine())
        QSKIP("no namespaces here");
    OfflineCommand::SetAvailableForTests(confined);
    const int documents = job == "bridge" ? 3 : job == "alone" ? 2 : 0;
    if (documents > 0)
        QVERIFY(MakeWordXmlDocument(m_work + "letter.docx"));

    KeptProcess taker;
    const std::string user = std::to_string(other);
    const std::string group = std::to_string(getpwuid(other)->pw_gid);
    QVERIFY(taker.Start("/usr/bin/setpriv",
                        {"--reuid=" + user, "--regid=" + group, "--clear-groups",
                         "/usr/bin/python3", "-c", kPipeTaker},
                        {}, KeptProcess::Errors::WithOutput));
    std::string said;
    const auto saidLine = [](const char* line)
    {
        return [line](const std::string& text)
        { return text.find(std::string(line) + "\n") != std::string::npos; };
    };
    QCOMPARE(int(taker.Await(&said, saidLine("ready"),
                             KeptProcess::Clock::now() + std::chrono::seconds(60))),
             int(KeptProcess::Wait::Answered));

    std::atomic<bool> finished{false};
    QStringList failed;
    std::thread work(
        [&]
        {
            RenderloOptions options;
            if (job == "alone")
                options.python.clear();
            CRenderlo renderlo;
            if (documents > 0 && renderlo.InitAgent("eFax", options) != 0)
                failed << "InitAgent";
            for (int i = 0; i < documents; ++i)
            {
                const QString out = m_work + QStringLiteral("out%1.tif").arg(i);
                const int result =
                    renderlo.ConvertDoc(Gbk(m_work + "letter.docx").c_str(), Gbk(out).c_str());
                if (result != 0)
                    failed << QStringLiteral("document %1: %2").arg(i).arg(result);
            }
            if (job == "contacts" &&
                SpreadsheetConverter::ToCsv(QStringLiteral(FAX_CORE_TEST_DATA_DIR "/formulas.xlsx"),
                                            m_work + "contacts.csv") != SpreadsheetConverter::Done)
                failed << "contacts";
            finished = true;
        });
    // The names of this program's LibreOffices, told as their profiles are
    // made (everyone who lists /tmp sees them once they are there).
    const QString privateFolder = LocalPeer::PrivateFolder();
    const QString prefix = QStringLiteral("tessary-office-%1-").arg(getpid());
    QSet<QString> told;
    bool heard = true;
    while (!finished)
    {
        for (const QString& entry : QDir(privateFolder).entryList({prefix + "*"}, QDir::Dirs))
        {
            if (told.contains(entry))
                continue;
            told.insert(entry);
            const QString pipe =
                OfficeProfile::InstancePipe(privateFolder + '/' + entry + "/profile");
            heard =
                taker.Send(QFile::encodeName(QFileInfo(pipe).fileName()).toStdString() + "\n") &&
                heard;
        }
        QThread::msleep(2);
    }
    work.join();
    heard = taker.Send("end\n") && heard;
    const KeptProcess::Wait ended =
        taker.Await(&said, saidLine("done"), KeptProcess::Clock::now() + std::chrono::seconds(30));
    qInfo("the other user: %s", said.c_str());
    QVERIFY(heard);
    QCOMPARE(int(ended), int(KeptProcess::Wait::Answered));
    QVERIFY2(said.find("got ") == std::string::npos, said.c_str());
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(", ")));
    if (confined)
        QVERIFY2(said.find("saw ") == std::string::npos, said.c_str());
}

void TestConversionSafety::unoPipeOfAnotherUserIsRefusedAndTold_data()
{
    // confined: LibreOffice runs in a /tmp of its own, where the planted
    // pipe is not.
    QTest::addColumn<bool>("confined");
    QTest::newRow("LibreOffice in the shared /tmp: refused and told") << false;
    QTest::newRow("LibreOffice in a /tmp of its own: the planted pipe unseen") << true;
}

void TestConversionSafety::unoPipeOfAnotherUserIsRefusedAndTold()
{
    // Another user makes the UNO pipe under its name in the shared /tmp
    // before LibreOffice does (here the test plays them, with the name
    // LibreOffice's stand-in hands it, as the name reaches nobody else): the
    // conversion is refused and the user is told why; confined, the bridge
    // never comes near it and waits for its own.
    QFETCH(bool, confined);
    QString why;
    const uid_t other = OtherUser(&why);
    if (other == 0)
        QSKIP(qPrintable(why));
    if (!ProgramRunner::Run("/usr/bin/python3", {"-c", "import uno"}, 60000).Succeeded())
        QSKIP("this Python has no UNO: no kept LibreOffice");
    if (confined && !ProgramRunner::CanConfine())
        QSKIP("no namespaces here");
    OfflineCommand::SetAvailableForTests(confined);
    const QString named = m_work + "pipe-name";
    QVERIFY(MakeScript(m_work + "soffice", "printf '%s' \"$TESSARY_UNO_PIPE\" > " +
                                               QFile::encodeName(named) + "\nexec sleep 60\n"));
    QVERIFY(MakeText(m_work + "note.txt", "fax\n"));
    RenderloOptions options;
    options.office = QFile::encodeName(m_work + "soffice").toStdString();
    options.timeoutMs = confined ? 5000 : 60000;
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax", options), 0);
    std::atomic<int> result{-1};
    std::thread conversion(
        [&]
        {
            result = renderlo.ConvertDoc(Gbk(m_work + "note.txt").c_str(),
                                         Gbk(m_work + "out.tif").c_str());
        });
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo(named).size() == 0 && result == -1 && waited.elapsed() < 60000)
        QThread::msleep(20);
    QFile name(named);
    QByteArray path;
    int listener = -1;
    if (name.open(QIODevice::ReadOnly))
    {
        path = QFile::encodeName(OfficeProfile::PipePath(name.readAll().toStdString()));
        if ((listener = PlantSocket(path, other)) < 0)
            path.clear();
    }
    conversion.join();
    pollfd asked = {listener, POLLIN, 0};
    const bool connected = listener >= 0 && poll(&asked, 1, 0) == 1;
    if (listener >= 0)
        ::close(listener);
    if (!path.isEmpty())
        unlink(path.constData());
    QVERIFY2(!path.isEmpty(), "no pipe was planted");
    QVERIFY(!connected);
    QVERIFY(!QFileInfo::exists(m_work + "out.tif"));
    const QString told = GbkCodec::ToUnicode(renderlo.TakeFailureDetail());
    if (confined)
    {
        QCOMPARE(int(result), int(RENDERLO_TIMEOUT));
        QVERIFY2(!told.contains(QStringLiteral("另一个用户")), qPrintable(told));
        return;
    }
    QCOMPARE(int(result), int(RENDERLO_INTERNAL));
    QVERIFY2(told.contains(QStringLiteral("另一个用户")), qPrintable(told));
}

void TestConversionSafety::pipeOfAnotherUserIsRefused_data()
{
    QTest::addColumn<bool>("foreign");
    QTest::newRow("another user's socket: refused") << true;
    QTest::newRow("our own socket: connected to") << false;
}

void TestConversionSafety::pipeOfAnotherUserIsRefused()
{
    // The bridge, with a LibreOffice that never comes up, finds a socket
    // under its UNO pipe's name.
    QFETCH(bool, foreign);
    QString why;
    const uid_t other = foreign ? OtherUser(&why) : getuid();
    if (other == 0 && foreign)
        QSKIP(qPrintable(why));
    const QByteArray name = "tessary_test_" + QByteArray::number(getpid()) +
                            QByteArray::number(QRandomGenerator::global()->generate());
    const QByteArray path = "/tmp/OSL_PIPE_" + QByteArray::number(getuid()) + "_" + name;
    const int listener = PlantSocket(path, other);
    QVERIFY(listener >= 0);

    QVERIFY(MakeScript(m_work + "soffice", "exec sleep 30\n"));
    int channel[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel), 0);
    const pid_t bridge =
        ProgramRunner::Start("/usr/bin/python3",
                             {"-I", QFile::encodeName(OfficeBridgeScript()).toStdString(), "serve",
                              QFile::encodeName(m_work + "soffice").toStdString()},
                             channel[1], channel[1], {"TESSARY_UNO_PIPE=" + name.toStdString()});
    ::close(channel[1]);
    QVERIFY(bridge > 0);
    pollfd asked = {listener, POLLIN, 0};
    const bool connected = poll(&asked, 1, foreign ? 3000 : 20000) == 1;
    // Nothing more to connect to; the bridge ends with its starter's end.
    ::close(listener);
    unlink(path.constData());
    ProgramOutcome ended;
    QElapsedTimer waited;
    waited.start();
    while (foreign && ProgramRunner::IsRunning(bridge, &ended) && waited.elapsed() < 5000)
        QTest::qWait(50);
    ::close(channel[0]);
    if (foreign)
    {
        if (ended.kind == ProgramOutcome::Exited && ended.exitCode == 3)
            QSKIP("this Python has no UNO");
        QVERIFY(!connected);
        QCOMPARE(int(ended.kind), int(ProgramOutcome::Exited));
        QCOMPARE(ended.exitCode, 6);
    }
    else
    {
        ProgramRunner::Finish(bridge, 5000);
        QVERIFY(connected);
    }
}

void TestConversionSafety::remoteContentIsNotFetched_data()
{
    // offline: whether tools can be cut off from the network here; without
    // that a web page is refused.
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("offline");
    const QByteArray picture = "<img src=\"http://127.0.0.1:PORT/track.png\" width=\"100\" "
                               "height=\"100\">";
    const QByteArray styleSheet =
        "<link rel=\"stylesheet\" href=\"http://127.0.0.1:PORT/style.css\">";
    QTest::newRow("HTML picture") << QByteArray() << picture << true;
    QTest::newRow("HTML style sheet") << styleSheet << QByteArray() << true;
    QTest::newRow("HTML style sheet, no network namespace: refused")
        << styleSheet << QByteArray() << false;
    QTest::newRow("HTML picture, no network namespace: refused")
        << QByteArray() << picture << false;
}

void TestConversionSafety::remoteContentIsNotFetched()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(bool, offline);
    if (ProgramRunner::FindProgram("soffice").empty())
        QSKIP("LibreOffice is not installed");
    // LibreOffice's settings stop linked pictures; only a network namespace
    // stops the style sheets of web pages.
    if (offline && !OfflineCommand::Available())
        QSKIP("no network namespace here");
    if (!offline)
        OfflineCommand::SetAvailableForTests(false);
    CountingServer server;
    server.start();
    QTRY_VERIFY(server.m_ready);
    const QByteArray port = QByteArray::number(server.Port());
    QVERIFY(MakeText(m_work + "page.html", "<!DOCTYPE html><html><head><meta charset=\"utf-8\">" +
                                               head.replace("PORT", port) +
                                               "</head><body><h1>Fax test</h1>" +
                                               body.replace("PORT", port) + "</body></html>\n"));
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax"), 0);
    const int result =
        renderlo.ConvertDoc(Gbk(m_work + "page.html").c_str(), Gbk(m_work + "out.tif").c_str());
    server.Stop();
    QCOMPARE(server.Connections(), 0);
    if (!offline)
    {
        QCOMPARE(result, int(RENDERLO_UNSUPPORTED));
        const QString told = GbkCodec::ToUnicode(renderlo.TakeFailureDetail());
        QVERIFY2(told.contains(QStringLiteral("网页")), qPrintable(told));
        return;
    }
    QCOMPARE(result, 0);
    const QImage page = ReadPageImage(m_work + "out.tif", 0);
    QVERIFY2(InkIn(page, page.rect()) > 0, "the heading was not printed");
    QCOMPARE(server.Connections(), 0);
}

void TestConversionSafety::buildTreesBridgeOnlyForItsPrograms_data()
{
    // beside: the bridge beside the program, "trusted", "open" (others may
    // change it) or "none"; expected: "beside", "build" or "none".
    QTest::addColumn<bool>("inBuildTree");
    QTest::addColumn<QString>("beside");
    QTest::addColumn<QString>("expected");
    QTest::newRow("installed, its own bridge") << false << "trusted"
                                               << "beside";
    QTest::newRow("installed, its own bridge others may change: none") << false << "open"
                                                                       << "none";
    QTest::newRow("installed, no bridge: none") << false << "none"
                                                << "none";
    QTest::newRow("a test of the build tree: the build's") << true << "none"
                                                           << "build";
}

void TestConversionSafety::buildTreesBridgeOnlyForItsPrograms()
{
    // The build tree may be anybody's to change: only its own programs run
    // the bridge kept there.
    QFETCH(bool, inBuildTree);
    QFETCH(QString, beside);
    QFETCH(QString, expected);
    const QString program =
        inBuildTree ? QCoreApplication::applicationFilePath() : m_work + "Tessary";
    const QString own = QFileInfo(program).path() + "/OfficeBridge.py";
    if (beside != "none")
    {
        QVERIFY(MakeText(own, "# bridge\n"));
        QVERIFY(QFile::setPermissions(own, beside == "open"
                                               ? QFile::Permissions(0x6666)
                                               : QFile::ReadOwner | QFile::WriteOwner));
    }
    const QString found = QFile::decodeName(OfficeServer::BridgeScriptFor(program).c_str());
    if (expected == "beside")
        QCOMPARE(found, own);
    else if (expected == "none")
        QCOMPARE(found, QString());
    else
    {
        QVERIFY(found != own && found.endsWith("/bin/OfficeBridge.py"));
        QCOMPARE(QFileInfo(found).canonicalPath(),
                 QFileInfo(qEnvironmentVariable("FAX_BIN_DIR")).canonicalFilePath());
    }
}

void TestConversionSafety::staleFoldersAreRemoved_data()
{
    QTest::addColumn<QString>("name"); // PID: a process that has ended
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<bool>("removed");
    // inTemp: in the shared temporary folder, where earlier versions made
    // them, or in the user's private folder.
    QTest::addColumn<bool>("inTemp");
    QTest::newRow("ours, its process gone")
        << "tessary-office-PID-aB3xYz" << false << true << false;
    QTest::newRow("ours, a gs folder") << "tessary-gs-PID-aB3xYz" << false << true << false;
    QTest::newRow("ours, its process running")
        << "tessary-gs-SELF-aB3xYz" << false << false << false;
    QTest::newRow("ours, left in the temporary folder")
        << "tessary-office-PID-aB3xYz" << false << true << true;
    QTest::newRow("another user's, in the temporary folder")
        << "tessary-gs-PID-aB3xYz" << true << false << true;
    QTest::newRow("a name not ours") << "other-gs-PID-aB3xYz" << false << false << false;
}

void TestConversionSafety::staleFoldersAreRemoved()
{
    QFETCH(QString, name);
    QFETCH(bool, otherOwner);
    QFETCH(bool, removed);
    QFETCH(bool, inTemp);
    QString why;
    const uid_t other = otherOwner ? OtherUser(&why) : 0;
    if (otherOwner && other == 0)
        QSKIP(qPrintable(why));
    // A pid that has just ended.
    const pid_t gone = ProgramRunner::Start("/bin/true", {});
    ProgramRunner::Finish(gone, 5000);
    name.replace("PID", QString::number(gone)).replace("SELF", QString::number(getpid()));
    const QString folder = (inTemp ? QDir::tempPath() : LocalPeer::PrivateFolder()) + '/' + name;
    QVERIFY(QDir().mkpath(folder + "/profile"));
    QVERIFY(MakeText(folder + "/profile/settings", "x"));
    if (otherOwner)
        QCOMPARE(chown(QFile::encodeName(folder).constData(), other, gid_t(-1)), 0);
    ToolFolder::RemoveStale();
    const bool gotRemoved = !QFileInfo::exists(folder);
    QDir(folder).removeRecursively();
    QCOMPARE(gotRemoved, removed);
}

QTEST_GUILESS_MAIN(TestConversionSafety)
#include "TestConversionSafety.moc"
