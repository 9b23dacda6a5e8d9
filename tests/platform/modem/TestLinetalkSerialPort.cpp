// A modem command on a pseudo-terminal: its answer ends the wait, and so
// does the stop of the thread that owns the port, the command still sent.
#include "LinetalkSerialPort.h"

#include <QElapsedTimer>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace
{
// Far longer than any test may take: a command given it ends early only on
// its answer or its stop.
constexpr std::chrono::milliseconds kLongWait(60000);

// The modem's end of a pseudo-terminal; the port opens the other end.
class FarEnd
{
public:
    FarEnd()
    {
        m_fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (m_fd >= 0 && grantpt(m_fd) == 0 && unlockpt(m_fd) == 0 &&
            ptsname_r(m_fd, name, sizeof name) == 0)
            m_path = name;
        fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }
    ~FarEnd() { ::close(m_fd); }

    const std::string& Path() const { return m_path; }
    void Say(const std::string& text) { QVERIFY(::write(m_fd, text.data(), text.size()) > 0); }
    // Whether something the port wrote waits here unread.
    bool Heard() const
    {
        pollfd in{m_fd, POLLIN, 0};
        return ::poll(&in, 1, 0) == 1 && (in.revents & POLLIN);
    }
    std::string Take()
    {
        char buffer[256];
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        return got > 0 ? std::string(buffer, size_t(got)) : std::string();
    }

private:
    int m_fd = -1;
    std::string m_path;
};

enum class Stop
{
    Never,
    AtOnce,
    OnceHeard, // once the modem has the command
};
} // namespace

class TestLinetalkSerialPort : public QObject
{
    Q_OBJECT

private slots:
    void commandEndsOnItsAnswerOrItsStop_data();
    void commandEndsOnItsAnswerOrItsStop();
};

void TestLinetalkSerialPort::commandEndsOnItsAnswerOrItsStop_data()
{
    QTest::addColumn<QByteArray>("answer"); // said before the command is read
    QTest::addColumn<int>("stop");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QByteArray>("final");
    QTest::newRow("answered") << QByteArray("\r\nOK\r\n") << int(Stop::Never) << true
                              << QByteArray("OK");
    QTest::newRow("answered, a stop never asked")
        << QByteArray("\r\nERROR\r\n") << int(Stop::Never) << true << QByteArray("ERROR");
    QTest::newRow("silent, stopped before")
        << QByteArray() << int(Stop::AtOnce) << false << QByteArray();
    QTest::newRow("silent, stopped while waiting")
        << QByteArray() << int(Stop::OnceHeard) << false << QByteArray();
}

void TestLinetalkSerialPort::commandEndsOnItsAnswerOrItsStop()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, stop);
    QFETCH(bool, answered);
    QFETCH(QByteArray, final);
    FarEnd modem;
    QVERIFY(!modem.Path().empty());
    LinetalkSerialPort port;
    QCOMPARE(port.Open(modem.Path()), LinetalkSerialPort::Status::Ok);
    if (Stop(stop) == Stop::AtOnce)
        port.SetStop([] { return true; });
    else if (Stop(stop) == Stop::OnceHeard)
        port.SetStop([&modem] { return modem.Heard(); });
    if (!answer.isEmpty())
        modem.Say(answer.toStdString());

    std::string said;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(port.Command("AT", kLongWait, &said, nullptr), answered);
    QVERIFY2(timer.elapsed() < kLongWait.count(), "the command waited out its time");
    QCOMPARE(QByteArray::fromStdString(said), final);
    QCOMPARE(QByteArray::fromStdString(modem.Take()), QByteArray("AT\r"));
}

QTEST_GUILESS_MAIN(TestLinetalkSerialPort)
#include "TestLinetalkSerialPort.moc"
