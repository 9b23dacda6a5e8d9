// Every window program started where no display answers (over ssh, with a
// forwarded display nothing serves, or none at all): it says why in Chinese
// and English and ends, never aborted by Qt; Setvane does its work in the
// terminal; the fax client's commands still run.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace
{
// A display number no X server of this machine uses.
QString FreeDisplay()
{
    for (int number = 900; number < 1000; ++number)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            return QStringLiteral(":%1").arg(number);
    return QString();
}

QString Program(const QString& name)
{
    return qEnvironmentVariable("FAX_BIN_DIR") + QLatin1Char('/') + name;
}

// Root runs Setvane only as the user nobody: as root it would install the
// printer into this machine's print system.
bool CanRunAsNobody()
{
    QProcess probe;
    probe.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                 QStringLiteral("--clear-groups"), QStringLiteral("id"), QStringLiteral("-u")});
    return probe.waitForFinished(30000) && probe.exitCode() == 0 &&
           probe.readAllStandardOutput().trimmed() != "0";
}
} // namespace

class TestProgramsWithoutDisplay : public QObject
{
    Q_OBJECT

private slots:
    void saysWhyAndEnds_data();
    void saysWhyAndEnds();
};

void TestProgramsWithoutDisplay::saysWhyAndEnds_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("displaySet"); // a display that nothing serves, or none
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("stderrHas");
    QTest::addColumn<QString>("stdoutHas");
    for (const bool displaySet : {true, false})
    {
        const QString how =
            displaySet ? QStringLiteral(", display silent") : QStringLiteral(", no display");
        const QString reasonZh =
            displaySet ? QStringLiteral("没有应答") : QStringLiteral("都没有设置");
        const QString reasonEn = displaySet ? QStringLiteral("does not answer")
                                            : QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY");
        for (const char* program : {"Tessary", "Pictavo", "Sigilo"})
            QTest::newRow(qPrintable(program + how))
                << program << QStringList() << displaySet << 1
                << QStringList{QStringLiteral("%1 需要图形桌面").arg(program), reasonZh,
                               QStringLiteral("%1 needs a desktop").arg(program), reasonEn}
                << QString();
        QTest::newRow(qPrintable("Pictavo with a fax" + how))
            << "Pictavo" << QStringList{QStringLiteral("fax.tif"), QStringLiteral("0")}
            << displaySet << 1 << QStringList{QStringLiteral("Pictavo needs a desktop")}
            << QString();
        // The fax client hears that nothing is left to do.
        QTest::newRow(qPrintable("Renovar" + how))
            << "Renovar" << QStringList{QStringLiteral("1")} << displaySet << 0
            << QStringList{QStringLiteral("Renovar 需要图形桌面"),
                           QStringLiteral("Renovar needs a desktop")}
            << QString();
        // Not root: the terminal form tells how to run it, in both languages.
        const QStringList sudo{QStringLiteral("需要管理员权限"),
                               QStringLiteral("needs administrator rights"),
                               QStringLiteral("sudo")};
        QTest::newRow(qPrintable("Setvane" + how))
            << "Setvane" << QStringList() << displaySet << 1
            << (displaySet ? QStringList{QStringLiteral("在终端中安装")} + sudo : sudo)
            << QString();
        // The commands need no display, as before.
        QTest::newRow(qPrintable("Tessary --help" + how))
            << "Tessary" << QStringList{QStringLiteral("--help")} << displaySet << 0
            << QStringList() << "tessary --list BOX";
        QTest::newRow(qPrintable("Tessary --list without an account" + how))
            << "Tessary" << QStringList{QStringLiteral("--list"), QStringLiteral("inbox")}
            << displaySet << 3 << QStringList() << QString();
    }
}

void TestProgramsWithoutDisplay::saysWhyAndEnds()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, displaySet);
    QFETCH(int, exitCode);
    QFETCH(QStringList, stderrHas);
    QFETCH(QString, stdoutHas);
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("DISPLAY"));
    if (displaySet)
        env.insert(QStringLiteral("DISPLAY"), FreeDisplay());
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    QString command = Program(program);
    if (program == QLatin1String("Setvane") && geteuid() == 0)
    {
        if (!CanRunAsNobody())
            QSKIP("root runs Setvane here only as the user nobody, through setpriv");
        arguments = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                QStringLiteral("--clear-groups"), command} +
                    arguments;
        command = QStringLiteral("setpriv");
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    process.start(command, arguments);
    QVERIFY2(process.waitForFinished(60000), qPrintable(program));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(err));
    QCOMPARE(process.exitCode(), exitCode);
    for (const QString& text : stderrHas)
        QVERIFY2(err.contains(text), qPrintable(err));
    QVERIFY2(out.contains(stdoutHas), qPrintable(out));
}

QTEST_GUILESS_MAIN(TestProgramsWithoutDisplay)
#include "TestProgramsWithoutDisplay.moc"
