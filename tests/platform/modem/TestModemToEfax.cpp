#include "EfaxLine.h"
#include "EmulatedModem.h"
#include "Linetalk.h"
#include "LinetalkModemSend.h"
#include "TiffFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <thread>

namespace
{
const char* const kNumber = "0755-5550100";
const char* const kPort = "ttyACM0";

// Pages told apart by their band: F fine, S standard.
QVector<TiffFixture::Page> PagesOf(const QString& resolutions)
{
    QVector<TiffFixture::Page> pages;
    for (const QChar resolution : resolutions)
    {
        TiffFixture::Page page = TiffFixture::Fax(204, resolution == QLatin1Char('F') ? 196 : 98);
        page.height = resolution == QLatin1Char('F') ? 2286 : 1143;
        pages.append(page);
    }
    return pages;
}

// The files efax wrote a page each into ("<pattern>.001", ...), in order.
QStringList ReceivedPages(const QDir& folder)
{
    QStringList files;
    for (const QString& name :
         folder.entryList({QStringLiteral("recv.*")}, QDir::Files, QDir::Name))
        files << folder.filePath(name);
    return files;
}

int IgnoreEvent(unsigned, const char*)
{
    return 1;
}

// The library's receiving line on the port, waiting for calls, as the
// client's receiver keeps it; unloaded at the end.
struct ReceivingLine
{
    explicit ReceivingLine(bool on) : on(on)
    {
        if (!on)
            return;
        FM_INIT_PARAM param{};
        param.pfnCallBack = IgnoreEvent;
        fmAPInitLibrary(&param);
        char port[FM_PORT_MAX] = {};
        std::strncpy(port, kPort, sizeof port - 1);
        detected = fmAPIDetectModem(port) == 0 && fmAPIInitModem(port, 0) == 0;
    }
    int State() const
    {
        char port[FM_PORT_MAX] = {};
        std::strncpy(port, kPort, sizeof port - 1);
        return fmAPIGetState(port);
    }
    ~ReceivingLine()
    {
        if (on)
            fmAPIUnLoadLibrary();
    }
    bool on;
    bool detected = false;
};

// A send run on a thread of its own, as the client's modem thread runs it.
class SendInThread
{
public:
    explicit SendInThread(LinetalkModemSend::Request request)
        : m_thread(
              [this, request]
              {
                  m_result = LinetalkModemSend::Send(request);
                  m_done = true;
              })
    {
    }
    ~SendInThread() { m_thread.join(); }
    bool Done() const { return m_done.load(); }
    LinetalkModemSend::Result Result() const { return m_result; }

private:
    LinetalkModemSend::Result m_result;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};
} // namespace

