/*
 * Sends each debug text either to the installed sink, which takes every text whatever the switch
 * says, or, with the switch on, to standard error as UTF-8; one mutex guards the sink and keeps
 * lines from different threads whole.
 */
#include "DebugOutput.h"

#include "GbkCodec.h"

#include <cstdio>
#include <mutex>

namespace
{
std::mutex g_mutex;
DebugOutputSink g_sink;
} // namespace

bool DebugSwitchOn()
{
    const QByteArray value = qgetenv("FAX_DEBUG");
    return !value.isEmpty() && value != "0";
}

void OutputDebugText(const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_sink)
    {
        // The sink runs under the lock, so a sink that writes debug text or sets a sink itself
        // would wait on itself forever.
        g_sink(text);
        return;
    }
    if (!DebugSwitchOn())
        return;
    const QByteArray utf8 = GbkCodec::ToUnicode(text).toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
    std::fflush(stderr);
}

void SetDebugOutputSink(DebugOutputSink sink)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sink = std::move(sink);
}
