/*
 * Tests OfficeProfile against a fake installation built in a temporary directory and, where
 * soffice is found, against a real LibreOffice. The fake tree lets the version and build readers
 * and Prepare be checked file by file. Prepare writes user/registrymodifications.xcu and
 * user/extensions/buildid under the profile, and it leaves a settings file that is already there
 * untouched. The real runs hand the profile over through OfficeProfile::Environment. They then
 * look for the self-test log, count LibreOffice's worker processes, or wait for its pipes to
 * appear.
 */
#include "MarkedProcesses.h"
#include "OfficeProfile.h"
#include "ProgramRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <unistd.h>

// The profile that spares LibreOffice its start-up self-tests: the version is
// read from the installation the program belongs to, settings already there
// are kept, and a real LibreOffice started in it skips the tests. The names
// of its pipes, which LibreOffice takes from the profile, are known ahead.
class TestOfficeProfile : public QObject
{
    Q_OBJECT
private slots:
    void versionFromTheInstallation_data();
    void versionFromTheInstallation();
    void keepsSettingsAlreadyThere();
    void callersSettingsAreWrittenToo_data();
    void callersSettingsAreWrittenToo();
    void buildFromTheInstallation_data();
    void buildFromTheInstallation();
    void officeStartsWithoutItsSelfTests();
    void officeStartsOnceInAPreparedProfile_data();
    void officeStartsOnceInAPreparedProfile();
    void pipesAreWhereLibreOfficeMakesThem();
};

namespace
{
// Creates parent directories first, since paths such as profile/user/... do not yet exist in a new
// temporary directory.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A LibreOffice-like installation: program/soffice, its settings under
// share/registry, and bin/soffice linked to the program as Debian does.
QString MakeInstallation(const QTemporaryDir& dir, const QByteArray* settings)
{
    WriteFile(dir.filePath("lib/office/program/soffice"), "#!/bin/sh\n");
    if (settings)
        WriteFile(dir.filePath("lib/office/share/registry/main.xcd"), *settings);
    QDir().mkpath(dir.filePath("bin"));
    // InstalledVersion is given bin/soffice, yet the settings sit under lib/office/share, so the
    // version is found only if the link is followed to the program's own directory.
    QFile::link(dir.filePath("lib/office/program/soffice"), dir.filePath("bin/soffice"));
    return dir.filePath("bin/soffice");
}

// Converts a small text in profile; true when the PDF came out.
// A first start in a new profile takes minutes on a loaded two-core machine.
constexpr int kOfficeRunMs = 480000;

bool ConvertInProfile(const std::string& office, const QString& profile, const QString& work)
{
    const QString text = work + "/note.txt";
    QFile file(text);
    if (!file.open(QIODevice::WriteOnly) || file.write("note\n") != 5)
        return false;
    file.close();
    ProgramOptions run;
    // The profile reaches LibreOffice only through this environment entry built by OfficeProfile.
    run.environment = {OfficeProfile::Environment(profile)};
    const ProgramOutcome outcome = ProgramRunner::Run(
        office,
        {"--headless", "--norestore", "--convert-to", "pdf", "--outdir",
         QFile::encodeName(work).toStdString(), QFile::encodeName(text).toStdString()},
        kOfficeRunMs, run);
    // Both the exit status and the PDF are checked; callers reuse one work directory, so a
    // note.pdf left over from an earlier run would also pass this check.
    return outcome.Succeeded() && QFile::exists(work + "/note.pdf");
}
} // namespace

void TestOfficeProfile::versionFromTheInstallation_data()
{
    QTest::addColumn<bool>("hasSettings");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("version");
    const QByteArray head = "<oor:component-data oor:name=\"Setup\"><prop "
                            "oor:name=\"ooSetupVersionAboutBox\"><value>7.4.7.2</value></prop>";
    QTest::newRow("on one line") << true
                                 << head + "<prop oor:name=\"ooSetupVersion\"><value>7.4"
                                           "</value></prop>"
                                 << "7.4";
    // The value sits on the next line after blanks, and 24.2 must still be read.
    QTest::newRow("indented") << true
                              << head + "<prop oor:name=\"ooSetupVersion\">\n   <value>24.2</value>"
                              << "24.2";
    QTest::newRow("no version") << true << head << QString();
    // A value that is not a version, x here, gives an empty result rather than x.
    QTest::newRow("not a version") << true
                                   << QByteArray("<prop oor:name=\"ooSetupVersion\"><value>x<"
                                                 "/value>")
                                   << QString();
    QTest::newRow("no settings") << false << QByteArray() << QString();
}

