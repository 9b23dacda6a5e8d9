#include "CObjModemList.h"
#include "EmulatedModem.h"
#include "GbkCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace
{
// A tty class folder and a device folder as the system lays them out.
class FakeTtys
{
public:
    FakeTtys()
    {
        QDir().mkpath(Class());
        QDir().mkpath(Dev());
    }
    QString Class() const { return m_dir.path() + QStringLiteral("/class/tty/"); }
    QString Dev() const { return m_dir.path() + QStringLiteral("/dev/"); }

    // A port; withDevice gives it hardware behind it, type its serial port
    // type (empty: no type file), product the name its USB device reports.
    void Add(const QString& name, bool withDevice, const QByteArray& type = QByteArray(),
             const QByteArray& product = QByteArray())
    {
        const QString folder = Class() + name + QLatin1Char('/');
        QDir().mkpath(folder);
        if (withDevice)
            QDir().mkpath(folder + QStringLiteral("usb/intf/device"));
        if (withDevice)
            QFile::link(folder + QStringLiteral("usb/intf/device"),
                        folder + QStringLiteral("device"));
        if (!type.isEmpty())
            Write(folder + QStringLiteral("type"), type + "\n");
        if (!product.isEmpty())
            Write(folder + QStringLiteral("usb/product"), product + "\n");
        Write(Dev() + name, QByteArray());
    }

private:
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    QTemporaryDir m_dir;
};

// Every port answers, as a modem that gives no identity.
LinetalkModemProbe::Result AnswersPlainly(const std::string&)
{
    LinetalkModemProbe::Result modem;
    modem.status = LinetalkSerialPort::Status::Ok;
    modem.answered = true;
    modem.classOne = true;
    return modem;
}

// Threads of this process that bear the name.
int ThreadsNamed(const char* name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    int count = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++count;
    }
    return count;
}

QStringList Listed(const CObjModemList& list)
{
    QStringList out;
    for (int i = 0; i < list.GetCount(); ++i)
        out << QString::fromLatin1(list.GetDevice(i)->PortName) + QLatin1Char('=') +
                   GbkCodec::ToUnicode(std::string(list.GetDevice(i)->FriendlyName));
    return out;
}
} // namespace

class TestCObjModemList : public QObject
{
    Q_OBJECT

private slots:
    void init() { CObjModemList::SetProbe(AnswersPlainly); }
    void cleanup() { CObjModemList::SetProbe({}); }

    // Serial ports with something behind them, in name order, then the
    // simulated line; the built-in ports without a UART are left out.
    void listsPortsWithHardware()
    {
        FakeTtys ttys;
        ttys.Add(QStringLiteral("ttyS0"), true, "4");
        ttys.Add(QStringLiteral("ttyS1"), true, "0"); // no UART behind it
        ttys.Add(QStringLiteral("ttyS10"), true, "4");
        ttys.Add(QStringLiteral("ttyS2"), true, "4");
        ttys.Add(QStringLiteral("ttyUSB0"), true, QByteArray(), "USB Modem 56K");
        ttys.Add(QStringLiteral("ttyACM0"), true);
        ttys.Add(QStringLiteral("tty3"), true);     // a console, not a serial port
        ttys.Add(QStringLiteral("ttyUSB1"), false); // gone: no device behind it
        ttys.Add(QStringLiteral("ttyUSBx"), true);  // not a numbered port
        const CObjModemList list(ttys.Class().toStdString(), ttys.Dev().toStdString());
        QCOMPARE(Listed(list), QStringList({QStringLiteral("ttyACM0=USB调制解调器 - Class 1"),
                                            QStringLiteral("ttyS0=串口 - Class 1"),
                                            QStringLiteral("ttyS2=串口 - Class 1"),
                                            QStringLiteral("ttyS10=串口 - Class 1"),
                                            QStringLiteral("ttyUSB0=USB Modem 56K - Class 1"),
                                            QStringLiteral("SIMLINE=模拟传真线路")}));
        QVERIFY(list.GetDevice(list.GetCount()) == nullptr);
        QVERIFY(list.GetDevice(-1) == nullptr);
    }

    // A long product name is cut on a character boundary, always terminated.
    void longNamesAreCutWhole()
    {
        FakeTtys ttys;
        ttys.Add(QStringLiteral("ttyUSB0"), true, QByteArray(),
                 QString(30, QChar(0x8C03)).toUtf8());
        const CObjModemList list(ttys.Class().toStdString(), ttys.Dev().toStdString());
        QCOMPARE(list.GetCount(), 2);
        const QByteArray name(list.GetDevice(0)->FriendlyName);
        QCOMPARE(name.size(), 48); // 24 two-byte characters fit 49 bytes
        QCOMPARE(GbkCodec::ToUnicode(name), QString(24, QChar(0x8C03)));
        QCOMPARE(list.GetDevice(0)->FriendlyName[49], '\0');
    }

