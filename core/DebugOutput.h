#pragma once

#include <functional>
#include <string>

// The debugger output of the programs: short diagnostic texts (GBK byte
// strings) that no window shows. They go to the standard error stream as
// UTF-8 only under the debug switch, unless a sink is installed (tests
// record them).
void OutputDebugText(const std::string& text);

// The debug switch: the environment variable FAX_DEBUG set, and not "0".
// A normal run prints nothing on the standard error stream.
bool DebugSwitchOn();

using DebugOutputSink = std::function<void(const std::string& text)>;
// An empty sink restores the standard error stream.
void SetDebugOutputSink(DebugOutputSink sink);
