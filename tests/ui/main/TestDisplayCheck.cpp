// Whether a window program may make its QApplication: a display that
// answers, or a platform that needs none; a display that accepts the
// connection and never answers is given up on.

#include "DisplayCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
const char* const kVariables[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};

// A display number no X server of this machine uses.
int FreeDisplay()
{
    for (int number = 700; number < 1000; ++number)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            return number;
    return -1;
}

// The environment as a row wants it, put back afterwards.
class Environment
{
public:
    Environment()
    {
        for (const char* name : kVariables)
            m_saved.append(qgetenv(name));
    }
    ~Environment()
    {
        for (int i = 0; i < m_saved.size(); ++i)
            Set(kVariables[i], m_saved.at(i));
    }
    static void Set(const char* name, const QByteArray& value)
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

private:
    QList<QByteArray> m_saved;
};
} // namespace

class TestDisplayCheck : public QObject
{
    Q_OBJECT

private slots:
    void answer_data();
    void answer();
    void silentDisplayIsGivenUp();
    void answeringXServer();
};

void TestDisplayCheck::answer_data()
{
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QByteArray>("display"); // "free": a display nothing serves
    QTest::addColumn<QByteArray>("wayland"); // "listening": a socket that takes connections
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("reason");
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << false
                                 << "没有图形显示（DISPLAY 和 WAYLAND_DISPLAY 都没有设置）";
    QTest::newRow("a display nothing serves") << QByteArray() << QByteArray("free") << QByteArray()
                                              << false << "显示 DISPLAY=:%1 没有应答";
    QTest::newRow("offscreen needs none")
        << QByteArray("offscreen") << QByteArray() << QByteArray() << true << "";
    QTest::newRow("minimal, with its options")
        << QByteArray("minimal:enable_fonts") << QByteArray("free") << QByteArray() << true << "";
    QTest::newRow("xcb asked for, no DISPLAY")
        << QByteArray("xcb") << QByteArray() << QByteArray() << false << "没有设置 DISPLAY";
    QTest::newRow("xcb, then offscreen")
        << QByteArray("xcb;offscreen") << QByteArray() << QByteArray() << true << "";
    QTest::newRow("a Wayland compositor listening")
        << QByteArray() << QByteArray() << QByteArray("listening") << true << "";
    QTest::newRow("X silent, Wayland listening")
        << QByteArray() << QByteArray("free") << QByteArray("listening") << true << "";
    QTest::newRow("a Wayland socket that is gone")
        << QByteArray("wayland") << QByteArray() << QByteArray("gone") << false
        << "显示 WAYLAND_DISPLAY=%2 没有应答";
}

void TestDisplayCheck::answer()
{
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, wayland);
    QFETCH(bool, usable);
    QFETCH(QString, reason);
    const int free = FreeDisplay();
    QVERIFY(free > 0);
    QTemporaryDir folder;
    QLocalServer compositor;
    const QString socket = folder.filePath(QStringLiteral("wayland-0"));
    if (wayland == "listening")
        QVERIFY(compositor.listen(socket));
    Environment environment;
    Environment::Set("QT_QPA_PLATFORM", platform);
    Environment::Set("DISPLAY",
                     display == "free" ? QByteArray(":") + QByteArray::number(free) : display);
    Environment::Set("WAYLAND_DISPLAY",
                     wayland.isEmpty() ? QByteArray() : QFile::encodeName(socket));

    const DisplayCheck::Answer answer = DisplayCheck::Ask();
    QCOMPARE(answer.usable, usable);
    if (reason.contains(QLatin1String("%1")))
        reason = reason.arg(free);
    if (reason.contains(QLatin1String("%2")))
        reason = reason.arg(socket);
    QCOMPARE(answer.reasonZh, reason);
    QCOMPARE(answer.reasonEn.isEmpty(), reason.isEmpty());
}

// As after "ssh -X" with nothing behind the forwarded display: the server
// takes the connection and never answers. The check gives up at its bound.
void TestDisplayCheck::silentDisplayIsGivenUp()
{
    QTcpServer silent;
    int number = 800; // apart from the numbers the programs' test leaves silent
    while (number < 1000 && !silent.listen(QHostAddress::LocalHost, quint16(6000 + number)))
        ++number;
    QVERIFY(silent.isListening());
    Environment environment;
    Environment::Set("QT_QPA_PLATFORM", QByteArray());
    Environment::Set("WAYLAND_DISPLAY", QByteArray());
    Environment::Set("DISPLAY", "127.0.0.1:" + QByteArray::number(number));
    const DisplayCheck::Answer answer = DisplayCheck::Ask(300);
    QVERIFY(!answer.usable);
    QCOMPARE(answer.reasonEn,
             QStringLiteral("the display DISPLAY=127.0.0.1:%1 does not answer").arg(number));
}

// A real X server, where one can be started here.
void TestDisplayCheck::answeringXServer()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed");
    // Xvfb chooses a free number itself and names it on its standard output,
    // so no other test's display is ever taken for this one's.
    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine() || server.state() == QProcess::NotRunning, 30000);
    if (server.state() == QProcess::NotRunning)
        QSKIP("Xvfb did not start");
    bool named = false;
    const int number = server.readLine().trimmed().toInt(&named);
    QVERIFY(named);
    {
        Environment environment;
        Environment::Set("QT_QPA_PLATFORM", QByteArray());
        Environment::Set("WAYLAND_DISPLAY", QByteArray());
        Environment::Set("DISPLAY", ":" + QByteArray::number(number));
        const DisplayCheck::Answer answer = DisplayCheck::Ask();
        QVERIFY2(answer.usable, qPrintable(answer.reasonEn));
    }
    server.terminate();
    QVERIFY(server.waitForFinished(30000));
}

QTEST_GUILESS_MAIN(TestDisplayCheck)
#include "TestDisplayCheck.moc"