void TestOfficeProfile::versionFromTheInstallation()
{
    QFETCH(bool, hasSettings);
    QFETCH(QByteArray, settings);
    QFETCH(QString, version);
    QTemporaryDir dir;
    // Passing null leaves the installation without main.xcd, as the "no settings" row needs.
    const QString office = MakeInstallation(dir, hasSettings ? &settings : nullptr);
    QCOMPARE(OfficeProfile::InstalledVersion(QFile::encodeName(office).toStdString()), version);

    // Without a version LibreOffice runs its self-tests, but the profile
    // still keeps it from loading what documents link to.
    const QString profile = dir.filePath("profile");
    // Prepare must succeed even when no version was found.
    QVERIFY(OfficeProfile::Prepare(profile, QFile::encodeName(office).toStdString()));
    QFile written(profile + "/user/registrymodifications.xcu");
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray profileSettings = written.readAll();
    // ooSetupLastVersion is written only when a version was read; the value itself then appears
    // too, e.g. <value>7.4</value> for the first row.
    QCOMPARE(profileSettings.contains("ooSetupLastVersion"), !version.isEmpty());
    if (!version.isEmpty())
        QVERIFY(profileSettings.contains("<value>" + version.toUtf8() + "</value>"));
    QVERIFY(profileSettings.contains("BlockUntrustedRefererLinks"));
}

void TestOfficeProfile::keepsSettingsAlreadyThere()
{
    QTemporaryDir dir;
    const QByteArray settings = "<prop oor:name=\"ooSetupVersion\"><value>7.4</value></prop>";
    const std::string office = QFile::encodeName(MakeInstallation(dir, &settings)).toStdString();
    // A profile that already holds this file, as a user's own settings would.
    const QString saved = dir.filePath("profile/user/registrymodifications.xcu");
    WriteFile(saved, "the user's own");
    QVERIFY(OfficeProfile::Prepare(dir.filePath("profile"), office));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Prepare returns true, yet leaves the bytes exactly as they were.
    QCOMPARE(file.readAll(), QByteArray("the user's own"));
}

void TestOfficeProfile::callersSettingsAreWrittenToo_data()
{
    QTest::addColumn<bool>("versionKnown");
    QTest::newRow("with the version") << true;
    QTest::newRow("version unknown: the caller's alone") << false;
}

