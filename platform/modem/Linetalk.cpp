/*
 * Implements the library's C entry points over one process-wide Library object. fmAPInitLibrary
 * stores the callback and the log and work paths. fmAPIDetectModem builds a line: a scripted line
 * for ports starting with "SIM", otherwise a Class 1 modem under the device folder. The line's
 * thread reports through Post, which queues events and appends them to the log.
 * fmAPIWaitCallBackEvent drains the queue up to a phase end and runs the callback outside the
 * lock. State, InitModem and RecvFax act only on the port that was detected. m_lineMutex guards
 * the line and its port; m_mutex guards the queue, the callback and the paths.
 */
#include "Linetalk.h"

#include "GbkCodec.h"
#include "LinetalkLine.h"
#include "LinetalkModemLine.h"
#include "LinetalkScript.h"

#include <QFile>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>

namespace
{
// How long fmAPIWaitCallBackEvent waits for an event before it returns.
constexpr auto kEventWait = std::chrono::milliseconds(20);
const char* const kScriptFile = "SimLine.txt";

struct Event
{
    int code;
    std::string text;
};

// A zero-terminated field of a fixed-size record; empty when it has no end.
std::string Field(const char* field, size_t size)
{
    // With no terminator inside size, the result is empty rather than a cut value: a 4-byte field
    // holding "ABCD" gives "".
    const size_t length = strnlen(field, size);
    return length < size ? std::string(field, length) : std::string();
}

bool IsSimulatedPort(const std::string& port)
{
    // "SIM1" matches; "SI" does not, since its whole text is compared against "SIM".
    return port.compare(0, 3, "SIM") == 0;
}

std::string FileSystemPath(const std::string& gbkPath)
{
    // GbkCodec turns the GBK bytes into a path, and QFile::encodeName gives the bytes the file
    // system expects.
    return QFile::encodeName(GbkCodec::PathFromGbk(gbkPath)).toStdString();
}

// The library's whole state: one line, one event queue, one callback.
class Library
{
public:
    int Init(const FM_INIT_PARAM& param)
    {
        // UnLoad takes m_mutex itself, so it must run before the lock below; it also stops any
        // earlier line and empties the queue.
        UnLoad();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_callback = param.pfnCallBack;
        m_logFile = FileSystemPath(Field(param.szLogFile, sizeof param.szLogFile));
        m_workDir = FileSystemPath(Field(param.szWorkDir, sizeof param.szWorkDir));
        m_events.clear();
        return 0;
    }

    int Detect(const std::string& port)
    {
        std::lock_guard<std::mutex> lineLock(m_lineMutex);
        // The old line goes first, so a failed detection leaves no line and State reports
        // FM_STATE_CLOSED.
        m_line.reset();
        const int result = MakeLine(port);
        // OPENED comes only on success, but DETECTED and the phase end are always queued. For
        // example, a busy port (-2) still queues DETECTED and then the phase end.
        if (result == 0)
            Post(MODEM_EVENT_OPENED, std::string());
        Post(MODEM_EVENT_DETECTED, std::string());
        Post(LinetalkDevice::kPhaseEnd, std::string());
        return result;
    }

    int WaitCallBackEvent()
    {
        std::deque<Event> due;
        bool phaseEnded = false;
        FM_EVENT_CALLBACK callback = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Returns as soon as an event is queued, otherwise after kEventWait; the predicate
            // guards against spurious wakeups.
            m_arrived.wait_for(lock, kEventWait, [this] { return !m_events.empty(); });
            while (!m_events.empty() && !phaseEnded)
            {
                // The phase-end marker is dropped and never reaches the callback; events behind it
                // stay for the next call.
                phaseEnded = m_events.front().code == LinetalkDevice::kPhaseEnd;
                if (!phaseEnded)
                    due.push_back(std::move(m_events.front()));
                m_events.pop_front();
            }
            callback = m_callback;
        }
        // The callback runs with no lock held, so the line's thread can keep posting and the
        // callback may call into the library.
        for (const Event& event : due)
            if (callback)
                callback(unsigned(event.code), event.text.c_str());
        return phaseEnded ? 1 : 0;
    }

