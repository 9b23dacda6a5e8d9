// A modem line's thread sees its stop inside its modem commands: a line
// ended while a modem that fell silent is asked for an answer ends at once,
// not after the command's wait, and reports no loss of a port still there.
#include "EmulatedModem.h"
#include "Linetalk.h"
#include "LinetalkModemLine.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace
{
// How long the line waits for a modem command's answer; a line that sees its
// stop ends well within half of it.
constexpr int kCommandWaitMs = 2000;

// The codes the line reports, in order.
class Events
{
public:
    LinetalkModemLine::Sink Sink()
    {
        return [this](int code, const std::string&)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_codes.push_back(code);
        };
    }
    int Count(int code) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(std::count(m_codes.begin(), m_codes.end(), code));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_codes;
};
} // namespace

class TestLinetalkModemLine : public QObject
{
    Q_OBJECT

private slots:
    void endCutsACommandsWaitShort_data();
    void endCutsACommandsWaitShort();
};

void TestLinetalkModemLine::endCutsACommandsWaitShort_data()
{
    QTest::addColumn<bool>("portLostFirst");
    // The watchdog asks a modem that fell silent whether it still answers.
    QTest::newRow("the watchdog's question") << false;
    // Its port reported lost, the line sets the modem up again and again.
    QTest::newRow("setting the modem up again") << true;
}

void TestLinetalkModemLine::endCutsACommandsWaitShort()
{
    QFETCH(bool, portLostFirst);
    LinetalkModemLine::SetWatchdogPeriod(std::chrono::milliseconds(300));
    const auto restore =
        qScopeGuard([] { LinetalkModemLine::SetWatchdogPeriod(std::chrono::seconds(60)); });
    EmulatedModem modem;
    QVERIFY(modem.IsOpen());
    Events events;
    LinetalkSerialPort::Status status = LinetalkSerialPort::Status::Failed;
    auto line = LinetalkModemLine::Open(
        modem.SlavePath(), events.Sink(), [](const std::string&) {}, &status);
    QVERIFY(line);
    line->StartWaiting();

    modem.SetDeaf(true);
    if (portLostFirst)
        QTRY_VERIFY_WITH_TIMEOUT(events.Count(MODEM_EVENT_PORT_LOST) == 1, 60000);
    const long heard = modem.IgnoredBytes();
    QTRY_VERIFY_WITH_TIMEOUT(modem.IgnoredBytes() > heard, 60000); // a command waits
    const int lost = events.Count(MODEM_EVENT_PORT_LOST);
    QElapsedTimer timer;
    timer.start();
    line.reset();
    QVERIFY2(timer.elapsed() < kCommandWaitMs / 2, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(events.Count(MODEM_EVENT_PORT_LOST), lost);
}

QTEST_GUILESS_MAIN(TestLinetalkModemLine)
#include "TestLinetalkModemLine.moc"