void TestOfficeProfile::callersSettingsAreWrittenToo()
{
    QFETCH(bool, versionKnown);
    QTemporaryDir dir;
    // The unknown-version row still writes main.xcd, only empty, so the reader finds the file but
    // no version in it.
    const QByteArray settings =
        versionKnown ? "<prop oor:name=\"ooSetupVersion\"><value>7.4</value></prop>" : "";
    const std::string office = QFile::encodeName(MakeInstallation(dir, &settings)).toStdString();
    const QByteArray item = "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"/>\n";
    QVERIFY(OfficeProfile::Prepare(dir.filePath("profile"), office, item));
    QFile file(dir.filePath("profile/user/registrymodifications.xcu"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(written.contains(item));
    QCOMPARE(written.contains("<value>7.4</value>"), versionKnown);
    // The caller's item must land inside the items element, so the file still ends with the
    // closing tag.
    QVERIFY(written.trimmed().endsWith("</oor:items>"));
}

void TestOfficeProfile::buildFromTheInstallation_data()
{
    // earlier: the build the profile's extensions were set up for before.
    QTest::addColumn<QByteArray>("versions");
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<QByteArray>("build");
    // versionrc names the build in its buildid line; the reader must pick 40(Build:2) out from
    // among the other keys.
    const QByteArray versions = "[Version]\nAllLanguages=en-US\nbuildid=40(Build:2)\nVendor=x\n";
    QTest::newRow("a new profile") << versions << QByteArray() << QByteArray("40(Build:2)");
    QTest::newRow("set up for an older build")
        << versions << QByteArray("30(Build:1)") << QByteArray("40(Build:2)");
    // With no buildid line, InstalledBuild is empty and Prepare leaves any earlier buildid file as
    // it was; here there is none, so the expected content is empty.
    QTest::newRow("no build named: left as LibreOffice leaves it")
        << QByteArray("[Version]\n") << QByteArray() << QByteArray();
}

void TestOfficeProfile::buildFromTheInstallation()
{
    QFETCH(QByteArray, versions);
    QFETCH(QByteArray, earlier);
    QFETCH(QByteArray, build);
    QTemporaryDir dir;
    const std::string office = QFile::encodeName(MakeInstallation(dir, nullptr)).toStdString();
    WriteFile(dir.filePath("lib/office/program/versionrc"), versions);
    const QString written = dir.filePath("profile/user/extensions/buildid");
    // An earlier build written first must be replaced whenever the installation names a build.
    if (!earlier.isEmpty())
        WriteFile(written, earlier);
    QCOMPARE(OfficeProfile::InstalledBuild(office), build);
    QVERIFY(OfficeProfile::Prepare(dir.filePath("profile"), office));
    QFile file(written);
    // A file that cannot be opened reads as empty, which matches the row that expects no buildid
    // file.
    QCOMPARE(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(),
             build.isEmpty() ? earlier : build);
}

void TestOfficeProfile::officeStartsWithoutItsSelfTests()
{
    const std::string office = ProgramRunner::FindProgram("soffice");
    if (office.empty())
        QSKIP("LibreOffice is not installed");
    // A real installation must yield a version, since without one Prepare cannot spare the
    // self-tests.
    QVERIFY(!OfficeProfile::InstalledVersion(office).isEmpty());
    QTemporaryDir dir;
    // LibreOffice leaves a log of its self-tests in the profile when it runs
    // them: in a new profile it does; in a prepared one it must not.
    QVERIFY(ConvertInProfile(office, dir.filePath("plain"), dir.filePath(".")));
    // If even a new profile leaves no log, the comparison below would prove nothing, so the test
    // fails instead.
    QVERIFY2(QFile::exists(dir.filePath("plain/user/GraphicsRenderTests.log")),
             "this LibreOffice runs no self-tests: nothing to spare");
    // Both conversions write note.pdf into the same directory; removing it makes the second
    // ConvertInProfile prove its own output.
    QVERIFY(QFile::remove(dir.filePath("note.pdf")));
    QVERIFY(OfficeProfile::Prepare(dir.filePath("prepared"), office));
    QVERIFY(ConvertInProfile(office, dir.filePath("prepared"), dir.filePath(".")));
    QVERIFY(!QFile::exists(dir.filePath("prepared/user/GraphicsRenderTests.log")));
}

void TestOfficeProfile::officeStartsOnceInAPreparedProfile_data()
{
    QTest::addColumn<bool>("prepared");
    QTest::addColumn<int>("starts");
    QTest::newRow("a new profile: it starts itself again") << false << 2;
    QTest::newRow("a prepared profile: once") << true << 1;
}

void TestOfficeProfile::officeStartsOnceInAPreparedProfile()
{
    // LibreOffice that starts itself again leaves its single-instance pipe's
    // name free for a moment, for whoever takes it first.
    QFETCH(bool, prepared);
    QFETCH(int, starts);
    const std::string office = ProgramRunner::FindProgram("soffice");
    if (office.empty())
        QSKIP("LibreOffice is not installed");
    QTemporaryDir dir;
    const QString profile = dir.filePath("profile");
    if (prepared)
        QVERIFY(OfficeProfile::Prepare(profile, office));
    WriteFile(dir.filePath("note.txt"), "note\n");
    // The tree's name and value go into the started program's environment; Find later returns
    // processes keyed by pid, with command and parent, which the loop filters.
    const MarkedProcesses tree;
    const pid_t started = ProgramRunner::Start(
        office,
        {"--headless", "--norestore", "--convert-to", "pdf", "--outdir",
         QFile::encodeName(dir.path()).toStdString(),
         QFile::encodeName(dir.filePath("note.txt")).toStdString()},
        -1, -1,
        {OfficeProfile::Environment(profile), (tree.Name() + '=' + tree.Value()).toStdString()});
    QVERIFY(started > 0);
    QSet<qint64> workers;
    QElapsedTimer waited;
    waited.start();
    // Polls every 5 ms until LibreOffice exits or kOfficeRunMs passes. The set keeps each worker
    // pid once across polls, and the short interval catches a first worker that ends when
    // LibreOffice starts itself again.
    while (ProgramRunner::IsRunning(started) && waited.elapsed() < kOfficeRunMs)
    {
        const QMap<qint64, MarkedProcesses::Process> found = tree.Find();
        for (auto it = found.begin(); it != found.end(); ++it)
            // LibreOffice's worker, not a child it forks on its way to
            // another program.
            if (it->command == "soffice.bin" && it->parent == started)
                workers.insert(it.key());
        QThread::msleep(5);
    }
    ProgramRunner::Finish(started, 0);
    QVERIFY(QFile::exists(dir.filePath("note.pdf")));
    // A new profile expects 2 workers, the first and the restarted one; a prepared profile expects
    // 1.
    QCOMPARE(workers.size(), starts);
}

void TestOfficeProfile::pipesAreWhereLibreOfficeMakesThem()
{
    // The single-instance pipe is checked for another user's before
    // LibreOffice starts, and the UNO pipe is named in the profile alone:
    // both only hold when LibreOffice makes them where we look.
    const std::string office = ProgramRunner::FindProgram("soffice");
    if (office.empty())
        QSKIP("LibreOffice is not installed");
    QTemporaryDir dir;
    // A blank in the path checks that the pipe names derived from the profile still match where
    // LibreOffice makes them.
    const QString profile = dir.filePath("profile with a blank");
    QVERIFY(OfficeProfile::Prepare(profile, office));
    // The pid keeps these pipe names apart from those of other test runs on the same machine.
    const std::string earlier = "tessary_test_earlier_" + std::to_string(getpid());
    const std::string pipe = "tessary_test_" + std::to_string(getpid());
    // AcceptOnPipe is called twice, and the check on earlierMade requires that only the second
    // name is made, so a later call replaces the earlier one.
    QVERIFY(OfficeProfile::AcceptOnPipe(profile, earlier));
    QVERIFY(OfficeProfile::AcceptOnPipe(profile, pipe));
    const pid_t started =
        ProgramRunner::Start(office, {"--headless", "--invisible", "--nologo", "--norestore"}, -1,
                             -1, {OfficeProfile::Environment(profile)});
    QVERIFY(started > 0);
    const QString instance = OfficeProfile::InstancePipe(profile);
    const QString accepted = OfficeProfile::PipePath(pipe);
    // With no document to convert, the wait ends once both pipes exist or LibreOffice has exited,
    // whichever comes first.
    QTRY_VERIFY_WITH_TIMEOUT((QFileInfo::exists(instance) && QFileInfo::exists(accepted)) ||
                                 !ProgramRunner::IsRunning(started),
                             kOfficeRunMs);
    // Both checks are read before Finish, which ends LibreOffice.
    const bool made = QFileInfo::exists(instance) && QFileInfo::exists(accepted);
    const bool earlierMade = QFileInfo::exists(OfficeProfile::PipePath(earlier));
    ProgramRunner::Finish(started, 0);
    // The pipe files are removed in case they outlive the process.
    QFile::remove(instance);
    QFile::remove(accepted);
    QVERIFY2(made, qPrintable(instance + " or " + accepted + " was not made"));
    QVERIFY(!earlierMade);
}

QTEST_GUILESS_MAIN(TestOfficeProfile)
#include "TestOfficeProfile.moc"
