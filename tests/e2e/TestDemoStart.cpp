// Tessary --demo as a user starts it: the demo server it starts beside it,
// the demo account logged in with what the first start saved, and the
// user's real folders (the program folder the client keeps its data in
// here, the settings folder) and print jobs left exactly as they were. The server ends
// with the client however the client ends, later starts find the copy they
// belong to, a start without the server says which program is missing, and
// the command line after --demo acts on the demo.
#include "ConversionFixtures.h"
#include "ProcessList.h"
#include "TessaryProcess.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

namespace
{
const QString kServerProgram = QStringLiteral("tessary-demo-server");

// Every file and folder below root with its size and time, to see writes.
QMap<QString, QString> Snapshot(const QString& root)
{
    QMap<QString, QString> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QFileInfo info(it.next());
        files.insert(info.filePath(), QStringLiteral("%1 %2 %3")
                                          .arg(info.size())
                                          .arg(info.lastModified().toMSecsSinceEpoch())
                                          .arg(int(info.permissions()), 0, 16));
    }
    return files;
}
} // namespace

class TestDemoStart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void demoLeavesTheRealFoldersAndEndsWithTheClient_data();
    void demoLeavesTheRealFoldersAndEndsWithTheClient();
    void laterStartsFindTheirOwnCopy();
    void aMissingServerIsNamed();
    void commandLineAfterDemoActsOnTheDemo();
    void anotherUsersLoginIsRefused();

private:
    // A client whose program folder holds the programs of the build: its
    // real data folder, as beside programs the user may write to.
    void Prepare(TessaryProcess& client, bool withServer = true) const;
    QProcessEnvironment HomeEnvironment() const;
    // Starts the client with --demo and logs in with the saved demo
    // account; the server's pid, 0 when that fails.
    qint64 StartDemo(TessaryProcess& client) const;
    QString DemoFolder() const
    {
        return m_home->path() + QStringLiteral("/.local/share/tessary/demo/");
    }

    // A print job waiting for the real client; its document's path.
    QString PrintJobForTheRealClient() const;

    std::unique_ptr<QTemporaryDir> m_home;
};

void TestDemoStart::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    QVERIFY(QDir(m_home->path()).mkdir(QStringLiteral("run")));
    QVERIFY(QFile::setPermissions(m_home->path() + QStringLiteral("/run"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner));
}

QProcessEnvironment TestDemoStart::HomeEnvironment() const
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), m_home->path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home->path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home->path() + QStringLiteral("/run"));
    // The print inbox of the test's own, holding a job for the real client.
    env.insert(QStringLiteral("TESSARYFAX_SPOOL"), m_home->path() + QStringLiteral("/spool"));
    // No desktop keyring: a saved login would otherwise reach the user's.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString());
    return env;
}

