#include "CObjModemList.h"
#include "GbkCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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
        QCOMPARE(Listed(list),
                 QStringList({QStringLiteral("ttyACM0=USB调制解调器"), QStringLiteral("ttyS0=串口"),
                              QStringLiteral("ttyS2=串口"), QStringLiteral("ttyS10=串口"),
                              QStringLiteral("ttyUSB0=USB Modem 56K"),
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
