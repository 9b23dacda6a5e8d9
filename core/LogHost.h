#pragma once

#include <string>

class XSimpleLog;

// What the log calls need of the hub that owns the log: the log itself and
// the feedback queue that warnings and errors are reported through. The hub
// installs itself with SetLogHost (WriteLog.h) when it starts and removes
// itself before it is destroyed.
class ILogHost
{
public:
    virtual ~ILogHost() = default;
    // The log to write to; null loses the line.
    virtual XSimpleLog* GetLog() = 0;
    // Queues the text as a feedback report for the server.
    virtual void AddFeedback(const std::string& text) = 0;
};
