#include "CObjModemRecv.h"
#include "EmulatedClassTwoModem.h"
#include "EmulatedModem.h"
#include "LinetalkModemLine.h"
#include "LinetalkSerialPort.h"
#include "ModemFixture.h"
#include "ModemInbox.h"
#include "PtyModemPort.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QtTest>

namespace
{
using PtyModemPort::DeviceFolder;
using PtyModemPort::kPort;
using PtyModemPort::LogOnFailure;

// The emulated modem of a row: spandsp's Class 1 modem, or the scripted
// Class 2 / 2.0 one.
class AnyModem
{
public:
    explicit AnyModem(const QString& fclass)
    {
        if (fclass == QLatin1String("1"))
            m_one = std::make_unique<EmulatedModem>();
        else
            m_two = std::make_unique<EmulatedClassTwoModem>(fclass == QLatin1String("2.0"));
    }
    EmulatedModem* ClassOne() { return m_one.get(); }
    bool IsOpen() const { return m_one ? m_one->IsOpen() : m_two->IsOpen(); }
    std::string SlavePath() const { return m_one ? m_one->SlavePath() : m_two->SlavePath(); }
    void PlaceCall(const EmulatedModem::Call& call)
    {
        m_one ? m_one->PlaceCall(call) : m_two->PlaceCall(call);
    }
    bool HostHungUp() const { return m_one ? m_one->HostHungUp() : m_two->HostHungUp(); }
    // Class 2 wants DC2 before each page; Class 1 and 2.0 do not.
    bool FlowAsClassWants(const QString& fclass) const
    {
        return !m_two || m_two->HostSentDc2() == (fclass == QLatin1String("2"));
    }

private:
    std::unique_ptr<EmulatedModem> m_one;
    std::unique_ptr<EmulatedClassTwoModem> m_two;
};

} // namespace

