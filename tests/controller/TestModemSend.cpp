#include "CObjConfig.h"
#include "CObjFaxInfoDB.h"
#include "CObjModemSend.h"
#include "CoverSheet.h"
#include "EfaxLine.h"
#include "EmulatedModem.h"
#include "FaxBoxes.h"
#include "FaxSendStates.h"
#include "GbkCodec.h"
#include "LinetalkModemSend.h"
#include "ScriptedClassOneModem.h"
#include "ServerTaskFixture.h"
#include "TiffFixture.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace
{
const char* const kPort = "ttyACM0";
const char* const kNumber = "0755-5550100";

int BoxCount(CObjFaxInfoDB* db, FaxBoxCatalogue::Box box)
{
    return db->QueryInt("SELECT COUNT(*) FROM tb_SendPool WHERE " +
                        FaxBoxes::Where(box, POOL_SEND) + ";");
}

// An outbox fax as the compose window stores it: its row and its image.
uint32_t StoreCreated(CObjFaxInfoDB* db, const QVector<TiffFixture::Page>& pages,
                      const char* cover = "", const std::vector<std::string>& numbers = {kNumber})
{
    FAX_INFO_CREATE row;
    row.fax_seq_id = db->NextCreateSeq();
    row.Flags = LOCAL_BOX_WAIT_SEND;
    row.fax_subject = "modem";
    row.called_nums = numbers;
    row.fax_pages = uint16_t(pages.size());
    row.cover_name = cover;
    const QString image = GbkCodec::PathFromGbk(db->GetFaxFilePath(row.fax_seq_id, POOL_CREATE));
    QDir().mkpath(QFileInfo(image).path());
    if (!TiffFixture::Write(image, pages) || !db->InsertCreatePool(row))
        return 0;
    return row.fax_seq_id;
}
} // namespace

// Faxes sent through the local modem as the client keeps them: a sent-box
// fax of the local range, its number's states as the calls go, the boxes
// and the reasons, redials as the options say, nothing asked of the server;
// on the emulated line that keeps real time, efax answering or nobody.
class TestModemSend : public QObject
{
    Q_OBJECT

    // The port the sender is set to: a link to the modem's pseudo-terminal.
    bool LinkPort(const std::string& target) const
    {
        const QString link = m_devices.filePath(QString::fromLatin1(kPort));
        QFile::remove(link);
        return QFile::link(QString::fromStdString(target), link);
    }

