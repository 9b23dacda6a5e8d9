/*
 * Tests of the Linetalk fax library run against a scripted phone line, plus direct tests of the
 * script reader LinetalkScript. LineFixture writes a script to the program folder's
 * "Data/SimLine.txt" and starts the library with a callback that records each event's code and
 * text under one mutex. The fixture unloads the library when it is destroyed. The session tests
 * keep a strict order: detect the modem, wait for that phase to end, init the modem, wait until it
 * can answer, then receive. The Wait helpers pump events between these steps, and the tests then
 * check event counts and the port's state.
 */
#include "EmulatedModem.h"
#include "FakeFaxImage.h"
#include "Linetalk.h"
#include "LinetalkScript.h"
#include "TempProgramFolder.h"
#include "TiffFixture.h"

#include <QtTest>

#include <cstring>
#include <mutex>
#include <tiffio.h>
#include <vector>

namespace
{
// The events the library hands to its callback, in order.
std::mutex g_mutex;
// g_codes and g_texts grow in step, because Collect pushes to both under one lock. Index i of each
// list belongs to the same event.
std::vector<int> g_codes;
std::vector<std::string> g_texts;

// A null text is stored as an empty string, so the text list never falls behind the code list.
int Collect(unsigned code, const char* text)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_codes.push_back(int(code));
    g_texts.push_back(text ? text : "");
    return 1;
}

// Returns a copy taken under the lock, so counting never reads the vector while Collect is pushing
// to it.
std::vector<int> Codes()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_codes;
}

// Counts over one snapshot. After a two-page fax, CountOf(MODEM_EVENT_RECV_PAGE) gives 2.
int CountOf(int code)
{
    const std::vector<int> codes = Codes();
    return int(std::count(codes.begin(), codes.end(), code));
}

// The library prepared on a program folder whose "Data/SimLine.txt" holds the
// script; unloaded at the end.
class LineFixture
{
public:
    // The event lists are cleared first, so counts left by an earlier test don't add to this one.
    // The tests check that initResult is 0 before they use the library.
    explicit LineFixture(const QByteArray& script)
    {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_codes.clear();
            g_texts.clear();
        }
        folder.WriteFile(QStringLiteral("Data/SimLine.txt"), script);
        FM_INIT_PARAM init{};
        std::strcpy(init.szLogFile, (folder.AppDir() + "Data/faxmodemdebug.log").c_str());
        std::strcpy(init.szWorkDir, (folder.AppDir() + "Data/").c_str());
        init.pfnCallBack = Collect;
        initResult = fmAPInitLibrary(&init);
    }
    ~LineFixture() { fmAPIUnLoadLibrary(); }

    // Delivers events until a phase ends; false when none ends in time.
    bool WaitPhaseEnd(int ms = 20000)
    {
        // Each call to fmAPIWaitCallBackEvent delivers events, and a return of 1 is taken as the
        // end of a phase. The clock is read only between calls, so one slow call can carry the
        // wait past ms.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            if (fmAPIWaitCallBackEvent() == 1)
                return true;
        return false;
    }

    // Delivers events until the state is reached.
    bool WaitState(int state, int ms = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
        {
            // The return value is ignored here, so a phase that ends along the way does not stop
            // the loop. Only the port reaching the state does.
            fmAPIWaitCallBackEvent();
            if (fmAPIGetState(port) == state)
                return true;
        }
        return false;
    }

    // Delivers events until one with the code has come.
    bool WaitEvent(int code, int ms = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        // The count is checked before each call, so an event already collected returns at once
        // without pumping more.
        while (timer.elapsed() < ms && CountOf(code) == 0)
            fmAPIWaitCallBackEvent();
        // The count is checked again after the loop, so an event delivered during the last call
        // still counts.
        return CountOf(code) > 0;
    }

    bool Receive(const QString& into)
    {
        // The parameter block is zero-filled before the file and port are copied in. The call
        // counts as success only when fmAPIRecvFax returns 0.
        FM_RECV_PARAM recv{};
        std::strcpy(recv.szFaxFile, into.toUtf8().constData());
        std::strcpy(recv.szPort, port);
        return fmAPIRecvFax(port, &recv) == 0;
    }

    TempProgramFolder folder;
    // "SIMLINE" is the scripted line. Other port names are treated as serial devices (see
    // detectionEndsItsPhase).
    char port[FM_PORT_MAX] = "SIMLINE";
    // Stays -1 only until the constructor stores what fmAPIInitLibrary returned.
    int initResult = -1;
};