// The receiver against a Class 1 fax modem on a pseudo-terminal: spandsp's
// emulated T.31 modem, called by a software fax machine.
class TestModemOnPty : public QObject
{
    Q_OBJECT

private slots:
    void calls_data()
    {
        QTest::addColumn<QString>("fclass"); // the fax class the modem speaks
        QTest::addColumn<int>("yDpi");
        QTest::addColumn<int>("ringNumber");
        QTest::addColumn<bool>("autoAnswer");
        QTest::addColumn<int>("answerNowAfterRings"); // 0: nobody presses "立即应答"
        QTest::addColumn<QByteArray>("caller");
        QTest::addColumn<int>("cutInPage"); // 0: the call runs to its end
        QTest::addColumn<bool>("closePort");
        QTest::addColumn<QString>("lastText");
        QTest::addColumn<int>("pagesKept");

        QTest::newRow("3 pages at 204x98, answered at the second ring")
            << "1" << 98 << 2 << true << 0 << QByteArray() << 0 << false << "[接收传真成功 ]" << 3;
        QTest::newRow("3 pages at 204x196, answered at the fourth ring")
            << "1" << 196 << 4 << true << 0 << QByteArray() << 0 << false << "[接收传真成功 ]" << 3;
        QTest::newRow("automatic answer off: answered on 立即应答")
            << "1" << 98 << 2 << false << 3 << QByteArray() << 0 << false << "[接收传真成功 ]" << 3;
        QTest::newRow("caller id") << "1" << 98 << 1 << true << 0 << QByteArray("075512345678") << 0
                                   << false << "[接收传真成功 ]" << 3;
        QTest::newRow("the caller hangs up in page 3: the first 2 kept as incomplete")
            << "1" << 98 << 1 << true << 0 << QByteArray() << 3 << false << "[接收传真出现错误 ]"
            << 2;
        QTest::newRow("the port goes away in page 2: page 1 kept as incomplete")
            << "1" << 98 << 1 << true << 0 << QByteArray() << 2 << true
            << "[Modem设备已断开,等待重新连接 ]" << 1;
        // Class 2 and 2.0 modems run T.30 themselves; the host takes the pages.
        QTest::newRow("Class 2: 2 pages at 204x98, answered at the second ring")
            << "2" << 98 << 2 << true << 0 << QByteArray() << 0 << false << "[接收传真成功 ]" << 2;
        QTest::newRow("Class 2: 2 pages at 204x196, answered at the third ring")
            << "2" << 196 << 3 << true << 0 << QByteArray() << 0 << false << "[接收传真成功 ]" << 2;
        QTest::newRow("Class 2.0: 2 pages at 204x98, answered at the first ring")
            << "2.0" << 98 << 1 << true << 0 << QByteArray() << 0 << false << "[接收传真成功 ]"
            << 2;
        QTest::newRow("Class 2.0: 2 pages at 204x196, answered at the fourth ring")
            << "2.0" << 196 << 4 << true << 0 << QByteArray() << 0 << false << "[接收传真成功 ]"
            << 2;
        QTest::newRow("Class 2.0: answered on 立即应答")
            << "2.0" << 98 << 2 << false << 2 << QByteArray() << 0 << false << "[接收传真成功 ]"
            << 2;
        QTest::newRow("Class 2: the caller hangs up in page 2: page 1 kept as incomplete")
            << "2" << 98 << 1 << true << 0 << QByteArray() << 2 << false << "[接收传真出现错误 ]"
            << 1;
        QTest::newRow("Class 2.0: the caller hangs up in page 2: page 1 kept as incomplete")
            << "2.0" << 196 << 1 << true << 0 << QByteArray() << 2 << false << "[接收传真出现错误 ]"
            << 1;
    }
    void calls()
    {
        QFETCH(QString, fclass);
        QFETCH(int, yDpi);
        QFETCH(int, ringNumber);
        QFETCH(bool, autoAnswer);
        QFETCH(int, answerNowAfterRings);
        QFETCH(QByteArray, caller);
        QFETCH(int, cutInPage);
        QFETCH(bool, closePort);
        QFETCH(QString, lastText);
        QFETCH(int, pagesKept);

        AnyModem modem(fclass);
        QVERIFY(modem.IsOpen());
        DeviceFolder devices;
        QVERIFY(devices.Link(modem.SlavePath()));
        ModemFixture f;
        LogOnFailure log;
        const int pagesSent = fclass == QLatin1String("1") ? 3 : 2;
        f.WriteSendFax(FakeFaxImage::Make(pagesSent, 3, yDpi));

        CObjModemRecv* receiver = f.StartReceiver(ringNumber, autoAnswer, kPort);
        QVERIFY(f.PumpUntilText("[准备接收 ]"));

        EmulatedModem::Call call;
        call.sendFile = f.sendFile.toStdString();
        if (!caller.isEmpty())
            call.callerId = {{"DATE", "1214"}, {"NMBR", caller.toStdString()}};
        call.cutInPage = cutInPage;
        call.closePort = closePort;
        modem.PlaceCall(call);
        if (answerNowAfterRings > 0)
        {
            QVERIFY(f.PumpUntilText("[正在响铃 ]", answerNowAfterRings));
            QCOMPARE(f.events.CountText(QStringLiteral("[开始接收传真 ]")), 0);
            receiver->AnswerNow();
        }
        QVERIFY(f.PumpUntil([&] { return f.events.texts.contains(lastText); }, 60000));
        const int last = f.events.texts.indexOf(lastText);
        const QStringList shown = f.events.texts.mid(0, last + 1);
        const int rings = shown.count(QStringLiteral("[正在响铃 ]"));
        if (answerNowAfterRings > 0)
            QVERIFY(rings >= answerNowAfterRings);
        else
            QCOMPARE(rings, ringNumber);
        QCOMPARE(shown.count(QStringLiteral("[开始接收传真 ]")), 1);
        if (!caller.isEmpty())
            QVERIFY(
                shown.contains(QStringLiteral("来电号码: NMBR = ") + QString::fromUtf8(caller)));
        if (pagesKept > 0)
        {
            QVERIFY(f.PumpUntil([&] { return f.events.newFaxes == 1; }));
            VerifyFaxInInbox(f, caller, pagesKept, cutInPage > 0);
        }
        if (closePort)
        {
            // The receiver waits for the port: the modem plugged in again
            // answers the next call.
            modem.ClassOne()->Reopen();
            QVERIFY(devices.Link(modem.SlavePath()));
            QVERIFY(f.PumpUntilText("[调制解调器已打开 ]", 2));
            call.cutInPage = 0;
            modem.PlaceCall(call);
            QVERIFY(f.PumpUntil([&] { return f.events.newFaxes == 2; }, 60000));
            QCOMPARE(f.RecvRows(), 2);
            QCOMPARE(f.events.CountText(QStringLiteral("[接收传真成功 ]")), 1);
        }
        QTRY_VERIFY(modem.HostHungUp() || closePort);
        QVERIFY(modem.FlowAsClassWants(fclass));
    }