    // efax waits on the answering modem for the call and receives into
    // files named from prefix.
    static void StartAnswering(QProcess& efax, const EmulatedModem& modem, const QString& prefix)
    {
        efax.setProcessChannelMode(QProcess::MergedChannels);
        efax.start(QStringLiteral("efax"),
                   {QStringLiteral("-d"), QString::fromStdString(modem.SlavePath()),
                    QStringLiteral("-w"), QStringLiteral("-iS0=1"), QStringLiteral("-r"), prefix});
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += efax.readAll()).contains("waiting for activity"), 30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_devices.isValid());
        qputenv("LINETALK_DEVICE_DIR", m_devices.path().toUtf8());
    }

    void reasons_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("dial");
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("redial");
        using F = LinetalkModemSend::Failure;
        using D = LinetalkDialResult;
        const auto row = [](const char* name, F failure, D dial, int reason, bool redial)
        { QTest::newRow(name) << int(failure) << int(dial) << reason << redial; };
        row("busy: 被叫用户忙", F::Dial, D::Busy, 3, true);
        row("no answer: 被叫无应答", F::Dial, D::NoAnswer, 5, true);
        row("no carrier: 被叫摘机没给信号", F::Dial, D::NoCarrier, 6, true);
        row("no dial tone: 线路忙", F::Dial, D::NoDialTone, 4, true);
        row("no dial result: 被叫无应答", F::Dial, D::Timeout, 5, true);
        row("session broke: 传输错误", F::Session, D::Connected, 8, true);
        row("port held by another program: 线路忙", F::PortBusy, D::Timeout, 4, true);
        // Tried again once the modem may be back.
        row("modem gone mid-call: Modem设备已断开", F::ModemLost, D::Connected, 100, true);
        row("modem gone while dialling: Modem设备已断开", F::ModemLost, D::PortLost, 100, true);
        // Trying again cannot help these.
        row("no modem on the port: Modem设备已断开", F::NoModem, D::Timeout, 100, false);
        row("refused dial string", F::Dial, D::Refused, 0, false);
        row("nothing to dial", F::BadNumber, D::Timeout, 0, false);
    }
    void reasons()
    {
        QFETCH(int, failure);
        QFETCH(int, dial);
        QFETCH(int, reason);
        QFETCH(bool, redial);
        QCOMPARE(int(CObjModemSend::ReasonCode(failure, dial)), reason);
        QCOMPARE(CObjModemSend::WorthRedial(failure, dial), redial);
    }

    void sends_data()
    {
        QTest::addColumn<bool>("efaxAnswers");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("tries");
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("reason");
        QTest::newRow("efax takes it")
            << true << false << 1 << int(FaxBoxCatalogue::Succeeded) << 0;
        QTest::newRow("busy, one redial")
            << false << true << 2 << int(FaxBoxCatalogue::Failed) << 3;
        QTest::newRow("nobody answers, one redial")
            << false << false << 2 << int(FaxBoxCatalogue::Failed) << 5;
    }
    void sends()
    {
        QFETCH(bool, efaxAnswers);
        QFETCH(bool, busy);
        QFETCH(int, tries);
        QFETCH(int, box);
        QFETCH(int, reason);
        if (efaxAnswers && QStandardPaths::findExecutable(QStringLiteral("efax")).isEmpty())
            QSKIP("efax is not installed (scripts/setup installs it)");
        ServerTaskFixture f;
        f.LogIn();
        QVERIFY(f.Connect());
        CObjConfig::Instance()->SetString(CONFIG_USB_COM, kPort);
        CObjConfig::Instance()->SetInt(CONFIG_MODEM_REDIALS, 1);
        CObjConfig::Instance()->SetInt(CONFIG_MODEM_REDIAL_GAP, 0);
        CObjFaxInfoDB* db = f.hub->GetFaxInfoDB();
        const QVector<TiffFixture::Page> pages{TiffFixture::Fax(204, 98)};
        const uint32_t created = StoreCreated(db, pages);
        QVERIFY(created != 0);

        EmulatedModem modem(EmulatedModem::Pace::RealTime);
        QVERIFY(LinkPort(modem.CallerModemPath()));
        EmulatedModem::Call call;
        call.busy = busy;
        call.rings = 2;
        modem.PlaceCall(call);
        QTemporaryDir received;
        QProcess efax;
        if (efaxAnswers)
            StartAnswering(efax, modem, received.filePath(QStringLiteral("recv")));
        const size_t requestsBefore = f.server.Requests().size();

        CObjModemSend sender(*f.hub);
        QStringList states; // the number's state at each change
        connect(&sender, &CObjModemSend::faxChanged, this,
                [&](quint32 localId)
                {
                    FAX_INFO_SEND fax;
                    if (db->SelectSendPool(localId, &fax) && fax.numbers.size() == 1)
                        states << QString::number(fax.numbers[0].state_code);
                });
        QSignalSpy idle(&sender, &CObjModemSend::idle);
        const QMap<uint, uint> ids = sender.SendCreated({created});
        QCOMPARE(ids.size(), 1);
        const uint32_t localId = ids.value(created);
        QVERIFY(CObjFaxInfoDB::IsLocalSend(localId));
        FAX_INFO_CREATE gone;
        QVERIFY(!db->SelectCreatePool(created, &gone));
        QCOMPARE(BoxCount(db, FaxBoxCatalogue::Sending), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), 180000);

        FAX_INFO_SEND fax;
        QVERIFY(db->SelectSendPool(localId, &fax));
        QCOMPARE(fax.numbers.size(), size_t(1));
        QCOMPARE(int(fax.numbers[0].error_code), reason);
        QCOMPARE(fax.numbers[0].retrytime, tries - 1);
        QCOMPARE(BoxCount(db, FaxBoxCatalogue::Sending), 0);
        QCOMPARE(BoxCount(db, FaxBoxCatalogue::Box(box)), 1);
        // waiting (0) only between tries; sending (1) for each call, then the end.
        QStringList expected{QStringLiteral("0")};
        for (int i = 0; i < tries; ++i)
            expected << QStringLiteral("1") << (i + 1 < tries ? QStringLiteral("0") : QString());
        expected.last() = efaxAnswers ? QStringLiteral("2") : QStringLiteral("3");
        QCOMPARE(states, expected);
        QCOMPARE(modem.DialledNumber(), std::string("07555550100"));
        // Neither uploaded nor asked about.
        QCOMPARE(f.server.Requests().size(), requestsBefore);
        if (!efaxAnswers)
            return;
        if (!efax.waitForFinished(20000))
            efax.kill();
        const QStringList files =
            QDir(received.path()).entryList({QStringLiteral("recv.*")}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), pages.size());
        const QImage sent =
            TiffFixture::ReadPages(GbkCodec::PathFromGbk(db->GetFaxFilePath(localId, POOL_SEND)))
                .value(0);
        QVERIFY(EfaxLine::SameBelowHeader(
            sent, TiffFixture::ReadPages(received.filePath(files.value(0))).value(0), 0));
    }

    // The modem is unplugged while a page goes out: the number waits with
    // the reason the user can act on, and is sent once the modem is back.
    void modemUnpluggedMidPageIsTriedAgain()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("efax")).isEmpty())
            QSKIP("efax is not installed (scripts/setup installs it)");
        ServerTaskFixture f;
        f.LogIn();
        CObjConfig::Instance()->SetString(CONFIG_USB_COM, kPort);
        CObjConfig::Instance()->SetInt(CONFIG_MODEM_REDIALS, 1);
        CObjConfig::Instance()->SetInt(CONFIG_MODEM_REDIAL_GAP, 10);
        CObjFaxInfoDB* db = f.hub->GetFaxInfoDB();
        const uint32_t created = StoreCreated(db, {TiffFixture::Fax(204, 98)});
        EmulatedModem modem(EmulatedModem::Pace::RealTime);
        QVERIFY(LinkPort(modem.CallerModemPath()));
        EmulatedModem::Call call;
        call.rings = 2;
        modem.PlaceCall(call);
        QTemporaryDir received;
        QProcess efax;
        StartAnswering(efax, modem, received.filePath(QStringLiteral("recv")));

        CObjModemSend sender(*f.hub);
        QSignalSpy idle(&sender, &CObjModemSend::idle);
        const uint32_t localId = sender.SendCreated({created}).value(created);
        QTRY_VERIFY_WITH_TIMEOUT(modem.CallerFastSignals() >= 2, 90000); // the page is under way
        QTest::qWait(1000);
        modem.UnplugCallerModem();
        FAX_INFO_SEND fax;
        QTRY_VERIFY_WITH_TIMEOUT(WaitsForFirstRedial(db, localId, &fax), 30000);
        QCOMPARE(FaxSendStates::FailReasonText(fax.numbers.at(0).error_code),
                 QStringLiteral("Modem设备已断开"));
        // The answering side starts afresh, and the modem is plugged in
        // again before the redial: the fax goes through.
        efax.kill();
        QVERIFY(efax.waitForFinished(10000));
        modem.PlugCallerModemIn();
        QVERIFY(LinkPort(modem.CallerModemPath()));
        modem.PlaceCall(call);
        QProcess again;
        StartAnswering(again, modem, received.filePath(QStringLiteral("again")));
        QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), 180000);
        QVERIFY(db->SelectSendPool(localId, &fax));
        QCOMPARE(int(fax.numbers.at(0).state_code), int(FAX_NUMBER_SENT));
        QCOMPARE(int(fax.numbers.at(0).error_code), 0);
        if (!again.waitForFinished(20000))
            again.kill();
        QCOMPARE(QDir(received.path()).entryList({QStringLiteral("again.*")}, QDir::Files).size(),
                 1);
    }

    // The far end hangs up while a page goes out and the modem says NO
    // CARRIER: not one more byte of the page reaches the modem (it takes
    // them as commands now), the hang-up follows at once, and the number
    // waits for its redial as after any broken session (传输错误).
    void farEndDropMidPageEndsTheCall()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("efax")).isEmpty())
            QSKIP("efax is not installed (scripts/setup installs it)");
        ServerTaskFixture f;
        f.LogIn();
        CObjConfig::Instance()->SetString(CONFIG_USB_COM, kPort);
        CObjConfig::Instance()->SetInt(CONFIG_MODEM_REDIALS, 1);
        CObjConfig::Instance()->SetInt(CONFIG_MODEM_REDIAL_GAP, 3600);
        CObjFaxInfoDB* db = f.hub->GetFaxInfoDB();
        TiffFixture::Page fine = TiffFixture::Fax(204, 196);
        fine.height = 2286; // some seconds of page data at any bit rate
        const uint32_t created = StoreCreated(db, {fine});
        EmulatedModem modem(EmulatedModem::Pace::RealTime);
        QVERIFY(LinkPort(modem.CallerModemPath()));
        EmulatedModem::Call call;
        call.rings = 2;
        call.dropInCallerPage = 1;
        call.cutAfterMs = 1000;
        modem.PlaceCall(call);
        QTemporaryDir received;
        QProcess efax;
        StartAnswering(efax, modem, received.filePath(QStringLiteral("recv")));

        CObjModemSend sender(*f.hub);
        const uint32_t localId = sender.SendCreated({created}).value(created);
        FAX_INFO_SEND fax;
        QTRY_VERIFY_WITH_TIMEOUT(WaitsForFirstRedial(db, localId, &fax), 120000);
        QVERIFY(modem.CallerDropped());
        const std::string after = modem.WrittenAfterDrop();
        QCOMPARE(PageBytes(after), 0);
        QVERIFY2(after.compare(0, 3, "ATH") == 0, after.substr(0, 40).c_str());
        qInfo("NO CARRIER to ATH: %ld ms", modem.HangUpAfterDropMs());
        QCOMPARE(FaxSendStates::FailReasonText(fax.numbers.at(0).error_code),
                 QStringLiteral("传输错误"));
        efax.kill();
        efax.waitForFinished(10000);
    }

    void farEndTimings_data()
    {
        using Reply = ScriptedClassOneModem::AbortReply;
        QTest::addColumn<int>("preambleMs");
        QTest::addColumn<bool>("stallCfr");
        QTest::addColumn<int>("abortReply");
        QTest::addColumn<int>("abortsAfterConnect");
        // A modem says CONNECT to the dial on the far end's first flags; its
        // first frame comes a preamble later (about 1 s on a line).
        QTest::newRow("first frame 0.1 s after CONNECT") << 100 << false << int(Reply::Ok) << 0;
        QTest::newRow("first frame 1.0 s after CONNECT") << 1000 << false << int(Reply::Ok) << 0;
        // A response whose frame never follows its CONNECT is cut short by
        // the host; modems answer that with or without DLE ETX first.
        QTest::newRow("stalled response cut short, answered by OK")
            << 0 << true << int(Reply::Ok) << 1;
        QTest::newRow("stalled response cut short, answered by DLE ETX and OK")
            << 0 << true << int(Reply::DleEtxOk) << 1;
    }
    // A scripted far end with the timings of a line: the host waits for
    // each frame as T.30 times it, never cuts its own first receive short,
    // and takes a receive it cut short as ended by the modem's OK alone.
    void farEndTimings()
    {
        QFETCH(int, preambleMs);
        QFETCH(bool, stallCfr);
        QFETCH(int, abortReply);
        QFETCH(int, abortsAfterConnect);
        ServerTaskFixture f;
        const uint32_t created = OnePageFaxForTheModem(f);
        QVERIFY(created != 0);
        CObjFaxInfoDB* db = f.hub->GetFaxInfoDB();
        ScriptedClassOneModem::Script script;
        script.preambleMs = preambleMs;
        script.stallCfr = stallCfr;
        script.abortReply = ScriptedClassOneModem::AbortReply(abortReply);
        ScriptedClassOneModem modem(script);
        QVERIFY(modem.IsOpen());
        QVERIFY(LinkPort(modem.SlavePath()));

        CObjModemSend sender(*f.hub);
        QSignalSpy idle(&sender, &CObjModemSend::idle);
        const uint32_t localId = sender.SendCreated({created}).value(created);
        QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), 120000);
        QCOMPARE(modem.AbortsBeforeFirstFrame(), 0);
        QCOMPARE(modem.AbortsAfterConnect(), abortsAfterConnect);
        QCOMPARE(modem.PagesConfirmed(), 1);
        QVERIFY(modem.HostSaidGoodbye());
        QVERIFY(modem.HostHungUp());
        FAX_INFO_SEND fax;
        QVERIFY(db->SelectSendPool(localId, &fax));
        QCOMPARE(int(fax.numbers.at(0).state_code), int(FAX_NUMBER_SENT));
        QCOMPARE(BoxCount(db, FaxBoxCatalogue::Succeeded), 1);
    }

    // 停止 on a fax whose number waits to be called again: no more calls,
    // the fax ends in 发送失败 as stopped by the user.
    void stopWhileWaitingToRedial()
    {
        ServerTaskFixture f;
        f.LogIn();
        CObjConfig::Instance()->SetString(CONFIG_USB_COM, kPort);
        CObjConfig::Instance()->SetInt(CONFIG_MODEM_REDIALS, 3);
        CObjConfig::Instance()->SetInt(CONFIG_MODEM_REDIAL_GAP, 3600);
        CObjFaxInfoDB* db = f.hub->GetFaxInfoDB();
        const uint32_t created = StoreCreated(db, {TiffFixture::Fax(204, 98)});
        EmulatedModem modem(EmulatedModem::Pace::RealTime);
        QVERIFY(LinkPort(modem.CallerModemPath()));
        EmulatedModem::Call call;
        call.busy = true;
        modem.PlaceCall(call);
        CObjModemSend sender(*f.hub);
        QSignalSpy idle(&sender, &CObjModemSend::idle);
        const uint32_t localId = sender.SendCreated({created}).value(created);
        FAX_INFO_SEND fax;
        QTRY_VERIFY_WITH_TIMEOUT(db->SelectSendPool(localId, &fax) &&
                                     fax.numbers.at(0).retrytime == 1 &&
                                     fax.numbers.at(0).state_code == 0,
                                 60000);
        QVERIFY(!sender.IsIdle());
        sender.Stop(localId);
        QVERIFY(sender.IsIdle());
        QCOMPARE(idle.size(), 1);
        QVERIFY(db->SelectSendPool(localId, &fax));
        QCOMPARE(int(fax.numbers.at(0).state_code), 3);
        QCOMPARE(int(fax.fi_state_ind), 5);
        QCOMPARE(BoxCount(db, FaxBoxCatalogue::Failed), 1);
    }

    void pauseHoldsTheOtherNumbers_data()
    {
        QTest::addColumn<bool>("stop");         // 停止 instead of 继续 after the pause
        QTest::addColumn<QStringList>("after"); // the states after the paused call ended
        // Each change as the numbers' states (0 waiting, 1 sending, 3 failed)
        // and the task's (0 正常, 1 发送完毕, 5 用户停止, 6 用户暂停).
        QTest::newRow("继续: the held numbers are called in turn")
            << false << QStringList{"300/0", "310/0", "330/0", "331/0", "333/1"};
        QTest::newRow("停止: the held numbers fail uncalled") << true << QStringList{"333/5"};
    }
    // 暂停 on a fax of three numbers while its first is being called: that
    // call ends as it would, the other two are held until 继续 or 停止.
    void pauseHoldsTheOtherNumbers()
    {
        QFETCH(bool, stop);
        QFETCH(QStringList, after);
        ServerTaskFixture f;
        f.LogIn();
        CObjConfig::Instance()->SetString(CONFIG_USB_COM, "ttyNONE"); // each call fails at once
        CObjFaxInfoDB* db = f.hub->GetFaxInfoDB();
        const uint32_t created =
            StoreCreated(db, {TiffFixture::Fax(204, 98)}, "", {"101", "102", "103"});
        QVERIFY(created != 0);
        CObjModemSend sender(*f.hub);
        QStringList states;
        connect(&sender, &CObjModemSend::faxChanged, this,
                [&](quint32 localId) { states << States(db, {localId}); });
        QSignalSpy idle(&sender, &CObjModemSend::idle);
        const uint32_t localId = sender.SendCreated({created}).value(created);
        sender.Pause(localId);
        const QStringList paused{"000/0", "100/0", "100/6", "300/6"};
        QTRY_COMPARE_WITH_TIMEOUT(states, paused, 30000);
        // The first call has ended and nothing else was started.
        QVERIFY(!sender.IsIdle());
        QVERIFY(idle.isEmpty());
        QCOMPARE(BoxCount(db, FaxBoxCatalogue::Sending), 1);

        if (stop)
            sender.Stop(localId);
        else
            sender.Continue(localId);
        QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), 30000);
        QCOMPARE(states, paused + after);
        QCOMPARE(BoxCount(db, FaxBoxCatalogue::Failed), 1);
        // A pause or a continue of an ended fax changes nothing.
        sender.Pause(localId);
        sender.Continue(localId);
        QCOMPARE(states, paused + after);
    }

    void restartTakesUpTheUnendedFaxes_data()
    {
        // Two faxes sent together (101 and 102, then 201); the client quits
        // while the call to 101 is under way, after what the user did then.
        // States as the numbers' states and the task's, as above.
        QTest::addColumn<QString>("before");         // "pause"/"stop" fax 1 or 2, or nothing
        QTest::addColumn<QStringList>("atQuit");     // the faxes as the quit left them
        QTest::addColumn<QStringList>("calls");      // numbers called after the restart
        QTest::addColumn<QStringList>("afterCalls"); // the faxes once those calls ended
        QTest::addColumn<QStringList>("continued");  // numbers called on 继续 of the held fax
        QTest::addColumn<QStringList>("end");        // the faxes once every call ended
        const QStringList ended{"33/1", "3/1"};
        QTest::newRow("quit during a call: it is made again, then the rest in order")
            << "" << QStringList{"10/0", "0/0"} << QStringList{"101", "102", "201"} << ended
            << QStringList{} << ended;
        QTest::newRow("fax paused during its call stays paused, the other goes")
            << "pause 1" << QStringList{"10/6", "0/0"} << QStringList{"201"}
            << QStringList{"00/6", "3/1"} << QStringList{"101", "102"} << ended;
        QTest::newRow("queued fax paused stays paused, the other goes")
            << "pause 2" << QStringList{"10/0", "0/6"} << QStringList{"101", "102"}
            << QStringList{"33/1", "0/6"} << QStringList{"201"} << ended;
        QTest::newRow("fax stopped during its call ends, never called again")
            << "stop 1" << QStringList{"13/5", "0/0"} << QStringList{"201"}
            << QStringList{"33/5", "3/1"} << QStringList{} << QStringList{"33/5", "3/1"};
    }
    // A restart is a new sender over the same store: the faxes the user
    // asked to send are taken up again, none forgotten, none sent twice.
    void restartTakesUpTheUnendedFaxes()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, atQuit);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, afterCalls);
        QFETCH(QStringList, continued);
        QFETCH(QStringList, end);
        ServerTaskFixture f;
        f.LogIn();
        CObjConfig::Instance()->SetString(CONFIG_USB_COM, "ttyNONE"); // each call fails at once
        CObjFaxInfoDB* db = f.hub->GetFaxInfoDB();
        const uint32_t first = StoreCreated(db, {TiffFixture::Fax(204, 98)}, "", {"101", "102"});
        const uint32_t second = StoreCreated(db, {TiffFixture::Fax(204, 98)}, "", {"201"});
        QVERIFY(first != 0 && second != 0);
        QList<uint32_t> faxes;
        {
            CObjModemSend sender(*f.hub);
            const QMap<uint, uint> ids = sender.SendCreated({first, second});
            faxes = {ids.value(first), ids.value(second)};
            const uint32_t target = faxes.value(before.endsWith('2') ? 1 : 0);
            if (before.startsWith("pause"))
                sender.Pause(target);
            else if (before.startsWith("stop"))
                sender.Stop(target);
        } // quit: the call under way never reports back
        QCOMPARE(States(db, faxes), atQuit);

        CObjModemSend sender(*f.hub);
        QStringList called; // each number as its call starts
        connect(&sender, &CObjModemSend::faxChanged, this,
                [&](quint32 localId)
                {
                    FAX_INFO_SEND fax;
                    if (db->SelectSendPool(localId, &fax))
                        for (const FAX_INFO_NUMBER& number : fax.numbers)
                            if (number.state_code == FAX_NUMBER_SENDING)
                                called << QString::fromStdString(number.num);
                });
        QSignalSpy idle(&sender, &CObjModemSend::idle);
        sender.Resume();
        QTRY_COMPARE_WITH_TIMEOUT(States(db, faxes), afterCalls, 30000);
        QCOMPARE(called, calls);
        // Taken up once: another Resume calls nobody again.
        sender.Resume();
        QCOMPARE(called, calls);
        const int held = afterCalls.indexOf(QRegularExpression(QStringLiteral(".*/6")));
        QCOMPARE(BoxCount(db, FaxBoxCatalogue::Sending), held >= 0 ? 1 : 0);
        QCOMPARE(sender.IsIdle(), held < 0);
        if (held >= 0)
        {
            QVERIFY(idle.isEmpty());
            sender.Continue(faxes.value(held));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), 30000);
        QCOMPARE(called, calls + continued);
        QCOMPARE(States(db, faxes), end);
    }

    // The fax taken up after a restart really goes out through the modem:
    // efax on the emulated line receives it.
    void resumedFaxIsSentThroughTheModem()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("efax")).isEmpty())
            QSKIP("efax is not installed (scripts/setup installs it)");
        ServerTaskFixture f;
        const uint32_t created = OnePageFaxForTheModem(f);
        QVERIFY(created != 0);
        CObjFaxInfoDB* db = f.hub->GetFaxInfoDB();
        const QString link = m_devices.filePath(QString::fromLatin1(kPort));
        QFile::remove(link);
        uint32_t localId = 0;
        {
            // No modem at the port yet: the client quits before the call ends.
            CObjModemSend sender(*f.hub);
            localId = sender.SendCreated({created}).value(created);
        }
        QCOMPARE(States(db, {localId}), QStringList{"1/0"});

        EmulatedModem modem(EmulatedModem::Pace::RealTime);
        QVERIFY(QFile::link(QString::fromStdString(modem.CallerModemPath()), link));
        EmulatedModem::Call call;
        call.rings = 2;
        modem.PlaceCall(call);
        QTemporaryDir received;
        QProcess efax;
        efax.setProcessChannelMode(QProcess::MergedChannels);
        efax.start(QStringLiteral("efax"),
                   {QStringLiteral("-d"), QString::fromStdString(modem.SlavePath()),
                    QStringLiteral("-w"), QStringLiteral("-iS0=1"), QStringLiteral("-r"),
                    received.filePath(QStringLiteral("recv"))});
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += efax.readAll()).contains("waiting for activity"), 30000);

        CObjModemSend sender(*f.hub);
        QSignalSpy idle(&sender, &CObjModemSend::idle);
        sender.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), 180000);
        QCOMPARE(States(db, {localId}), QStringList{"2/1"});
        QCOMPARE(BoxCount(db, FaxBoxCatalogue::Succeeded), 1);
        QCOMPARE(modem.DialledNumber(), std::string("07555550100"));
        if (!efax.waitForFinished(20000))
            efax.kill();
        QCOMPARE(QDir(received.path()).entryList({QStringLiteral("recv.*")}, QDir::Files).size(),
                 1);
    }

    // The cover the service would put in front goes in front of the modem's
    // pages too; a port with no modem fails the number at once, for good.
    void coverGoesInFront()
    {
        CoverSheet::SetTemplateFolder(QStringLiteral(FAX_SOURCE_DIR "/Resources/Cover/"));
        ServerTaskFixture f;
        f.LogIn();
        CObjConfig::Instance()->SetString(CONFIG_USB_COM, "ttyNONE");
        CObjFaxInfoDB* db = f.hub->GetFaxInfoDB();
        const uint32_t created = StoreCreated(db, {TiffFixture::Fax(204, 98)}, "business");
        QVERIFY(created != 0);
        CObjModemSend sender(*f.hub);
        QSignalSpy idle(&sender, &CObjModemSend::idle);
        const uint32_t localId = sender.SendCreated({created}).value(created);
        QVERIFY(localId != 0);
        QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), 30000);
        FAX_INFO_SEND fax;
        QVERIFY(db->SelectSendPool(localId, &fax));
        QCOMPARE(int(fax.fax_pages), 2);
        QCOMPARE(
            TiffFixture::ReadPages(GbkCodec::PathFromGbk(db->GetFaxFilePath(localId, POOL_SEND)))
                .size(),
            2);
        QCOMPARE(int(fax.numbers.at(0).state_code), 3);
        QCOMPARE(fax.numbers.at(0).retrytime, 0);
        QCOMPARE(BoxCount(db, FaxBoxCatalogue::Failed), 1);
    }

