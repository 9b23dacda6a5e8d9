// The Debian package, unpacked into a fresh root (dpkg -x), and its programs
// started from the installed paths with a home folder of their own: they find
// what they ship, keep the user's data in the XDG folders, write nothing
// below the install, and leave upgrades to the system's packages.
#include "FakeFaxImage.h"
#include "TessaryProcess.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestInstalledPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void filesLandWhereTheDesktopLooks_data();
    void filesLandWhereTheDesktopLooks();
    void clientShowsItsLoginWithDataInXdgFolders();
    void pictavoOpensAFaxAndKeepsItsListInXdgConfig();
    void sigiloStarts();
    void upgradeProgramsLeavePackageFilesAlone_data();
    void upgradeProgramsLeavePackageFilesAlone();
    void nothingIsWrittenBelowTheInstall();

private:
    QString Installed(const QString& path) const { return m_root.path() + QLatin1Char('/') + path; }
    QProcessEnvironment HomeEnvironment() const;
    // Every file below the root with its size and time, to see writes.
    QMap<QString, QString> Snapshot() const;
    // Starts a program and tells whether it is still running after ms.
    bool RunsFor(QProcess& process, const QString& program, const QStringList& arguments, int ms);

    QTemporaryDir m_root;
    QTemporaryDir m_home;
    QMap<QString, QString> m_before;
};

void TestInstalledPackage::initTestCase()
{
    const QString deb = qEnvironmentVariable("TESSARY_DEB");
    if (deb.isEmpty() || !QFileInfo::exists(deb))
        QSKIP("no package to try: scripts/package makes one and names it in TESSARY_DEB");
    QVERIFY(m_root.isValid() && m_home.isValid());
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, m_root.path()});
    QVERIFY(dpkg.waitForFinished(60000));
    QCOMPARE(dpkg.exitCode(), 0);
    m_before = Snapshot();
}

QProcessEnvironment TestInstalledPackage::HomeEnvironment() const
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), m_home.path());
    // The XDG folders follow HOME, as on a desktop that sets none of them.
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