// The library sending through a Class 1 modem to a fax program it did not
// write: efax receiving on the other modem of an emulated line that keeps
// real time; and the calls nobody takes.
class TestModemToEfax : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_devices.isValid());
        qputenv("LINETALK_DEVICE_DIR", m_devices.path().toUtf8());
    }

    void sends_data()
    {
        QTest::addColumn<QString>("resolutions");
        QTest::addColumn<int>("bitRate");
        QTest::addColumn<bool>("receiverHolds"); // the receiving line holds the port
        QTest::newRow("2 pages fine, 14400") << "FF" << 14400 << false;
        QTest::newRow("standard then fine, 9600") << "SF" << 9600 << false;
        QTest::newRow("1 page standard, 4800") << "S" << 4800 << false;
        QTest::newRow("the receiving line lends its port") << "S" << 14400 << true;
    }
    void sends()
    {
        QFETCH(QString, resolutions);
        QFETCH(int, bitRate);
        QFETCH(bool, receiverHolds);
        if (QStandardPaths::findExecutable(QStringLiteral("efax")).isEmpty())
            QSKIP("efax is not installed (scripts/setup installs it)");
        QTemporaryDir work;
        const QString sendFile = work.filePath(QStringLiteral("send.tif"));
        QVERIFY(TiffFixture::Write(sendFile, PagesOf(resolutions)));
        EmulatedModem modem(EmulatedModem::Pace::RealTime);
        QVERIFY(modem.IsOpen());
        QVERIFY(LinkPort(modem.CallerModemPath()));
        modem.PlaceCall(EmulatedModem::Call());
        const ReceivingLine line(receiverHolds);
        QCOMPARE(line.detected, receiverHolds);

        // efax answers at the first ring by itself (S0=1) and writes a file a page.
        QProcess efax;
        efax.setProcessChannelMode(QProcess::MergedChannels);
        efax.start(QStringLiteral("efax"),
                   {QStringLiteral("-d"), QString::fromStdString(modem.SlavePath()),
                    QStringLiteral("-w"), QStringLiteral("-iS0=1"), QStringLiteral("-c"),
                    EfaxLine::Capabilities(bitRate), QStringLiteral("-l"),
                    QStringLiteral("0755 5550100"), QStringLiteral("-r"),
                    work.filePath(QStringLiteral("recv"))});
        QVERIFY(efax.waitForStarted());
        // The call comes once efax has set its modem up.
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += efax.readAll()).contains("waiting for activity"), 30000);

        const long dialled = EmulatedModem::NowMs();
        SendInThread send(Request(sendFile));
        // efax names each page's file once the page is in.
        const QDir folder(work.path());
        QTRY_VERIFY_WITH_TIMEOUT(send.Done() || (said += efax.readAll()).count("received ->") ==
                                                    resolutions.size(),
                                 180000);
        const double seconds = (EmulatedModem::NowMs() - dialled) / 1000.0;
        QTRY_VERIFY_WITH_TIMEOUT(send.Done(), 60000);
        // efax's own end is not what is tested: it may wait out a timer of its own.
        if (!efax.waitForFinished(20000))
            efax.kill();
        said += efax.readAll();
        const LinetalkModemSend::Result result = send.Result();
        QVERIFY2(result.Sent(), said.constData());
        QCOMPARE(result.dial, LinetalkDialResult::Connected);
        QCOMPARE(result.pages, resolutions.size());
        QCOMPARE(modem.DialledNumber(), std::string("07555550100"));
        QVERIFY(modem.CallerHungUp());
        // The receiving line has its port back and waits for calls again.
        if (receiverHolds)
            QCOMPARE(line.State(), int(FM_STATE_IDLE));

        const QList<QImage> sent = TiffFixture::ReadPages(sendFile);
        const QStringList received = ReceivedPages(QDir(work.path()));
        QCOMPARE(received.size(), sent.size());
        for (int i = 0; i < sent.size(); ++i)
        {
            const QImage page = TiffFixture::ReadPages(received[i]).value(0);
            QVERIFY2(EfaxLine::SameBelowHeader(sent[i], page, 0), qPrintable(received[i]));
        }
        const double limit =
            EfaxLine::SendLimitSeconds(bitRate, resolutions, QFileInfo(sendFile).size());
        qInfo("dial to efax's stored pages %.1f s, the line's limit %.1f s, ratio %.2f", seconds,
              limit, seconds / limit);
    }

    // Nobody takes the call: the dial's own result, and the modem on hook.
    void notTaken_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("dial");
        QTest::newRow("busy") << true << int(LinetalkDialResult::Busy);
        QTest::newRow("nobody answers") << false << int(LinetalkDialResult::NoAnswer);
    }
    void notTaken()
    {
        QFETCH(bool, busy);
        QFETCH(int, dial);
        QTemporaryDir work;
        const QString sendFile = work.filePath(QStringLiteral("send.tif"));
        QVERIFY(TiffFixture::Write(sendFile, PagesOf(QStringLiteral("S"))));
        EmulatedModem modem(EmulatedModem::Pace::RealTime);
        QVERIFY(LinkPort(modem.CallerModemPath()));
        EmulatedModem::Call call;
        call.busy = busy;
        call.rings = 2;
        modem.PlaceCall(call);

        SendInThread send(Request(sendFile));
        QTRY_VERIFY_WITH_TIMEOUT(send.Done(), 60000);
        QCOMPARE(int(send.Result().failure), int(LinetalkModemSend::Failure::Dial));
        QCOMPARE(int(send.Result().dial), dial);
        QCOMPARE(send.Result().pages, 0);
        QVERIFY(modem.CallerHungUp());
    }

    // Refused before the modem is touched, or no modem there at all.
    void refused()
    {
        LinetalkModemSend::Request request = Request(QStringLiteral("/nonexistent.tif"));
        request.number = "abc;ATZ";
        QCOMPARE(int(LinetalkModemSend::Send(request).failure),
                 int(LinetalkModemSend::Failure::BadNumber));
        request.number = kNumber;
        QFile::remove(m_devices.filePath(QString::fromLatin1(kPort)));
        QCOMPARE(int(LinetalkModemSend::Send(request).failure),
                 int(LinetalkModemSend::Failure::NoModem));
    }

private:
    bool LinkPort(const std::string& target)
    {
        const QString link = m_devices.filePath(QString::fromLatin1(kPort));
        QFile::remove(link);
        return QFile::link(QString::fromStdString(target), link);
    }

    static LinetalkModemSend::Request Request(const QString& sendFile)
    {
        LinetalkModemSend::Request request;
        request.port = kPort;
        request.number = kNumber;
        request.sendFile = QFile::encodeName(sendFile).toStdString();
        request.log = [](const std::string& line)
        {
            if (qEnvironmentVariableIsSet("LINETALK_TEST_LOG"))
                qInfo("%s", line.c_str());
        };
        return request;
    }

    QTemporaryDir m_devices;
};

QTEST_GUILESS_MAIN(TestModemToEfax)
#include "TestModemToEfax.moc"
