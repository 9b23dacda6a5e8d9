#include "CObjModemList.h"

#include "CExFun.h"
#include "GbkCodec.h"
#include "Linetalk.h"
#include "LocalText.h"
#include "WorkerThread.h"
#include "WriteLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

const char* const CObjModemList::kSimulatedPort = "SIMLINE";

namespace
{
const char* const kPrefixes[] = {"ttyS", "ttyUSB", "ttyACM"};
// How long a port may stay silent after "AT": a modem answers at once.
constexpr auto kProbeWait = std::chrono::milliseconds(300);
// How long the list waits for all ports: a port asks four questions, each
// within kProbeWait. A port still silent then (a driver that hangs in open
// or close) is left out.
constexpr auto kSearchBound = std::chrono::milliseconds(3000);

std::mutex s_probeMutex;
CObjModemList::Probe s_probe;

LinetalkModemProbe::Result RealProbe(const std::string& path)
{
    return LinetalkModemProbe::Probe(path, kProbeWait);
}

CObjModemList::Probe CurrentProbe()
{
    std::lock_guard<std::mutex> lock(s_probeMutex);
    return s_probe ? s_probe : CObjModemList::Probe(RealProbe);
}

// The answers of all ports, asked at once, each on a worker of its own; a
// port whose answer has not come within kSearchBound counts as silent. Its
// probe ends on its own, later, writes only into the answers it shares,
// and its worker is deleted then, on this thread.
std::vector<LinetalkModemProbe::Result> AskAll(const CObjModemList::Probe& probe,
                                               const std::vector<std::string>& paths)
{
    struct Answers
    {
        std::mutex mutex;
        std::condition_variable came;
        std::vector<LinetalkModemProbe::Result> results;
        std::vector<bool> answered;
        size_t left = 0;
    };
    auto answers = std::make_shared<Answers>();
    answers->results.resize(paths.size());
    answers->answered.resize(paths.size());
    answers->left = paths.size();
    std::vector<std::unique_ptr<WorkerThread>> probes;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        auto worker = std::make_unique<WorkerThread>(QStringLiteral("modem probe"));
        WorkerThread* left = worker.get();
        worker->Run(
            [answers, probe, path = paths[i], i]
            {
                LinetalkModemProbe::Result result = probe(path);
                std::lock_guard<std::mutex> lock(answers->mutex);
                answers->results[i] = std::move(result);
                answers->answered[i] = true;
                --answers->left;
                answers->came.notify_all();
            },
            // Runs only for a worker left running below: those that answered
            // in time are gone before this thread turns to its events.
            [left] { left->deleteLater(); });
        probes.push_back(std::move(worker));
    }
    std::unique_lock<std::mutex> lock(answers->mutex);
    answers->came.wait_for(lock, kSearchBound, [&answers] { return answers->left == 0; });
    for (size_t i = 0; i < paths.size(); ++i)
        if (!answers->answered[i])
        {
            WriteLog(1, "Modem search: %s is silent after %d ms; left out", paths[i].c_str(),
                     int(kSearchBound.count()));
            probes[i].release();
        }
    return answers->results;
}

std::vector<std::string> ExtraPortsFromEnvironment()
{
    std::vector<std::string> ports;
    for (const QString& name : QString::fromLocal8Bit(qgetenv("LINETALK_EXTRA_PORTS"))
                                   .split(QLatin1Char(','), Qt::SkipEmptyParts))
        ports.push_back(name.trimmed().toStdString());
    return ports;
}

// The name a listed port shows: what the modem says it is and the fax
// classes it speaks, else what the system calls the port.
QString ModemName(const LinetalkModemProbe::Result& modem, const QString& portName)
{
    if (modem.status == LinetalkSerialPort::Status::Busy)
        return portName + QString::fromUtf8(" - 使用中");
    const QString identity = QString::fromLatin1(modem.identity.c_str()).trimmed();
    const QString classes = QString::fromStdString(LinetalkModemProbe::ClassText(modem));
    const QString name = identity.isEmpty() ? portName : identity;
    // We receive through Class 1, 2 and 2.0; a modem with none of them is
    // shown, but as one that cannot serve.
    const bool usable = modem.classOne || modem.classTwo || modem.classTwoZero;
    const QString unusable = usable ? QString() : QString::fromUtf8(" (不支持)");
    return (classes.isEmpty() ? name : name + QStringLiteral(" - ") + classes) + unusable;
}

QString FirstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readLine()).trimmed();
}

bool IsSerialName(const QString& name)
{
    for (const char* prefix : kPrefixes)
    {
        const QString rest = name.mid(int(qstrlen(prefix)));
        bool number = false;
        rest.toUInt(&number);
        if (name.startsWith(QLatin1String(prefix)) && number)
            return true;
    }
    return false;
}

