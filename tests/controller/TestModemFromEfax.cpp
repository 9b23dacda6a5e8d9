#include "CObjModemRecv.h"
#include "EfaxCaller.h"
#include "EfaxLine.h"
#include "EmulatedModem.h"
#include "ModemFixture.h"
#include "ModemInbox.h"
#include "PtyModemPort.h"
#include "TiffFixture.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace
{
using PtyModemPort::kPort;

const char* const kCaller = "075512345678";
} // namespace

// The receiver against a caller it did not write: efax, a Class 1 host,
// dialling through a second T.31 modem on the same emulated line, which
// keeps the time of a telephone line in command and data mode alike.
class TestModemFromEfax : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("efax")).isEmpty())
            QSKIP("efax is not installed (scripts/setup installs it)");
    }

    void calls_data()
    {
        QTest::addColumn<QString>("resolutions");
        QTest::addColumn<int>("bitRate");
        QTest::addColumn<int>("killInPage"); // 0: efax runs to its end
        QTest::addColumn<bool>("staysOnLine");
        QTest::addColumn<QString>("lastText");
        QTest::addColumn<int>("pagesKept");

        QTest::newRow("3 pages fine, 14400")
            << "FFF" << 14400 << 0 << false << "[接收传真成功 ]" << 3;
        QTest::newRow("2 fine + 1 standard, 14400")
            << "FFS" << 14400 << 0 << false << "[接收传真成功 ]" << 3;
        QTest::newRow("9600") << "F" << 9600 << 0 << false << "[接收传真成功 ]" << 1;
        QTest::newRow("4800") << "S" << 4800 << 0 << false << "[接收传真成功 ]" << 1;
        QTest::newRow("efax killed in page 2: page 1 kept as incomplete")
            << "FFF" << 14400 << 2 << false << "[接收传真出现错误 ]" << 1;
        QTest::newRow("the caller never hangs up")
            << "S" << 14400 << 0 << true << "[接收传真成功 ]" << 1;
    }
    void calls()
    {
        QFETCH(QString, resolutions);
        QFETCH(int, bitRate);
        QFETCH(int, killInPage);
        QFETCH(bool, staysOnLine);
        QFETCH(QString, lastText);
        QFETCH(int, pagesKept);

        EfaxCaller::Line line;
        QVERIFY(line.SetUp(resolutions));
        EmulatedModem& modem = line.modem;
        ModemFixture& f = line.f;
        const QStringList& pageFiles = line.pageFiles;

        f.StartReceiver(1, true, kPort);
        QVERIFY(f.PumpUntilText("[准备接收 ]"));

        EmulatedModem::Call call;
        call.callerId = {{"DATE", "1214"}, {"NMBR", kCaller}};
        call.ringGapMs = 1000;
        call.callerStaysOnLine = staysOnLine;
        modem.PlaceCall(call);
        QProcess efax;
        EfaxCaller::Start(efax, modem, bitRate, pageFiles);
        QVERIFY(efax.waitForStarted());
        if (killInPage > 0)
        {
            // The training check is the first fast signal, each page one more.
            QVERIFY(f.PumpUntil([&] { return modem.CallerFastSignals() > killInPage; }, 90000));
            QTest::qWait(800);
            efax.kill();
        }
        QVERIFY2(f.PumpUntil([&] { return f.events.texts.contains(lastText); }, 120000),
                 efax.readAll().constData());
        QCOMPARE(f.events.CountText(QStringLiteral("[开始接收传真 ]")), 1);
        QVERIFY(f.PumpUntil([&] { return f.events.newFaxes == 1; }));
        const double seconds = (EmulatedModem::NowMs() - modem.FirstRingMs()) / 1000.0;
        VerifyFaxInInbox(f, kCaller, pagesKept, killInPage > 0,
                         [](const QImage& sent, const QImage& received)
                         { return EfaxLine::SameBelowHeader(sent, received); });
        if (killInPage == 0)
        {
            const double limit =
                EfaxLine::LineLimitSeconds(bitRate, resolutions, QFileInfo(f.sendFile).size());
            qInfo("first ring to stored fax %.1f s, the line's limit %.1f s, ratio %.2f", seconds,
                  limit, seconds / limit);
        }
        // The receiver hangs up and waits for the next call, whatever the caller does.
        QTRY_VERIFY_WITH_TIMEOUT(modem.HostHungUp(), 20000);
        QVERIFY(f.PumpUntilText("[准备接收 ]", 2));
        if (killInPage == 0)
        {
            // efax may have ended already while the events were pumped, and
            // waitForFinished() says false for a program that has ended.
            QVERIFY2(efax.state() == QProcess::NotRunning || efax.waitForFinished(30000),
                     efax.readAll().constData());
            QCOMPARE(efax.exitCode(), 0);
        }
    }
};

QTEST_MAIN(TestModemFromEfax)
#include "TestModemFromEfax.moc"
