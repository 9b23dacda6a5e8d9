#include "CObjModemFaxQueue.h"
#include "CObjModemRecv.h"
#include "FaxInfoTypes.h"
#include "ModemFixture.h"
#include "ModemInbox.h"
#include "TiffFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <tiffio.h>

namespace
{
// A receiver that runs no call, on a hub of its own in a program folder of
// its own.
class IdleReceiver
{
public:
    ~IdleReceiver()
    {
        CObjModemRecv::FreeInstance();
        CObjMain::Release();
    }
    CObjModemRecv* operator->() const { return m_receiver; }

private:
    TempProgramFolder m_folder;
    CObjModemRecv* m_receiver = CObjModemRecv::Instance(*GetObjMain());
};
} // namespace

class TestCObjModemRecv : public QObject
{
    Q_OBJECT

private slots:
    // Scripted calls from ring to stored fax, or to the reason there is none.
    void sessions_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("ringNumber");
        QTest::addColumn<bool>("autoAnswer");
        QTest::addColumn<int>("answerNowAfterRings"); // 0: nobody presses "立即应答"
        QTest::addColumn<QString>("lastText");        // what the monitor shows last
        QTest::addColumn<int>("rings");               // ring reports up to then
        QTest::addColumn<bool>("received");
        QTest::addColumn<QByteArray>("caller");
        QTest::addColumn<QString>("logText");