QMap<QString, QString> TestInstalledPackage::Snapshot() const
{
    QMap<QString, QString> files;
    QDirIterator it(m_root.path(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QFileInfo info(it.next());
        files.insert(
            info.filePath(),
            QStringLiteral("%1 %2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()));
    }
    return files;
}

bool TestInstalledPackage::RunsFor(QProcess& process, const QString& program,
                                   const QStringList& arguments, int ms)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(HomeEnvironment());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(m_home.path());
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return false;
    return !process.waitForFinished(ms);
}

void TestInstalledPackage::filesLandWhereTheDesktopLooks_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("linkTarget"); // empty: a plain file
    for (const char* program :
         {"Tessary", "Pictavo", "Sigilo", "Renovar", "Swapwell", "Setvane", "Rar", "tessaryfax"})
        QTest::addRow("program %s", program)
            << QStringLiteral("usr/lib/tessary/%1").arg(QLatin1String(program)) << QString();
    for (const char* command :
         {"tessary:Tessary", "pictavo:Pictavo", "sigilo:Sigilo", "setvane:Setvane"})
    {
        const QStringList pair = QString::fromLatin1(command).split(QLatin1Char(':'));
        QTest::addRow("launcher %s", qPrintable(pair[0]))
            << QStringLiteral("usr/bin/") + pair[0] << QStringLiteral("usr/lib/tessary/") + pair[1];
    }
    QTest::newRow("ring sound") << "usr/share/tessary/Audio/ringin.wav" << QString();
    QTest::newRow("cover template") << "usr/share/tessary/Resources/Cover/plain.xml" << QString();
    for (const char* entry : {"tessary", "pictavo", "sigilo"})
    {
        QTest::addRow("menu entry %s", entry)
            << QStringLiteral("usr/share/applications/%1.desktop").arg(QLatin1String(entry))
            << QString();
        QTest::addRow("icon %s", entry)
            << QStringLiteral("usr/share/icons/hicolor/48x48/apps/%1.png").arg(QLatin1String(entry))
            << QString();
    }
    QTest::newRow("manual tessary") << "usr/share/man/man1/tessary.1.gz" << QString();
    QTest::newRow("manual pictavo") << "usr/share/man/man1/pictavo.1.gz" << QString();
    QTest::newRow("copyright") << "usr/share/doc/tessary/copyright" << QString();
}

void TestInstalledPackage::filesLandWhereTheDesktopLooks()
{
    QFETCH(QString, path);
    QFETCH(QString, linkTarget);
    const QFileInfo info(Installed(path));
    QVERIFY2(info.exists(), qPrintable(path));
    if (!linkTarget.isEmpty())
    {
        QVERIFY(info.isSymLink());
        QCOMPARE(info.canonicalFilePath(), QFileInfo(Installed(linkTarget)).canonicalFilePath());
    }
    if (path.startsWith(QLatin1String("usr/lib/tessary/")))
        QVERIFY(info.isExecutable());
}

void TestInstalledPackage::clientShowsItsLoginWithDataInXdgFolders()
{
    TessaryProcess client;
    client.UseProgram(Installed(QStringLiteral("usr/bin/tessary")), HomeEnvironment());
    QVERIFY2(client.Start(), qPrintable(client.Output()));
    QVERIFY2(client.Ok({"visible", "CdlgLogin"}), qPrintable(client.Output()));
    const QString data = m_home.path() + QStringLiteral("/.local/share/tessary/");
    QVERIFY2(QFileInfo(data + QStringLiteral("Data")).isDir(), qPrintable(data));
    QCOMPARE(QFileInfo(data).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    client.Kill();
}

void TestInstalledPackage::pictavoOpensAFaxAndKeepsItsListInXdgConfig()
{
    const QString fax = m_home.path() + QStringLiteral("/fax.tif");
    QFile file(fax);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(FakeFaxImage::Make(2, 1));
    file.close();
    QProcess pictavo;
    QVERIFY2(RunsFor(pictavo, Installed(QStringLiteral("usr/bin/pictavo")),
                     {fax, QStringLiteral("1")}, 3000),
             pictavo.readAll().constData());
    pictavo.kill();
    pictavo.waitForFinished();
    // The recent-file list names the fax it opened.
    QFile recent(m_home.path() + QStringLiteral("/.config/tessary/Registry.ini"));
    QVERIFY(recent.open(QIODevice::ReadOnly));
    QVERIFY(recent.readAll().contains("fax.tif"));
}

void TestInstalledPackage::sigiloStarts()
{
    QProcess sigilo;
    QVERIFY2(RunsFor(sigilo, Installed(QStringLiteral("usr/bin/sigilo")), {}, 2000),
             sigilo.readAll().constData());
    sigilo.kill();
    sigilo.waitForFinished();
}

void TestInstalledPackage::upgradeProgramsLeavePackageFilesAlone_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("Renovar") << "Renovar" << QStringList{QStringLiteral("1")} << 0;
    QTest::newRow("Swapwell") << "Swapwell" << QStringList() << 1;
}

void TestInstalledPackage::upgradeProgramsLeavePackageFilesAlone()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QProcess process;
    QVERIFY(!RunsFor(process, Installed(QStringLiteral("usr/lib/tessary/") + program), arguments,
                     10000));
    const QByteArray said = process.readAll();
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY2(said.contains("system's packages"), said.constData());
}

void TestInstalledPackage::nothingIsWrittenBelowTheInstall()
{
    const QMap<QString, QString> after = Snapshot();
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        QVERIFY2(m_before.value(it.key()) == it.value(), qPrintable(it.key()));
    QCOMPARE(after.size(), m_before.size());
}

QTEST_MAIN(TestInstalledPackage)
#include "TestInstalledPackage.moc"
