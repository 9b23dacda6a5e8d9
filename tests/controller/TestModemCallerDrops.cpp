#include "CObjModemRecv.h"
#include "EfaxCaller.h"
#include "EmulatedModem.h"
#include "ModemFixture.h"
#include "PtyModemPort.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace
{
using PtyModemPort::kPort;

// Which signals on the line are counted to find the moment the caller drops.
enum class Signals
{
    HostFrames,   // ours: CSI/DIS, CFR, MCF
    CallerFrames, // the caller's: TSI/DCS, MPS, EOP
    CallerFast,   // the caller's training check, then one per page
};

int Count(const EmulatedModem& modem, Signals kind)
{
    switch (kind)
    {
    case Signals::HostFrames:
        return modem.HostFrameSignals();
    case Signals::CallerFrames:
        return modem.CallerFrameSignals();
    case Signals::CallerFast:
        return modem.CallerFastSignals();
    }
    return 0;
}

// The caller's hang-up reaches our modem only as silence on the line.
void PlaceModemCall(EmulatedModem& modem)
{
    EmulatedModem::Call call;
    call.callerId = {{"DATE", "1214"}, {"NMBR", "075512345678"}};
    call.ringGapMs = 1000;
    call.hangUpUnheard = true;
    modem.PlaceCall(call);
}
} // namespace

Q_DECLARE_METATYPE(Signals)

// A caller that hangs up in any phase of a call, on a line that keeps real
// time: efax dialling through a second emulated modem is killed while a
// signal of that phase is on the line. The receiver ends the call, hangs
// up and answers the next call, which arrives whole.
class TestModemCallerDrops : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("efax")).isEmpty())
            QSKIP("efax is not installed (scripts/setup installs it)");
    }

    void nextCallIsAnswered_data()
    {
        QTest::addColumn<Signals>("kind");
        QTest::addColumn<int>("count");   // the signal of that kind the caller drops in
        QTest::addColumn<int>("afterMs"); // this far into it

        QTest::newRow("during our DIS") << Signals::HostFrames << 1 << 600;
        QTest::newRow("during the caller's TSI/DCS") << Signals::CallerFrames << 1 << 700;
        QTest::newRow("during the training check") << Signals::CallerFast << 1 << 700;
        QTest::newRow("during a page") << Signals::CallerFast << 2 << 1500;
        QTest::newRow("during MPS") << Signals::CallerFrames << 2 << 700;
        QTest::newRow("during EOP") << Signals::CallerFrames << 3 << 700;
    }
    void nextCallIsAnswered()
    {
        QFETCH(Signals, kind);
        QFETCH(int, count);
        QFETCH(int, afterMs);

        EfaxCaller::Line line;
        QVERIFY(line.SetUp(QStringLiteral("SS")));
        EmulatedModem& modem = line.modem;
        ModemFixture& f = line.f;
        const QStringList& pageFiles = line.pageFiles;
        f.StartReceiver(1, true, kPort);
        QVERIFY(f.PumpUntilText("[准备接收 ]"));

        PlaceModemCall(modem);
        QProcess dropping;
        EfaxCaller::Start(dropping, modem, 14400, pageFiles);
        QVERIFY(dropping.waitForStarted());
        QVERIFY2(f.PumpUntil([&] { return Count(modem, kind) >= count; }, 90000),
                 dropping.readAll().constData());
        f.PumpUntil([] { return false; }, afterMs);
        dropping.kill();
        QVERIFY(dropping.waitForFinished(10000));

        // T.30's timers bound how long a call can hang on; the receiver then
        // hangs up and waits for the next ring.
        QVERIFY(f.PumpUntil([&] { return modem.HostHungUp(); }, 60000));
        QVERIFY(f.PumpUntilText("[准备接收 ]", 2, 30000));

        const int faxesBefore = f.events.newFaxes;
        PlaceModemCall(modem);
        QProcess whole;
        EfaxCaller::Start(whole, modem, 14400, pageFiles.mid(0, 1));
        QVERIFY(whole.waitForStarted());
        QVERIFY2(f.PumpUntilText("[接收传真成功 ]", 1, 120000), whole.readAll().constData());
        QVERIFY(f.PumpUntil([&] { return f.events.newFaxes == faxesBefore + 1; }));
        QVERIFY2(whole.state() == QProcess::NotRunning || whole.waitForFinished(30000),
                 whole.readAll().constData());
        QCOMPARE(whole.exitCode(), 0);
    }
};

QTEST_MAIN(TestModemCallerDrops)
#include "TestModemCallerDrops.moc"