// Name order with the port numbers compared as numbers: ttyS2 before ttyS10.
bool ComesBefore(const QString& a, const QString& b)
{
    const auto split = [](const QString& name)
    {
        int digits = name.size();
        while (digits > 0 && name[digits - 1].isDigit())
            --digits;
        return std::make_pair(name.left(digits), name.mid(digits).toULongLong());
    };
    return split(a) < split(b);
}

// The built-in serial ports all exist as ttyS0 to ttyS31; only those whose
// port type is known have a UART behind them.
bool HasHardware(const QString& classDir, const QString& name)
{
    if (!QFileInfo::exists(classDir + name + QStringLiteral("/device")))
        return false;
    if (!name.startsWith(QLatin1String("ttyS")))
        return true;
    const QString type = FirstLine(classDir + name + QStringLiteral("/type"));
    return type.isEmpty() || type != QLatin1String("0");
}

// What the device says it is, else what its kind of port is called.
QString FriendlyName(const QString& classDir, const QString& name)
{
    const QString device = classDir + name + QStringLiteral("/device/");
    for (const QString& file : {QStringLiteral("interface"), QStringLiteral("../product"),
                                QStringLiteral("../../product")})
    {
        const QString text = FirstLine(device + file);
        if (!text.isEmpty())
            return text;
    }
    if (name.startsWith(QLatin1String("ttyUSB")))
        return QString::fromUtf8("USB串口");
    if (name.startsWith(QLatin1String("ttyACM")))
        return QString::fromUtf8("USB调制解调器");
    return QString::fromUtf8("串口");
}
// The longest head of a GBK text that fits size - 1 bytes without cutting a
// two-byte character.
std::string FitGbk(const std::string& text, size_t size)
{
    size_t end = 0;
    while (end < text.size())
    {
        const size_t next = end + (static_cast<unsigned char>(text[end]) >= 0x81 ? 2 : 1);
        if (next > size - 1 || next > text.size())
            break;
        end = next;
    }
    return text.substr(0, end);
}
} // namespace

CObjModemList::CObjModemList()
    : CObjModemList("/sys/class/tty/", LinetalkDeviceFolder(), ExtraPortsFromEnvironment())
{
}

CObjModemList::CObjModemList(const std::string& ttyClassDir, const std::string& devDir,
                             const std::vector<std::string>& extraPorts)
{
    Enumerate(ttyClassDir, devDir, extraPorts);
}

void CObjModemList::SetProbe(Probe probe)
{
    std::lock_guard<std::mutex> lock(s_probeMutex);
    s_probe = std::move(probe);
}

const StuModemDevice* CObjModemList::GetDevice(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return &m_devices[size_t(index)];
}

void CObjModemList::Enumerate(const std::string& ttyClassDir, const std::string& devDir,
                              const std::vector<std::string>& extraPorts)
{
    const QString classDir = QString::fromStdString(ttyClassDir);
    const QString dev = QString::fromStdString(devDir);
    QStringList names = QDir(classDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    std::sort(names.begin(), names.end(), ComesBefore);
    QStringList ports;
    for (const QString& name : names)
        if (IsSerialName(name) && HasHardware(classDir, name) && QFileInfo::exists(dev + name))
            ports << name;
    for (const std::string& extra : extraPorts)
        if (extra.find("..") == std::string::npos && !ports.contains(QString::fromStdString(extra)))
            ports << QString::fromStdString(extra);

    std::vector<std::string> paths;
    for (const QString& port : ports)
        paths.push_back((dev + port).toStdString());
    const std::vector<LinetalkModemProbe::Result> answers = AskAll(CurrentProbe(), paths);
    for (int i = 0; i < ports.size(); ++i)
    {
        const LinetalkModemProbe::Result& modem = answers[size_t(i)];
        const std::string port = ports[i].toStdString();
        if (modem.status == LinetalkSerialPort::Status::Denied)
            m_denied.push_back(port);
        if (modem.answered || modem.status == LinetalkSerialPort::Status::Busy)
            Append(port, GbkCodec::FromUnicode(ModemName(modem, FriendlyName(classDir, ports[i]))));
    }
    Append(kSimulatedPort, LocalText("模拟传真线路"));
}

void CObjModemList::Append(const std::string& port, const std::string& friendlyName)
{
    StuModemDevice device{};
    if (port.size() >= sizeof device.PortName)
        return; // a port we could not name in full is not offered
    CExFun::StrCopyN(device.PortName, port.c_str(), int(sizeof device.PortName));
    const std::string name = FitGbk(friendlyName, sizeof device.FriendlyName);
    CExFun::StrCopyN(device.FriendlyName, name.c_str(), int(sizeof device.FriendlyName));
    m_devices.push_back(device);
}