QString TestDemoStart::PrintJobForTheRealClient() const
{
    const passwd* user = getpwuid(getuid());
    const QString inbox = m_home->path() + QStringLiteral("/spool/") +
                          QString::fromLocal8Bit(user ? user->pw_name : "nobody");
    QDir().mkpath(inbox);
    QFile::setPermissions(inbox,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile title(inbox + QStringLiteral("/job.title"));
    if (title.open(QIODevice::WriteOnly))
        title.write("Offer 2026\n");
    QFile document(inbox + QStringLiteral("/job.pdf"));
    if (document.open(QIODevice::WriteOnly))
        document.write("%PDF-1.4\n%%EOF\n");
    return document.fileName();
}

void TestDemoStart::Prepare(TessaryProcess& client, bool withServer) const
{
    const QString bin = qEnvironmentVariable("FAX_BIN_DIR");
    if (withServer)
        QFile::copy(bin + QLatin1Char('/') + kServerProgram, client.Folder() + kServerProgram);
    // The real account's server and settings, which the demo must not use.
    client.PointAt(1);
    QFile config(client.Folder() + QStringLiteral("Config.xml"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("<?xml version=\"1.0\"?>\n<Config/>\n");
    client.UseProgram(client.Folder() + QStringLiteral("Tessary"), HomeEnvironment());
}

qint64 TestDemoStart::StartDemo(TessaryProcess& client) const
{
    if (!client.Start({QStringLiteral("--demo")}))
        return 0;
    // The first start saved the demo account with its password: the login
    // dialog shows it, and its button is all the user presses.
    if (!client.LogInSaved(QStringLiteral("demo")) ||
        !client.Ok({"pick", "tree_GroupBox", QStringLiteral("收件箱")}) ||
        !client.Ok({"rows", "tree_FaxList", QStringLiteral("3")}))
        return 0;
    return client.ChildPid(kServerProgram);
}

void TestDemoStart::demoLeavesTheRealFoldersAndEndsWithTheClient_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("client quits") << false;
    QTest::newRow("client killed") << true;
}

void TestDemoStart::demoLeavesTheRealFoldersAndEndsWithTheClient()
{
    QFETCH(bool, killed);
    TessaryProcess client;
    Prepare(client);
    const QMap<QString, QString> before = Snapshot(client.Folder());
    const QString printJob = PrintJobForTheRealClient();
    const qint64 server = StartDemo(client);
    QVERIFY2(server != 0, qPrintable(client.Output().right(3000)));
    if (killed)
        client.Kill();
    else
    {
        QVERIFY(client.Ok({"click", "quitAction"}));
        QVERIFY2(client.WaitForEnd(180000), qPrintable(client.Output().right(2000)));
        QCOMPARE(client.ExitCode(), 0);
    }
    // The server notices its client is gone, whichever way it went.
    QVERIFY2(TessaryProcess::WaitForProcessEnd(server, 120000),
             "the demo server outlived its client");

    QCOMPARE(Snapshot(client.Folder()), before);
    QVERIFY(!QFileInfo::exists(m_home->path() + QStringLiteral("/.config/tessary")));
    QVERIFY2(QFileInfo::exists(printJob), "the demo took the real client's print job");
    QCOMPARE(QFileInfo(DemoFolder()).permissions() & ~QFileDevice::Permissions(0x7700),
             QFileDevice::Permissions());
    QFile ip(DemoFolder() + QStringLiteral("ip.txt"));
    QVERIFY(ip.open(QIODevice::ReadOnly));
    QVERIFY(ip.readAll().startsWith("127.0.0.1:"));
}

void TestDemoStart::laterStartsFindTheirOwnCopy()
{
    // A real client runs from the same programs, at its login dialog: the
    // demo starts beside it rather than bringing it forward.
    TessaryProcess demo;
    Prepare(demo);
    TessaryProcess real;
    real.UseProgram(demo.Folder() + QStringLiteral("Tessary"), HomeEnvironment());
    QVERIFY(real.Start());
    QVERIFY2(real.Ok({"visible", "CdlgLogin"}), qPrintable(real.Output().right(2000)));
    const qint64 server = StartDemo(demo);
    QVERIFY2(server != 0, qPrintable(demo.Output().right(3000)));

    // A second --demo brings the demo's window forward and ends; no second
    // server takes the demo's place ("ip.txt" still names the first).
    QVERIFY(demo.Ok({"call", "QT_CdlgTessary", "showMinimized"}));
    QVERIFY(demo.Ok({"state", "QT_CdlgTessary"}) &&
            demo.Command({"state", "QT_CdlgTessary"}).contains(QStringLiteral("minimized")));
    QFile ip(DemoFolder() + QStringLiteral("ip.txt"));
    QVERIFY(ip.open(QIODevice::ReadOnly));
    const QByteArray address = ip.readAll();
    ip.close();
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(HomeEnvironment());
    second.setProcessEnvironment(env);
    second.start(demo.Folder() + QStringLiteral("Tessary"), {QStringLiteral("--demo")});
    QVERIFY(second.waitForFinished(120000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(!demo.Command({"state", "QT_CdlgTessary"}).contains(QStringLiteral("minimized")));
    QVERIFY(demo.IsRunning() && !TessaryProcess::WaitForProcessEnd(server, 0));
    QVERIFY(ip.open(QIODevice::ReadOnly));
    QCOMPARE(ip.readAll(), address);
    QVERIFY(real.IsRunning());
    real.Kill();
    demo.Kill();
}

// Programs copied without the demo server: the start says which program it
// could not run, and ends instead of showing a login that leads nowhere.
void TestDemoStart::aMissingServerIsNamed()
{
    TessaryProcess client;
    Prepare(client, false);
    QVERIFY(client.Start({QStringLiteral("--demo")}));
    QVERIFY2(client.WaitForEnd(120000), qPrintable(client.Output().right(2000)));
    QCOMPARE(client.ExitCode(), 1);
    QVERIFY2(client.Messages().contains(kServerProgram), qPrintable(client.Messages()));
    QVERIFY(client.Output().contains(kServerProgram));
}

// `--demo --send` with no client running starts the demo client (and its
// server), which sends the fax; `--demo --list` then reads the demo's
// store. The real program folder stays as it was.
void TestDemoStart::commandLineAfterDemoActsOnTheDemo()
{
    TessaryProcess client;
    Prepare(client);
    const QString pdf = m_home->path() + QStringLiteral("/offer.pdf");
    QVERIFY(ConversionFixtures::MakePdf(pdf, 2));
    const QMap<QString, QString> before = Snapshot(client.Folder());
    const auto run = [&](const QStringList& arguments, QString* out)
    {
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(HomeEnvironment());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        cli.setProcessEnvironment(env);
        cli.start(client.Folder() + QStringLiteral("Tessary"),
                  QStringList{QStringLiteral("--demo")} + arguments);
        if (!cli.waitForFinished(300000))
            cli.kill();
        *out = QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError());
        return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    };
    QString out;
    const int sent = run({"--send", "--to", "075588000001", "--wait", pdf}, &out);
    const int listed = sent == 0 ? run({"--list", "sent"}, &out) : sent;
    // The demo client the command started is no child of this test.
    const bool demoClientRan =
        !ProcessList::FindByName(client.Folder(), QStringLiteral("Tessary")).empty();
    ProcessList::TerminateByName(client.Folder(), QStringLiteral("Tessary"));
    QVERIFY2(sent == 0 && listed == 0, qPrintable(out));
    QVERIFY(demoClientRan);
    QVERIFY2(out.contains(QRegularExpression("\t075588000001\t[^\n]*\t2\tsent")), qPrintable(out));
    QCOMPARE(Snapshot(client.Folder()), before);
}

// The demo server listens on 127.0.0.1, which every user of the machine
// reaches. Its account's password is made for each run and saved only in
// the demo's private folder: the user's own saved login gets in, another
// user who tries the published password is refused.
void TestDemoStart::anotherUsersLoginIsRefused()
{
    TessaryProcess demo;
    Prepare(demo);
    const qint64 server = StartDemo(demo);
    QVERIFY2(server != 0, qPrintable(demo.Output().right(3000)));
    QFile ip(DemoFolder() + QStringLiteral("ip.txt"));
    QVERIFY(ip.open(QIODevice::ReadOnly));
    const quint16 port = quint16(ip.readAll().trimmed().split(':').value(1).toUInt());
    QVERIFY(port != 0);

    QTemporaryDir otherHome;
    QProcessEnvironment otherEnv;
    otherEnv.insert(QStringLiteral("HOME"), otherHome.path());
    otherEnv.insert(QStringLiteral("XDG_DATA_HOME"), otherHome.path());
    otherEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), otherHome.path());
    otherEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherHome.path());
    otherEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString());
    TessaryProcess other;
    other.PointAt(port);
    other.UseProgram(other.Folder() + QStringLiteral("Tessary"), otherEnv);
    QVERIFY(other.Start());
    QVERIFY(other.LogIn(QStringLiteral("demo"), QStringLiteral("demo1234")));

    const auto serverLog = [this]
    {
        QFile log(DemoFolder() + QStringLiteral("tessary-demo-server.log"));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(serverLog().contains("login demo: refused"), 60000);
    QCOMPARE(serverLog().count("login demo: accepted"), 1);
    QVERIFY(!serverLog().contains("demo1234"));
    other.Kill();
    demo.Kill();
}

QTEST_MAIN(TestDemoStart)
#include "TestDemoStart.moc"
