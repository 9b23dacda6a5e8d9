#pragma once

#include <mutex>
#include <string>

class ILogHost;

// The one log call of the client, on any thread. Level 0 writes the
// formatted text as one line of the hub's log; levels 1 (warning) and 2
// (error) also put a fixed marker, without the text, on the debugger output
// and queue the text as a feedback report for the server. The formatted text
// is cut at 2047 bytes. Without a hub the line is lost.
void WriteLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Installs the hub that owns the log; null removes it, waiting for a
// WriteLog that is under way on another thread.
void SetLogHost(ILogHost* host);

// Held by WriteLog around both the log line and the feedback report, so a
// line and its report are one step for the modem thread and the GUI thread
// alike. The hub holds it too wherever it changes the feedback queue itself,
// so the queue file's read, change and write never interleave. Recursive: a
// hub that logs while it holds it does not block itself.
std::recursive_mutex& LogFeedbackMutex();

// Texts handed to it are dropped.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A stopwatch for the GUI thread: stop false starts it; stop true puts
// "⊕label: 时差(seconds)" on the debugger output.
void DebugTimeMark(bool stop, const std::string& label);
