/*
 * Formats a log line into a fixed buffer, then, under the shared recursive mutex, writes it to the
 * installed host's log. For levels 1 and 2 it also puts a marker on the debugger output and hands
 * the text to the host as a feedback report. DebugTimeMark keeps one start time in an atomic, so a
 * stop reports the seconds since the latest start.
 */
#include "WriteLog.h"

#include "DebugOutput.h"
#include "GbkCodec.h"
#include "LogHost.h"
#include "XSimpleLog.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace
{
constexpr size_t kTextBufferSize = 2048;

ILogHost* g_host = nullptr; // guarded by LogFeedbackMutex()

std::atomic<int64_t> g_markStartNs{0};

const std::string& WarningMarker()
{
    static const std::string marker = GbkCodec::FromUnicode(QStringLiteral("◆◆◆◆◆"));
    return marker;
}

int64_t SteadyNanoseconds()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

std::recursive_mutex& LogFeedbackMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

void SetLogHost(ILogHost* host)
{
    std::lock_guard<std::recursive_mutex> lock(LogFeedbackMutex());
    g_host = host;
}

void WriteLog(int level, const char* format, ...)
{
    if (format == nullptr)
        return;
    // vsnprintf stops at 2047 bytes and always adds the terminator, so over-long output is cut,
    // not overrun.
    char buffer[kTextBufferSize] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    const std::string text(buffer);

    // Formatting is done before taking the lock, so only the host calls run under it;
    // SetLogHost(nullptr) waits on this same lock until they are done.
    std::lock_guard<std::recursive_mutex> lock(LogFeedbackMutex());
    if (g_host == nullptr)
        return;
    if (XSimpleLog* log = g_host->GetLog())
        log->WriteLine(text);
    if (level == 1 || level == 2)
    {
        OutputDebugText(WarningMarker());
        g_host->AddFeedback(text);
    }
}

void DebugTrace(const char* /*format*/, ...) {}

void DebugTimeMark(bool stop, const std::string& label)
{
    if (!stop)
    {
        g_markStartNs = SteadyNanoseconds();
        return;
    }
    const double seconds = double(SteadyNanoseconds() - g_markStartNs) / 1e9;
    static const std::string format = GbkCodec::FromUnicode(QStringLiteral("⊕%s: 时差(%lf)\n"));
    char text[kTextBufferSize];
    std::snprintf(text, sizeof text, format.c_str(), label.c_str(), seconds);
    OutputDebugText(text);
}