    // Every page confirmed (MCF to the caller's EOP): the fax is whole and
    // stored as such, whatever the caller does then instead of DCN.
    void confirmedFaxIsWholeWhateverFollows_data()
    {
        QTest::addColumn<QString>("fclass");
        QTest::addColumn<int>("after"); // an EmulatedModem::AfterLastPage
        using After = EmulatedModem::AfterLastPage;
        QTest::newRow("Class 1: the caller falls silent") << "1" << int(After::Silent);
        QTest::newRow("Class 1: the caller hangs up") << "1" << int(After::HangsUp);
        QTest::newRow("Class 2: a hang-up code for the missing DCN") << "2" << int(After::Silent);
        QTest::newRow("Class 2.0: the line drops") << "2.0" << int(After::HangsUp);
    }
    void confirmedFaxIsWholeWhateverFollows()
    {
        QFETCH(QString, fclass);
        QFETCH(int, after);
        AnyModem modem(fclass);
        QVERIFY(modem.IsOpen());
        DeviceFolder devices;
        QVERIFY(devices.Link(modem.SlavePath()));
        ModemFixture f;
        LogOnFailure log;
        f.WriteSendFax(FakeFaxImage::Make(2, 3, 98));
        f.StartReceiver(1, true, kPort);
        QVERIFY(f.PumpUntilText("[准备接收 ]"));
        EmulatedModem::Call call;
        call.sendFile = f.sendFile.toStdString();
        call.afterLastPage = EmulatedModem::AfterLastPage(after);
        modem.PlaceCall(call);
        QVERIFY(f.PumpUntil([&] { return f.events.newFaxes == 1; }, 60000));
        QCOMPARE(f.events.CountText(QStringLiteral("[接收传真成功 ]")), 1);
        QCOMPARE(f.events.CountText(QStringLiteral("[接收传真出现错误 ]")), 0);
        VerifyFaxInInbox(f, QByteArray(), 2, false);
        QTRY_VERIFY(modem.HostHungUp());
    }

    // A port where no modem can be opened says why in the monitor and the
    // receiver ends, instead of waiting in silence.
    void openingFailsWithAWord_data()
    {
        QTest::addColumn<bool>("holdPort"); // another program holds the modem's port
        QTest::addColumn<QString>("text");
        QTest::newRow("a device that is no modem") << false << "[Modem设备没有应答 ]";
        QTest::newRow("held by another program") << true << "[Modem设备被其它程序占用 ]";
    }
    void openingFailsWithAWord()
    {
        QFETCH(bool, holdPort);
        QFETCH(QString, text);
        EmulatedModem modem;
        DeviceFolder devices;
        QTemporaryFile notAModem;
        QVERIFY(notAModem.open());
        QVERIFY(devices.Link(holdPort ? modem.SlavePath() : notAModem.fileName().toStdString()));
        LinetalkSerialPort other;
        if (holdPort)
            QCOMPARE(other.Open(modem.SlavePath()), LinetalkSerialPort::Status::Ok);
        ModemFixture f;
        CObjModemRecv* receiver = CObjModemRecv::Instance(*f.hub);
        StuModemParam param;
        param.strPort = kPort;
        param.strFaxFile = GetAppDir() + "Modem.tiff";
        receiver->Start(param);
        QVERIFY(f.PumpUntil([&] { return f.events.texts.contains(text); }));
        QTRY_VERIFY(!receiver->IsRunning());
    }