// For "/s.tif" the result is "audio fast\nringgap 100\ncall\n  ring 1\n  fax /s.tif\n". Extra text
// is appended after the fax line, so indented lines such as "  cut 5000\n" stay inside the call.
QByteArray CallScript(const QString& sendFile, const QByteArray& extra = QByteArray())
{
    return "audio fast\nringgap 100\ncall\n  ring 1\n  fax " + sendFile.toUtf8() + "\n" + extra;
}
} // namespace

class TestLinetalk : public QObject
{
    Q_OBJECT

private slots:
    void scriptReads_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("rings");
        QTest::addColumn<QString>("fax");
        QTest::addColumn<int>("waitMs");

        // Empty text parses into no steps, and scriptReads then returns before reading steps[0].
        QTest::newRow("empty: a line that never rings") << QByteArray() << 0 << 0 << "" << 0;
        // A relative fax path is joined to the base folder given to Parse: "send.tif" becomes
        // "/base/send.tif".
        QTest::newRow("a call with comments")
            << QByteArray("# demo\ncall # one\n  ring 3\n  fax send.tif\n") << 1 << 3
            << "/base/send.tif" << 0;
        // A wait before the call shows up as the first step's waitMs. An absolute path with a
        // space is kept whole.
        QTest::newRow("absolute fax path, silence before the call")
            << QByteArray("wait 250\ncall\nring 2\nfax /tmp/x y.tif\n") << 1 << 2 << "/tmp/x y.tif"
            << 250;
        // "fail" after a call makes a second step, so steps is 2 here.
        QTest::newRow("a failure after a call")
            << QByteArray("call\nring 1\nwait 10\nfail\n") << 2 << 1 << "" << 0;
        QTest::newRow("caller waits after the last ring")
            << QByteArray("call\nring 1\ngiveup 9000\n") << 1 << 1 << "" << 0;
    }
    void scriptReads()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, steps);
        QFETCH(int, rings);
        QFETCH(QString, fax);
        QFETCH(int, waitMs);
        LinetalkScript script;
        std::string error;
        // On failure, error holds the reason, and QVERIFY2 prints it.
        QVERIFY2(script.Parse(text.toStdString(), "/base/", &error), error.c_str());
        QCOMPARE(int(script.steps.size()), steps);
        if (steps == 0)
            return;
        QCOMPARE(script.steps[0].rings, rings);
        QCOMPARE(QString::fromStdString(script.steps[0].faxFile), fax);
        QCOMPARE(script.steps[0].waitMs, waitMs);
    }

    void scriptRefusesWhatItCannotPlay_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown command")
            << QByteArray("call\ndial 5\n") << "line 2: unknown command dial";
        QTest::newRow("ring outside a call")
            << QByteArray("ring 2\n") << "line 1: ring outside a call";
        QTest::newRow("negative rings")
            << QByteArray("call\nring -1\n") << "line 2: ring wants a number in range";
        QTest::newRow("trailing words")
            << QByteArray("call\nring 2 times\n") << "line 2: more than ring expects";
        QTest::newRow("bad modem state")
            << QByteArray("modem maybe\n") << "line 1: modem wants ok, absent or busy";
        QTest::newRow("fax without a file")
            << QByteArray("call\nfax\n") << "line 2: fax wants a file";
    }
    void scriptRefusesWhatItCannotPlay()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        LinetalkScript script;
        std::string why;
        // Each error names the line and the cause. A refused script leaves no steps behind.
        QVERIFY(!script.Parse(text.toStdString(), "/", &why));
        QCOMPARE(QString::fromStdString(why), error);
        QVERIFY(script.steps.empty());
    }

    // Whatever the detection finds, it ends its phase, so a caller waiting
    // for the phase end never hangs.
    void detectionEndsItsPhase_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QByteArray>("port");
        QTest::addColumn<int>("result");
        // Detection returns 0 when a modem is found. The failure rows show -1, -2 and -4 for the
        // different causes.
        QTest::newRow("simulated modem") << QByteArray("modem ok\n") << QByteArray("SIMLINE") << 0;
        QTest::newRow("no modem answers")
            << QByteArray("modem absent\n") << QByteArray("SIMLINE") << -1;
        QTest::newRow("port held elsewhere")
            << QByteArray("modem busy\n") << QByteArray("SIMLINE") << -2;
        QTest::newRow("broken script")
            << QByteArray("call\nring x\n") << QByteArray("SIMLINE") << -1;
        // Serial ports are looked up in the test's device folder (see init).
        QTest::newRow("serial port without a device: unplugged")
            << QByteArray() << QByteArray("ttyUSB9") << -4;
        QTest::newRow("a device that is no modem") << QByteArray() << QByteArray("ttyS7") << -1;
        QTest::newRow("port name reaching outside the device folder")
            << QByteArray() << QByteArray("../ttyUSB9") << -1;
        QTest::newRow("emulated Class 1 modem") << QByteArray() << QByteArray("ttyUSB0") << 0;
        QTest::newRow("emulated modem, a full path")
            << QByteArray() << QByteArray("/ttyUSB0") << -1;
    }
    void detectionEndsItsPhase()
    {
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, port);
        QFETCH(int, result);
        EmulatedModem modem;
        QTemporaryDir devices;
        // The device folder holds ttyUSB0, a link to the emulated modem, and ttyS7, an empty
        // ordinary file.
        QVERIFY(QFile::link(QString::fromStdString(modem.SlavePath()),
                            devices.filePath(QStringLiteral("ttyUSB0"))));
        QFile notAModem(devices.filePath(QStringLiteral("ttyS7")));
        QVERIFY(notAModem.open(QIODevice::WriteOnly));
        notAModem.close();
        // The variable is set before the library is started and cleared once detection has
        // returned.
        qputenv("LINETALK_DEVICE_DIR", devices.path().toUtf8());
        LineFixture f(script);
        QCOMPARE(f.initResult, 0);
        QCOMPARE(fmAPIDetectModem(port.data()), result);
        qunsetenv("LINETALK_DEVICE_DIR");
        // The phase ends even when detection fails. DETECTED comes once in every row, and OPENED
        // only when the result is 0.
        QVERIFY(f.WaitPhaseEnd(2000));
        QCOMPARE(CountOf(MODEM_EVENT_DETECTED), 1);
        QCOMPARE(CountOf(MODEM_EVENT_OPENED), result == 0 ? 1 : 0);
        QCOMPARE(fmAPIGetState(port.data()),
                 result == 0 ? int(FM_STATE_IDLE) : int(FM_STATE_CLOSED));
    }

    // A two-page fax crosses the line as a real T.30 session: the file
    // written is a G3 TIFF with the sent pages, pixel for pixel.
    void answeredCallReceivesEveryPage()
    {
        TempProgramFolder sendFolder;
        QVERIFY(sendFolder.WriteFile(QStringLiteral("send.tif"), FakeFaxImage::Make(2, 3)));
        LineFixture f(CallScript(sendFolder.FilePath(QStringLiteral("send.tif"))));
        // Detection must end its phase before the modem is initialised.
        QCOMPARE(fmAPIDetectModem(f.port), 0);
        QVERIFY(f.WaitPhaseEnd());
        QCOMPARE(fmAPIInitModem(f.port, 0), 0);
        QVERIFY(f.WaitState(FM_STATE_ANSWERABLE));
        const QString received = f.folder.FilePath(QStringLiteral("Modem.tiff"));
        QVERIFY(f.Receive(received));
        // The call was already answered, so a second receive on it is refused.
        QVERIFY(!f.Receive(received)); // answered once
        QVERIFY(f.WaitPhaseEnd());

        QCOMPARE(CountOf(MODEM_EVENT_RECV_START), 1);
        QCOMPARE(CountOf(MODEM_EVENT_SENT_DIS), 1);
        QCOMPARE(CountOf(MODEM_EVENT_RECV_DCS), 1);
        QCOMPARE(CountOf(MODEM_EVENT_RECV_PAGE), 2);
        QCOMPARE(CountOf(MODEM_EVENT_RECV_OK), 1);
        // RECV_OK must be the very last event, after both RECV_PAGE events.
        QCOMPARE(Codes().back(), int(MODEM_EVENT_RECV_OK));
        const QList<TiffFixture::Tags> tags = TiffFixture::ReadTags(received);
        QCOMPARE(tags.size(), 2);
        for (const TiffFixture::Tags& page : tags)
            QCOMPARE(page.compression, COMPRESSION_CCITTFAX3);
        const QList<QImage> sent =
            TiffFixture::ReadPages(sendFolder.FilePath(QStringLiteral("send.tif")));
        // The received pages must match the sent ones image for image.
        QCOMPARE(TiffFixture::ReadPages(received), sent);
        QCOMPARE(fmAPIGetState(f.port), int(FM_STATE_IDLE));
    }

    // The line goes dead in the middle of the session: the receiver hears
    // of an error, never of a fax.
    void lineCutMidSessionReportsAnError()
    {
        TempProgramFolder sendFolder;
        QVERIFY(sendFolder.WriteFile(QStringLiteral("send.tif"), FakeFaxImage::Make(3, 1)));
        // The cut line goes inside the call, so the line goes dead during the session.
        LineFixture f(CallScript(sendFolder.FilePath(QStringLiteral("send.tif")), "  cut 5000\n"));
        QCOMPARE(fmAPIDetectModem(f.port), 0);
        QVERIFY(f.WaitPhaseEnd());
        fmAPIInitModem(f.port, 0);
        QVERIFY(f.WaitState(FM_STATE_ANSWERABLE));
        QVERIFY(f.Receive(f.folder.FilePath(QStringLiteral("Modem.tiff"))));
        // A longer wait here, for the session to notice the line has gone dead.
        QVERIFY(f.WaitPhaseEnd(60000));
        QCOMPARE(CountOf(MODEM_EVENT_RECV_ERROR), 1);
        QCOMPARE(CountOf(MODEM_EVENT_RECV_OK), 0);
    }

    // Unanswered rings end the phase once the caller gives up; the next
    // phase plays the next call.
    void unansweredCallEndsItsPhase()
    {
        // Two calls with a ring gap of 30. The first rings twice and carries caller ID, the second
        // rings once.
        LineFixture f("ringgap 30\ncall\n callerid NMBR = 0755123\n ring 2\ncall\n ring 1\n");
        QCOMPARE(fmAPIDetectModem(f.port), 0);
        QVERIFY(f.WaitPhaseEnd());
        fmAPIInitModem(f.port, 0);
        // The first phase ends once the first caller gives up, after its two rings.
        QVERIFY(f.WaitPhaseEnd(5000));
        QCOMPARE(CountOf(MODEM_EVENT_RINGING), 2);
        QCOMPARE(CountOf(MODEM_EVENT_CALLER_ID), 1);
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            // The caller ID text reaches the callback as written in the script.
            QVERIFY(std::find(g_texts.begin(), g_texts.end(), "NMBR = 0755123") != g_texts.end());
        }
        // Each init plays the next call. After this one the ring count reaches 3, and READY has
        // come once per init.
        fmAPIInitModem(f.port, 0);
        QVERIFY(f.WaitPhaseEnd(5000));
        QCOMPARE(CountOf(MODEM_EVENT_RINGING), 3);
        QCOMPARE(CountOf(MODEM_EVENT_READY), 2);
    }

    // Unloading while a session runs at the pace of a phone line ends the
    // session and its thread at once.
    void unloadEndsASessionUnderWay()
    {
        TempProgramFolder sendFolder;
        QVERIFY(sendFolder.WriteFile(QStringLiteral("send.tif"), FakeFaxImage::Make(2, 2)));
        QByteArray script = CallScript(sendFolder.FilePath(QStringLiteral("send.tif")));
        // "audio realtime" makes the session run at the pace of a phone line instead of fast.
        script.replace("audio fast", "audio realtime");
        LineFixture f(script);
        QCOMPARE(fmAPIDetectModem(f.port), 0);
        QVERIFY(f.WaitPhaseEnd());
        fmAPIInitModem(f.port, 0);
        QVERIFY(f.WaitState(FM_STATE_ANSWERABLE));
        QVERIFY(f.Receive(f.folder.FilePath(QStringLiteral("Modem.tiff"))));
        // Waiting for SENT_DIS makes sure the session is under way before the unload.
        QVERIFY(f.WaitEvent(MODEM_EVENT_SENT_DIS));
        QElapsedTimer timer;
        timer.start();
        // The library is unloaded while the session runs. The timer checks that this returns in
        // under 5 seconds.
        fmAPIUnLoadLibrary();
        // A session at the pace of a phone line runs for far longer.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(fmAPIGetState(f.port), int(FM_STATE_CLOSED));
    }
};

QTEST_GUILESS_MAIN(TestLinetalk)
#include "TestLinetalk.moc"
