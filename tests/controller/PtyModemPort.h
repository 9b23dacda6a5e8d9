#pragma once

// The port a modem test gives the receiver: a link, in a device folder of the
// test's own, to an emulated modem's pseudo-terminal, as /dev/ttyUSB0 would
// be; and the library's debug log shown when a test fails.

#include "AppDir.h"
#include "GbkCodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <string>

namespace PtyModemPort
{
constexpr const char* kPort = "ttyUSB0";

class DeviceFolder
{
public:
    DeviceFolder() { qputenv("LINETALK_DEVICE_DIR", m_dir.path().toUtf8()); }
    ~DeviceFolder() { qunsetenv("LINETALK_DEVICE_DIR"); }
    bool Link(const std::string& target)
    {
        const QString link = m_dir.filePath(QString::fromLatin1(kPort));
        QFile::remove(link);
        return QFile::link(QString::fromStdString(target), link);
    }

private:
    QTemporaryDir m_dir;
};

// On a failure, the library's debug log tells how far the session got.
struct LogOnFailure
{
    ~LogOnFailure()
    {
        QFile log(GbkCodec::PathFromGbk(GetAppDir() + "Data/faxmodemdebug.log"));
        if (QTest::currentTestFailed() && log.open(QIODevice::ReadOnly))
            qWarning().noquote() << log.readAll();
    }
};
} // namespace PtyModemPort