        const QByteArray head = "audio fast\nringgap 400\n";
        QTest::newRow("3 rings, ring number 3: answered at the third")
            << head + "call\n ring 3\n giveup 8000\n fax %SEND%\n"
            << 3 << true << 0 << "[接收传真成功 ]" << 3 << true << QByteArray()
            << "modem接收 成功()";
        QTest::newRow("automatic answer off: answered on 立即应答")
            << head + "call\n ring 40\n fax %SEND%\n"
            << 2 << false << 4 << "[接收传真成功 ]" << 4 << true << QByteArray() << "";
        // A caller that gives up leaves no rings for the next call to count.
        QTest::newRow("abandoned after 1 ring, ring number 2: the next call answered at its second")
            << head + "call\n ring 1\nwait 300\ncall\n ring 2\n giveup 8000\n fax %SEND%\n"
            << 2 << true << 0 << "[接收传真成功 ]" << 1 + 2 << true << QByteArray() << "";
        QTest::newRow("2 rings then a pause, ring number 3: the next call answered at its third")
            << head + "call\n ring 2\nwait 300\ncall\n ring 3\n giveup 8000\n fax %SEND%\n"
            << 3 << true << 0 << "[接收传真成功 ]" << 2 + 3 << true << QByteArray() << "";
        QTest::newRow("caller id: the number after the last blank of the NMBR line")
            << head + "call\n callerid DATE = 1214\n callerid NMBR = 075512345678\n ring 2\n"
                      " giveup 8000\n fax %SEND%\n"
            << 2 << true << 0 << "[接收传真成功 ]" << 2 << true << QByteArray("075512345678")
            << "modem接收 成功(075512345678)";
        QTest::newRow("the line dies during the session: an error, no fax")
            << head + "call\n ring 1\n giveup 8000\n fax %SEND%\n cut 4000\n"
            << 1 << true << 0 << "[接收传真出现错误 ]" << 1 << false << QByteArray()
            << "modem接收 出错()";
    }
    void sessions()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, ringNumber);
        QFETCH(bool, autoAnswer);
        QFETCH(int, answerNowAfterRings);
        QFETCH(QString, lastText);
        QFETCH(int, rings);
        QFETCH(bool, received);
        QFETCH(QByteArray, caller);
        QFETCH(QString, logText);

        ModemFixture f;
        f.WriteSendFax(FakeFaxImage::Make(2, 5));
        f.WriteScript(script);
        CObjModemRecv* receiver = f.StartReceiver(ringNumber, autoAnswer);
        if (answerNowAfterRings > 0)
        {
            QVERIFY(f.PumpUntilText("[正在响铃 ]", answerNowAfterRings));
            QCOMPARE(f.events.CountText(QStringLiteral("[开始接收传真 ]")), 0);
            QCOMPARE(receiver->GetAnswerState(), int(CObjModemRecv::ANSWER_RINGING));
            receiver->AnswerNow();
        }
        QVERIFY(f.PumpUntil([&] { return f.events.texts.contains(lastText); }, 60000));
        const int last = f.events.texts.indexOf(lastText);
        const QStringList shown = f.events.texts.mid(0, last + 1);
        // Pressed after some rings, the answer comes at the next poll: more
        // rings may come first, never all the caller would ring.
        const int ringsShown = shown.count(QStringLiteral("[正在响铃 ]"));
        if (answerNowAfterRings > 0)
            QVERIFY(ringsShown >= rings && ringsShown < 40);
        else
            QCOMPARE(ringsShown, rings);
        QCOMPARE(shown.count(QStringLiteral("[开始接收传真 ]")), 1);
        if (received)
            QCOMPARE(shown.count(QStringLiteral("[接收传真页 ]")), 2);
        // Ring reports bring the monitor up; nothing else does.
        for (int i = 0; i <= last; ++i)
            QCOMPARE(bool(f.events.ringing[i]), shown[i] == QStringLiteral("[正在响铃 ]"));
        // The negotiation's steps stay in the debugger output.
        for (const QString& text : shown)
            QVERIFY2(!text.contains(QStringLiteral("DIS")) &&
                         !text.contains(QStringLiteral("DCS")) &&
                         !text.contains(QStringLiteral("Training")),
                     qPrintable(text));
        if (!caller.isEmpty())
            QVERIFY(
                shown.contains(QStringLiteral("来电号码: NMBR = ") + QString::fromUtf8(caller)));
        if (!logText.isEmpty())
            QTRY_VERIFY(f.LogCount(logText.toUtf8().constData()) == 1);

        if (received)
        {
            QVERIFY(f.PumpUntil([&] { return f.events.newFaxes == 1; }));
            VerifyFaxInInbox(f, caller);
        }
        else
        {
            f.PumpUntil([] { return false; }, 300);
            QCOMPARE(f.RecvRows(), 0);
            QCOMPARE(f.events.newFaxes, 0);
            QVERIFY(f.upload.infos.empty());
        }
        QCOMPARE(receiver->GetAnswerState() == CObjModemRecv::ANSWER_NOW, false);
    }

    // A file of 1000 bytes or less holds no page: not stored, but logged.
    void tinyFaxIsDroppedWithALogLine()
    {
        ModemFixture f;
        TiffFixture::Page blank = TiffFixture::Fax(204, 196);
        blank.height = 4;
        const QString tiny = f.folder.FilePath(QStringLiteral("tiny.tif"));
        QVERIFY(TiffFixture::Write(tiny, {blank}));
        f.sendFile = tiny;
        f.WriteScript("audio fast\nringgap 400\ncall\n ring 1\n giveup 8000\n fax %SEND%\n");
        f.StartReceiver(1, true);
        QVERIFY(f.PumpUntilText("[接收传真成功 ]"));
        QTRY_VERIFY(f.LogCount("dropped") == 1);
        QCOMPARE(f.RecvRows(), 0);
        QVERIFY(f.WaitingFiles().isEmpty());
    }

    // Nobody has logged in yet: the fax waits in the program folder, then
    // goes to the first store that opens, and is uploaded once.
    void faxBeforeLoginWaitsForTheStore()
    {
        ModemFixture f(false);
        f.WriteSendFax(FakeFaxImage::Make(2, 7));
        f.WriteScript("audio fast\nringgap 400\ncall\n callerid NMBR = 02088886666\n ring 1\n"
                      " giveup 8000\n fax %SEND%\n");
        f.StartReceiver(1, true);
        QVERIFY(f.PumpUntilText("[接收传真成功 ]"));
        QTRY_COMPARE(f.WaitingFiles().size(), 1);
        QTRY_COMPARE(f.LogCount("until the user's fax store opens"), 1);
        f.PumpUntil([] { return false; }, 300);
        QCOMPARE(f.events.newFaxes, 0);

        f.LogIn();
        QVERIFY(f.PumpUntil([&] { return f.events.newFaxes == 1; }, 10000));
        VerifyFaxInInbox(f, "02088886666");
    }

    // The user's "FaxInfo.db" cannot be opened: the fax is not numbered
    // against a dead store, and the next run's working store takes it.
    void storeThatFailedToOpenKeepsTheFax()
    {
        QByteArray send;
        QTemporaryDir between; // what outlives the first run's program folder
        const QString kept = between.path() + QStringLiteral("/ModemWaiting");
        {
            ModemFixture f(false);
            // A link into a folder that is not there: no file can be made
            // (a folder in its place would be set aside and the store made).
            QVERIFY(QDir().mkpath(f.folder.FilePath(QStringLiteral("users/alice/Data"))));
            QVERIFY(QFile::link(f.folder.FilePath(QStringLiteral("missing/FaxInfo.db")),
                                f.folder.FilePath(QStringLiteral("users/alice/Data/FaxInfo.db"))));
            f.LogIn();
            QVERIFY(f.Store() != nullptr && !f.Store()->IsOpen());
            send = FakeFaxImage::Make(3, 2);
            f.WriteSendFax(send);
            f.WriteScript("audio fast\nringgap 400\ncall\n ring 1\n giveup 8000\n fax %SEND%\n");
            f.StartReceiver(1, true);
            QVERIFY(f.PumpUntilText("[接收传真成功 ]"));
            QTRY_COMPARE(f.WaitingFiles().size(), 1);
            f.PumpUntil([] { return false; }, 2500); // past a retry
            QCOMPARE(f.events.newFaxes, 0);
            QVERIFY(f.upload.infos.empty());
            QVERIFY(
                QFile::remove(f.folder.FilePath(QStringLiteral("users/alice/Data/FaxInfo.db"))));
            // The program ends here; the test keeps its folder for the next run.
            QVERIFY(QDir().rename(f.folder.FilePath(QStringLiteral("Data/ModemWaiting")), kept));
        }
        ModemFixture next;
        QVERIFY(QDir().rename(kept, next.folder.FilePath(QStringLiteral("Data/ModemWaiting"))));
        QVERIFY(next.folder.WriteFile(QStringLiteral("send.tif"), send));
        next.sendFile = next.folder.FilePath(QStringLiteral("send.tif"));
        next.WriteScript("modem ok\n");
        next.StartReceiver(1, true);
        QVERIFY(next.PumpUntil([&] { return next.events.newFaxes == 1; }, 10000));
        VerifyFaxInInbox(next, QByteArray());
    }

    // A program folder far longer than 128 bytes: the fax path reaches the
    // library whole, and the fax is stored.
    void longProgramFolderStillReceives()
    {
        ModemFixture f(false);
        const QString deep = f.folder.Path() + QString(60, QLatin1Char('d')) + QLatin1Char('/') +
                             QString(60, QLatin1Char('e')) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(deep));
        SetAppDirOverride(GbkCodec::PathToGbk(deep));
        QVERIFY((GetAppDir() + "Modem.tiff").size() > 128);
        f.LogIn();
        f.WriteSendFax(FakeFaxImage::Make(1, 4));
        QVERIFY(QDir().mkpath(deep + QStringLiteral("Data")));
        QFile::copy(f.sendFile, deep + QStringLiteral("send.tif"));
        f.sendFile = deep + QStringLiteral("send.tif");
        QFile script(deep + QStringLiteral("Data/SimLine.txt"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("audio fast\nringgap 400\ncall\n ring 1\n giveup 8000\n fax " +
                     f.sendFile.toUtf8() + "\n");
        script.close();
        f.StartReceiver(1, true);
        const bool arrived = f.PumpUntil([&] { return f.events.newFaxes == 1; });
        SetAppDirOverride(f.folder.AppDir());
        QVERIFY(arrived);
        QCOMPARE(f.RecvRows(), 1);
    }

    // Stopping in the middle of a session at the pace of a phone line, then
    // starting again, then freeing the receiver leaves no thread behind.
    void stopAndStartDuringASessionLeavesNoThread()
    {
        ModemFixture f;
        f.WriteSendFax(FakeFaxImage::Make(3, 1));
        f.WriteScript("audio realtime\nringgap 400\ncall\n ring 1\n giveup 8000\n fax %SEND%\n");
        const int before = ThreadCount();
        CObjModemRecv* receiver = f.StartReceiver(1, true);
        QVERIFY(f.PumpUntilText("[开始接收传真 ]"));
        QVERIFY(receiver->IsRunning());
        QElapsedTimer timer;
        timer.start();
        receiver->Stop();
        // Waiting for the session would take until the caller gives up (8 s).
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!receiver->IsRunning());
        f.StartReceiver(1, true); // the session under way ends with the old line
        QVERIFY(f.PumpUntilText("[准备接收 ]", 2));
        QVERIFY(receiver->IsRunning());
        CObjModemRecv::FreeInstance();
        QTRY_COMPARE(ThreadCount(), before);
        QCOMPARE(f.events.CountText(QStringLiteral("[接收传真成功 ]")), 0);
    }

    // The modem stops working: the receiver thread ends itself (it only
    // clears its run flag), and a later start runs again.
    void deviceFailureEndsTheThreadFromWithin()
    {
        ModemFixture f;
        f.WriteScript("ringgap 400\nwait 100\nfail\n");
        CObjModemRecv* receiver = f.StartReceiver(1, true);
        QVERIFY(f.PumpUntilText("[Modem设备启动失败 ]"));
        QTRY_VERIFY(!receiver->IsRunning());
        f.WriteScript("modem ok\n");
        f.StartReceiver(1, true);
        QVERIFY(f.PumpUntilText("[准备接收 ]", 2));
        QVERIFY(receiver->IsRunning());
    }

    void callerIdParsing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("caller");
        QTest::newRow("NMBR line")
            << QByteArray("NMBR = 075512345678") << QByteArray("075512345678");
        QTest::newRow("without NMBR: unchanged") << QByteArray("NAME = ACME") << QByteArray("0100");
        QTest::newRow("NMBR without a blank: unchanged")
            << QByteArray("NMBR=123") << QByteArray("0100");
        QTest::newRow("ends in a blank: unchanged") << QByteArray("NMBR = ") << QByteArray("0100");
        QTest::newRow("last blank wins") << QByteArray("NMBR 1 2 3") << QByteArray("3");
    }
    void callerIdParsing()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, caller);
        const IdleReceiver receiver;
        receiver->TakeCallerId("NMBR = 0100");
        receiver->TakeCallerId(text.toStdString());
        QCOMPARE(QByteArray::fromStdString(receiver->GetCallerNumber()), caller);
    }

    void ringNumber_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("kept");
        QTest::newRow("5") << 5 << 5;
        QTest::newRow("0 keeps the old one") << 0 << 2;
        QTest::newRow("negative keeps the old one") << -3 << 2;
        QTest::newRow("taken as 16 bits") << 65536 + 4 << 4;
    }
    void ringNumber()
    {
        QFETCH(int, set);
        QFETCH(int, kept);
        const IdleReceiver receiver;
        receiver->SetRingNumber(set);
        QCOMPARE(receiver->GetRingNumber(), kept);
        receiver->AnswerNow(); // nothing rings: nothing changes
        QCOMPARE(receiver->GetAnswerState(), int(CObjModemRecv::ANSWER_IDLE));
        QCOMPARE(receiver->Start(StuModemParam()), 0);
        QVERIFY(!receiver->IsRunning());
    }

    void waitingFileNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<uint>("timeUp");
        QTest::addColumn<QByteArray>("caller");
        QTest::addColumn<bool>("incomplete");
        QTest::newRow("written by Keep")
            << QByteArray::fromStdString(CObjModemFaxQueue::FileName(1700000000, 3, "0755 1"))
            << true << 1700000000u << QByteArray("0755 1") << false;
        QTest::newRow("written by Keep, incomplete")
            << QByteArray::fromStdString(CObjModemFaxQueue::FileName(1700000000, 3, "0755 1", true))
            << true << 1700000000u << QByteArray("0755 1") << true;
        QTest::newRow("no caller")
            << QByteArray("0000000042-0000-.tif") << true << 42u << QByteArray() << false;
        QTest::newRow("no caller, incomplete")
            << QByteArray("0000000042-0000-.part.tif") << true << 42u << QByteArray() << true;
        QTest::newRow("another mark")
            << QByteArray("0000000042-0000-.half.tif") << false << 0u << QByteArray() << false;
        QTest::newRow("other suffix")
            << QByteArray("0000000042-0000-.tiff") << false << 0u << QByteArray() << false;
        QTest::newRow("odd hex") << QByteArray("0000000042-0000-abc.tif") << false << 0u
                                 << QByteArray() << false;
        QTest::newRow("letters in the time")
            << QByteArray("00000000x2-0000-.tif") << false << 0u << QByteArray() << false;
        QTest::newRow("short") << QByteArray("1-2-.tif") << false << 0u << QByteArray() << false;
    }
    void waitingFileNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, valid);
        QFETCH(uint, timeUp);
        QFETCH(QByteArray, caller);
        QFETCH(bool, incomplete);
        FAX_INFO_RECV record;
        QCOMPARE(CObjModemFaxQueue::ParseFileName(name.toStdString(), &record), valid);
        if (!valid)
            return;
        QCOMPARE(uint(record.time_up), timeUp);
        QCOMPARE(QByteArray::fromStdString(record.caller), caller);
        QCOMPARE(record.fax_remarks,
                 incomplete ? CObjModemFaxQueue::IncompleteRemark() : std::string());
    }
};

QTEST_GUILESS_MAIN(TestCObjModemRecv)
#include "TestCObjModemRecv.moc"