    // A configured modem that is not plugged in is named in the monitor; the
    // receiver waits for it and answers calls once it is there.
    void missingModemIsUsedOncePluggedIn()
    {
        EmulatedModem modem;
        DeviceFolder devices;
        ModemFixture f;
        LogOnFailure log;
        f.WriteSendFax(FakeFaxImage::Make(1, 3, 98));
        CObjModemRecv* receiver = f.StartReceiver(1, true, kPort);
        const QString missing = QStringLiteral("[未找到调制解调器 ttyUSB0，插入后将自动使用 ]");
        QVERIFY(f.PumpUntil([&] { return f.events.texts.contains(missing); }));
        QVERIFY(CObjModemRecv::IsMissingModemText(CObjModemRecv::MissingModemText(kPort)));
        QTest::qWait(700);
        QVERIFY(receiver->IsRunning());
        QCOMPARE(f.events.CountText(QStringLiteral("[Modem设备没有应答 ]")), 0);

        QVERIFY(devices.Link(modem.SlavePath()));
        QVERIFY(f.PumpUntilText("[准备接收 ]"));
        EmulatedModem::Call call;
        call.sendFile = f.sendFile.toStdString();
        modem.PlaceCall(call);
        QVERIFY(f.PumpUntil([&] { return f.events.newFaxes == 1; }, 60000));
        VerifyFaxInInbox(f, QByteArray());
    }

    // A run busy with a modem that answers nothing (its detection asks for
    // seconds) does not hold the window's thread: Stop and FreeInstance give
    // up waiting, say so in the log and go on. The run ends by itself and
    // reports nothing more; a receiver given up on is deleted then.
    void stopGoesOnWithoutASlowRun()
    {
        using std::chrono::milliseconds;
        EmulatedModem modem;
        modem.SetDeaf(true);
        DeviceFolder devices;
        QVERIFY(devices.Link(modem.SlavePath()));
        ModemFixture f;
        const int threadsBefore = ThreadCount();
        const char* const gaveUp = "Modem receiver still busy after 50 ms; going on without it";

        CObjModemRecv* receiver = f.StartReceiver(1, true, kPort);
        QTRY_VERIFY(modem.IgnoredBytes() > 0); // the detection has begun
        QVERIFY(!receiver->Stop(milliseconds(50)));
        QVERIFY(receiver->IsRunning());
        QCOMPARE(f.LogCount(gaveUp), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!receiver->IsRunning(), 30000);
        f.PumpUntil([] { return false; }, 300);
        QCOMPARE(f.events.CountText(QStringLiteral("[Modem设备没有应答 ]")), 0);

        f.StartReceiver(1, true, kPort);
        const long heard = modem.IgnoredBytes();
        QTRY_VERIFY(modem.IgnoredBytes() > heard);
        CObjModemRecv::FreeInstance(milliseconds(50));
        QCOMPARE(f.LogCount(gaveUp), 2);
        QVERIFY(CObjModemRecv::Instance(*f.hub) != receiver); // a fresh one at once
        // The old one goes with its worker once the run has ended.
        QTRY_COMPARE_WITH_TIMEOUT(ThreadCount(), threadsBefore, 30000);
        QCOMPARE(f.events.CountText(QStringLiteral("[Modem设备没有应答 ]")), 0);
    }

    // A modem that stops answering while it waits for calls is set up again
    // by the watchdog; while it stays deaf it is reported gone, and once it
    // answers again the next call is received.
    void deafModemIsSetUpAgain()
    {
        LinetalkModemLine::SetWatchdogPeriod(std::chrono::milliseconds(300));
        const auto restore =
            qScopeGuard([] { LinetalkModemLine::SetWatchdogPeriod(std::chrono::seconds(60)); });
        EmulatedModem modem;
        DeviceFolder devices;
        QVERIFY(devices.Link(modem.SlavePath()));
        ModemFixture f;
        LogOnFailure log;
        f.WriteSendFax(FakeFaxImage::Make(1, 3, 98));
        f.StartReceiver(1, true, kPort);
        QVERIFY(f.PumpUntilText("[准备接收 ]"));

        modem.SetDeaf(true);
        QVERIFY(f.PumpUntilText("[Modem设备已断开,等待重新连接 ]"));
        modem.SetDeaf(false);
        QVERIFY(f.PumpUntilText("[准备接收 ]", 2));
        EmulatedModem::Call call;
        call.sendFile = f.sendFile.toStdString();
        modem.PlaceCall(call);
        QVERIFY(f.PumpUntil([&] { return f.events.newFaxes == 1; }, 60000));
        VerifyFaxInInbox(f, QByteArray());
    }
};

QTEST_MAIN(TestModemOnPty)
#include "TestModemOnPty.moc"