    int State(const std::string& port)
    {
        std::lock_guard<std::mutex> lineLock(m_lineMutex);
        // A port other than the detected one reads as FM_STATE_CLOSED, as does no line at all.
        return m_line && port == m_port ? m_line->State() : FM_STATE_CLOSED;
    }

    int InitModem(const std::string& port)
    {
        std::lock_guard<std::mutex> lineLock(m_lineMutex);
        if (!m_line || port != m_port)
            return -1;
        m_line->StartWaiting();
        return 0;
    }

    int RecvFax(const std::string& port, const std::string& faxFile)
    {
        std::lock_guard<std::mutex> lineLock(m_lineMutex);
        if (!m_line || port != m_port || faxFile.empty())
            return -1;
        // The fax path is converted like the init paths; Answer's false becomes -1.
        return m_line->Answer(FileSystemPath(faxFile)) ? 0 : -1;
    }

    // The line is held by its own reference while it works for the lender:
    // an unload meanwhile stops it, and it ends when the lender lets go.
    bool LendPort(const std::string& port, const LinetalkDevice::PortWork& work)
    {
        std::shared_ptr<LinetalkDevice> line;
        {
            std::lock_guard<std::mutex> lineLock(m_lineMutex);
            if (port == m_port)
                line = m_line;
        }
        // Lend runs after m_lineMutex is released, so the lent work does not hold up other library
        // calls.
        return line && line->Lend(work);
    }

    void UnLoad()
    {
        {
            // The line's thread posts until it ends, so the queue is emptied after.
            std::lock_guard<std::mutex> lineLock(m_lineMutex);
            m_line.reset();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_callback = nullptr;
        m_events.clear();
    }

private:
    int MakeLine(const std::string& port)
    {
        if (!IsSimulatedPort(port))
            return MakeModemLine(port);
        LinetalkScript script;
        std::string error;
        std::string workDir;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            workDir = m_workDir;
        }
        // The file name is appended directly, so this relies on szWorkDir ending with '/':
        // "/work/" gives "/work/SimLine.txt".
        if (!script.Load(workDir + kScriptFile, &error))
        {
            Log(workDir + kScriptFile + ", " + error);
            return -1;
        }
        if (script.detection == LinetalkScript::Detection::Absent)
        {
            Log("no modem answers on " + port);
            return -1;
        }
        if (script.detection == LinetalkScript::Detection::Busy)
        {
            Log(port + " is held by another program");
            return -2;
        }
        // Post and Log are how the line's thread reaches the queue and the log file.
        auto line = std::make_unique<LinetalkLine>(
            script, [this](int code, const std::string& text) { Post(code, text); },
            [this](const std::string& text) { Log(text); });
        m_line = std::move(line);
        m_port = port;
        return 0;
    }

    int MakeModemLine(const std::string& port)
    {
        const std::string path = LinetalkDevicePath(port);
        if (path.empty())
        {
            Log("not a serial port: " + port);
            return -1;
        }
        LinetalkSerialPort::Status status = LinetalkSerialPort::Status::Failed;
        auto line = LinetalkModemLine::Open(
            path, [this](int code, const std::string& text) { Post(code, text); },
            [this](const std::string& text) { Log(text); }, &status);
        if (!line)
            return status == LinetalkSerialPort::Status::Busy     ? -2
                   : status == LinetalkSerialPort::Status::Denied ? -3
                   : status == LinetalkSerialPort::Status::Absent ? -4
                                                                  : -1;
        m_line = std::move(line);
        m_port = port;
        return 0;
    }