    // Only ports where a modem answers are listed, named by what it says;
    // a port held by another program is listed as in use; one the user may
    // not open is named for the dialout hint.
    void listsAnsweringModems_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("classes"); // "1", "2", "2.0" as answered
        QTest::addColumn<QByteArray>("identity");
        QTest::addColumn<QString>("listed"); // empty: not listed
        QTest::addColumn<bool>("denied");
        const int ok = int(LinetalkSerialPort::Status::Ok);
        QTest::newRow("Class 1 and 2 modem with identity")
            << ok << true << "1,2" << QByteArray("USRobotics 56K FAX")
            << "ttyUSB0=USRobotics 56K FAX - Class 1/2" << false;
        QTest::newRow("Class 2.0 only: usable")
            << ok << true << "2.0" << QByteArray("Zoom") << "ttyUSB0=Zoom - Class 2.0" << false;
        QTest::newRow("Class 2 only: usable")
            << ok << true << "0,2" << QByteArray("Zoom") << "ttyUSB0=Zoom - Class 2" << false;
        QTest::newRow("no fax class: shown as unusable")
            << ok << true << "0,8" << QByteArray("Voice") << "ttyUSB0=Voice (不支持)" << false;
        QTest::newRow("no identity: the port's own name")
            << ok << true << "1" << QByteArray() << "ttyUSB0=USB Modem 56K - Class 1" << false;
        QTest::newRow("silent port") << ok << false << "" << QByteArray() << "" << false;
        QTest::newRow("held by another program")
            << int(LinetalkSerialPort::Status::Busy) << false << "" << QByteArray()
            << "ttyUSB0=USB Modem 56K - 使用中" << false;
        QTest::newRow("no rights")
            << int(LinetalkSerialPort::Status::Denied) << false << "" << QByteArray() << "" << true;
    }
    void listsAnsweringModems()
    {
        QFETCH(int, status);
        QFETCH(bool, answered);
        QFETCH(QString, classes);
        QFETCH(QByteArray, identity);
        QFETCH(QString, listed);
        QFETCH(bool, denied);
        FakeTtys ttys;
        ttys.Add(QStringLiteral("ttyUSB0"), true, QByteArray(), "USB Modem 56K");
        CObjModemList::SetProbe(
            [&](const std::string& path)
            {
                LinetalkModemProbe::Result modem;
                modem.status = LinetalkSerialPort::Status(status);
                modem.answered = answered;
                const QStringList list = classes.split(QLatin1Char(','));
                modem.classOne = list.contains(QStringLiteral("1"));
                modem.classTwo = list.contains(QStringLiteral("2"));
                modem.classTwoZero = list.contains(QStringLiteral("2.0"));
                modem.identity = identity.toStdString();
                Q_UNUSED(path);
                return modem;
            });
        const CObjModemList list(ttys.Class().toStdString(), ttys.Dev().toStdString());
        QStringList expected;
        if (!listed.isEmpty())
            expected << listed;
        expected << QStringLiteral("SIMLINE=模拟传真线路");
        QCOMPARE(Listed(list), expected);
        QCOMPARE(list.HasModem(), !listed.isEmpty());
        QCOMPARE(list.GetDeniedPorts(),
                 denied ? std::vector<std::string>{"ttyUSB0"} : std::vector<std::string>());
    }

    // The real probe against spandsp's emulated Class 1 modem on a
    // pseudo-terminal, named as an extra port: AT, AT+FCLASS=?, ATI.
    void probesAnEmulatedModem()
    {
        CObjModemList::SetProbe({});
        EmulatedModem modem;
        QVERIFY(modem.IsOpen());
        const std::string port = modem.SlavePath().substr(std::string("/dev/").size());
        const CObjModemList list("/nonexistent/tty/", "/dev/", {port, "../etc/passwd"});
        QCOMPARE(Listed(list),
                 QStringList({QString::fromStdString(port) + QStringLiteral("=spandsp - Class 1"),
                              QStringLiteral("SIMLINE=模拟传真线路")}));
    }

    // A port whose probe does not come back (a driver that hangs in open or
    // close) is left out once the search's bound has passed; the others are
    // listed, and the probe's worker goes once the probe has returned.
    void hangingProbeIsLeftOut()
    {
        FakeTtys ttys;
        ttys.Add(QStringLiteral("ttyUSB0"), true);
        ttys.Add(QStringLiteral("ttyUSB1"), true);
        auto released = std::make_shared<std::atomic<bool>>(false);
        CObjModemList::SetProbe(
            [released](const std::string& path)
            {
                while (QString::fromStdString(path).endsWith(QLatin1String("ttyUSB1")) &&
                       !released->load())
                    QThread::msleep(10);
                return AnswersPlainly(path);
            });
        const CObjModemList list(ttys.Class().toStdString(), ttys.Dev().toStdString());
        QCOMPARE(Listed(list), QStringList({QStringLiteral("ttyUSB0=USB串口 - Class 1"),
                                            QStringLiteral("SIMLINE=模拟传真线路")}));
        QVERIFY(ThreadsNamed("modem probe") >= 1);
        *released = true;
        QTRY_COMPARE(ThreadsNamed("modem probe"), 0);
    }

    // No tty folder at all: the simulated line still stands.
    void simulatedLineAlone()
    {
        const CObjModemList list("/nonexistent/tty/", "/nonexistent/dev/");
        QCOMPARE(Listed(list), QStringList({QStringLiteral("SIMLINE=模拟传真线路")}));
    }
};

QTEST_GUILESS_MAIN(TestCObjModemList)
#include "TestCObjModemList.moc"
