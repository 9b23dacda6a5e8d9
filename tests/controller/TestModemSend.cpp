#include "CObjConfig.h"
#include "CObjFaxInfoDB.h"
#include "CObjModemSend.h"
#include "CoverSheet.h"
#include "EfaxLine.h"
#include "EmulatedModem.h"
#include "FaxBoxes.h"
#include "GbkCodec.h"
#include "LinetalkModemSend.h"
#include "ServerTaskFixture.h"
#include "TiffFixture.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
const char* const kPort = "ttyACM0";
const char* const kNumber = "0755-5550100";

int BoxCount(CObjFaxInfoDB* db, FaxBoxes::Box box)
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
        row("no dial result: 未知原因", F::Dial, D::Timeout, 0, true);
        row("session broke: 传输错误", F::Session, D::Connected, 8, true);
        row("port held by another program: 线路忙", F::PortBusy, D::Timeout, 4, true);
        // Trying again cannot help these.
        row("refused dial string", F::Dial, D::Refused, 0, false);
        row("no modem", F::NoModem, D::Timeout, 0, false);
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
        QTest::newRow("efax takes it") << true << false << 1 << int(FaxBoxes::Succeeded) << 0;
        QTest::newRow("busy, one redial") << false << true << 2 << int(FaxBoxes::Failed) << 3;
        QTest::newRow("nobody answers, one redial")
            << false << false << 2 << int(FaxBoxes::Failed) << 5;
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
        const QString link = m_devices.filePath(QString::fromLatin1(kPort));
        QFile::remove(link);
        QVERIFY(QFile::link(QString::fromStdString(modem.CallerModemPath()), link));
        EmulatedModem::Call call;
        call.busy = busy;
        call.rings = 2;
        modem.PlaceCall(call);
        QTemporaryDir received;
        QProcess efax;
        if (efaxAnswers)
        {
            efax.setProcessChannelMode(QProcess::MergedChannels);
            efax.start(QStringLiteral("efax"),
                       {QStringLiteral("-d"), QString::fromStdString(modem.SlavePath()),
                        QStringLiteral("-w"), QStringLiteral("-iS0=1"), QStringLiteral("-r"),
                        received.filePath(QStringLiteral("recv"))});
            QByteArray said;
            QTRY_VERIFY_WITH_TIMEOUT((said += efax.readAll()).contains("waiting for activity"),
                                     30000);
        }
        const size_t requestsBefore = f.server.Requests().size();

        CObjModemSend sender;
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
        QCOMPARE(BoxCount(db, FaxBoxes::Sending), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), 180000);

        FAX_INFO_SEND fax;
        QVERIFY(db->SelectSendPool(localId, &fax));
        QCOMPARE(fax.numbers.size(), size_t(1));
        QCOMPARE(int(fax.numbers[0].error_code), reason);
        QCOMPARE(fax.numbers[0].retrytime, tries - 1);
        QCOMPARE(BoxCount(db, FaxBoxes::Sending), 0);
        QCOMPARE(BoxCount(db, FaxBoxes::Box(box)), 1);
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
        const QString link = m_devices.filePath(QString::fromLatin1(kPort));
        QFile::remove(link);
        QVERIFY(QFile::link(QString::fromStdString(modem.CallerModemPath()), link));
        EmulatedModem::Call call;
        call.busy = true;
        modem.PlaceCall(call);
        CObjModemSend sender;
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
        QCOMPARE(BoxCount(db, FaxBoxes::Failed), 1);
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
        CObjModemSend sender;
        QStringList states;
        connect(&sender, &CObjModemSend::faxChanged, this,
                [&](quint32 localId)
                {
                    FAX_INFO_SEND fax;
                    QString row;
                    if (db->SelectSendPool(localId, &fax))
                        for (const FAX_INFO_NUMBER& number : fax.numbers)
                            row += QString::number(number.state_code);
                    states << row + QLatin1Char('/') + QString::number(fax.fi_state_ind);
                });
        QSignalSpy idle(&sender, &CObjModemSend::idle);
        const uint32_t localId = sender.SendCreated({created}).value(created);
        sender.Pause(localId);
        const QStringList paused{"000/0", "100/0", "100/6", "300/6"};
        QTRY_COMPARE_WITH_TIMEOUT(states, paused, 30000);
        // The first call has ended and nothing else was started.
        QVERIFY(!sender.IsIdle());
        QVERIFY(idle.isEmpty());
        QCOMPARE(BoxCount(db, FaxBoxes::Sending), 1);

        if (stop)
            sender.Stop(localId);
        else
            sender.Continue(localId);
        QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), 30000);
        QCOMPARE(states, paused + after);
        QCOMPARE(BoxCount(db, FaxBoxes::Failed), 1);
        // A pause or a continue of an ended fax changes nothing.
        sender.Pause(localId);
        sender.Continue(localId);
        QCOMPARE(states, paused + after);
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
        CObjModemSend sender;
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
        QCOMPARE(BoxCount(db, FaxBoxes::Failed), 1);
    }

private:
    QTemporaryDir m_devices;
};

QTEST_MAIN(TestModemSend)
#include "TestModemSend.moc"