    void Post(int code, const std::string& text)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back({code, text});
        }
        // The waiter is woken only after m_mutex is released. Logging comes last because Log takes
        // m_mutex again.
        m_arrived.notify_all();
        Log("event " + std::to_string(code) + (text.empty() ? "" : " " + text));
    }

    void Log(const std::string& line)
    {
        std::string path;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            path = m_logFile;
        }
        if (path.empty())
            return;
        // m_logMutex keeps appends from the line's thread and from callers from interleaving.
        std::lock_guard<std::mutex> lock(m_logMutex);
        // The file is opened per line in append mode; if the open fails, the line is dropped.
        if (FILE* file = std::fopen(path.c_str(), "a"))
        {
            char stamp[32] = {};
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            // The format yields 19 characters, well inside the 32-byte buffer.
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
            std::fprintf(file, "%s %s\n", stamp, line.c_str());
            std::fclose(file);
        }
    }

    // m_lineMutex keeps the line alive through each call on it; the line's
    // own thread takes only m_mutex (the queue, the callback, the paths), so
    // a line can be ended while m_lineMutex is held.
    std::mutex m_lineMutex;
    std::mutex m_mutex;
    std::mutex m_logMutex;
    std::condition_variable m_arrived;
    std::deque<Event> m_events;
    FM_EVENT_CALLBACK m_callback = nullptr;
    std::string m_logFile;
    std::string m_workDir;
    std::string m_port;                     // under m_lineMutex
    std::shared_ptr<LinetalkDevice> m_line; // under m_lineMutex
};

Library& TheLibrary()
{
    // Built on first use; C++ makes this initialisation thread-safe.
    static Library library;
    return library;
}

std::string PortOf(const char* port)
{
    // A null port gives "", which Detect treats as a serial name; LinetalkDevicePath rejects it,
    // so the result is -1.
    return port ? Field(port, FM_PORT_MAX) : std::string();
}
} // namespace

std::string LinetalkDeviceFolder()
{
    const char* folder = std::getenv("LINETALK_DEVICE_DIR");
    // An unset or empty variable falls back to "/dev/"; otherwise a slash is added if missing, so
    // "/tmp/modems" becomes "/tmp/modems/".
    if (folder == nullptr || *folder == '\0')
        return "/dev/";
    const std::string path(folder);
    return path.back() == '/' ? path : path + '/';
}

bool LinetalkLendPort(const std::string& port, const LinetalkDevice::PortWork& work)
{
    return TheLibrary().LendPort(port, work);
}

std::string LinetalkDevicePath(const std::string& port)
{
    // Absolute names and any ".." are refused: "ttyUSB0" gives "/dev/ttyUSB0", while "../x" gives
    // "".
    if (port.empty() || port[0] == '/' || port.find("..") != std::string::npos)
        return std::string();
    return LinetalkDeviceFolder() + port;
}

extern "C"
{
    int fmAPInitLibrary(FM_INIT_PARAM* param)
    {
        // A missing record or callback leaves the library's state untouched.
        if (param == nullptr || param->pfnCallBack == nullptr)
            return -1;
        return TheLibrary().Init(*param);
    }

    int fmAPIDetectModem(char* port)
    {
        return TheLibrary().Detect(PortOf(port));
    }

    int fmAPIWaitCallBackEvent()
    {
        return TheLibrary().WaitCallBackEvent();
    }

    int fmAPIGetState(char* port)
    {
        return TheLibrary().State(PortOf(port));
    }

    // The mode argument is ignored.
    int fmAPIInitModem(char* port, int)
    {
        return TheLibrary().InitModem(PortOf(port));
    }

    int fmAPIRecvFax(char* port, FM_RECV_PARAM* param)
    {
        if (param == nullptr)
            return -1;
        // A fax path with no terminator becomes empty, which RecvFax refuses with -1.
        return TheLibrary().RecvFax(PortOf(port), Field(param->szFaxFile, sizeof param->szFaxFile));
    }

    void fmAPIUnLoadLibrary()
    {
        TheLibrary().UnLoad();
    }
}