private:
    // The user logged in, the modem chosen, no redials, a one-page fax in
    // the outbox: its id (0 when it could not be stored).
    static uint32_t OnePageFaxForTheModem(ServerTaskFixture& f)
    {
        f.LogIn();
        CObjConfig::Instance()->SetString(CONFIG_USB_COM, kPort);
        CObjConfig::Instance()->SetInt(CONFIG_MODEM_REDIALS, 0);
        return StoreCreated(f.hub->GetFaxInfoDB(), {TiffFixture::Fax(204, 98)});
    }

    // The bytes of what a program wrote to its modem that are no command
    // line ("AT...", ended by CR): page data the modem would take as commands.
    static int PageBytes(const std::string& written)
    {
        int bytes = 0;
        size_t at = 0;
        while (at < written.size())
        {
            const size_t end = written.find('\r', at);
            const bool command =
                written.compare(at, 2, "AT") == 0 && end != std::string::npos &&
                std::all_of(written.begin() + long(at), written.begin() + long(end),
                            [](char c) { return c >= 0x20 && c < 0x7F; });
            if (command)
            {
                at = end + 1;
                continue;
            }
            ++bytes;
            ++at;
        }
        return bytes;
    }

    // The fax's one number failed once and waits to be called again.
    static bool WaitsForFirstRedial(CObjFaxInfoDB* db, uint32_t localId, FAX_INFO_SEND* fax)
    {
        return db->SelectSendPool(localId, fax) && fax->numbers.at(0).retrytime == 1 &&
               fax->numbers.at(0).state_code == FAX_NUMBER_WAITING;
    }

    // Each fax's numbers' states and its task state, as "330/1".
    static QStringList States(CObjFaxInfoDB* db, const QList<uint32_t>& faxes)
    {
        QStringList states;
        for (uint32_t localId : faxes)
        {
            FAX_INFO_SEND fax;
            QString row;
            if (db->SelectSendPool(localId, &fax))
                for (const FAX_INFO_NUMBER& number : fax.numbers)
                    row += QString::number(number.state_code);
            states << row + QLatin1Char('/') + QString::number(fax.fi_state_ind);
        }
        return states;
    }
    QTemporaryDir m_devices;
};

QTEST_MAIN(TestModemSend)
#include "TestModemSend.moc"
