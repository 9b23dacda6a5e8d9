#pragma once

#include "LogHost.h"
#include "WriteLog.h"

#include <string>
#include <vector>

// Stands in for the hub's log: keeps the texts of warnings and errors (the
// feedback reports) for one test. Installed for the object's lifetime.
class FeedbackRecorder : public ILogHost
{
public:
    FeedbackRecorder() { SetLogHost(this); }
    ~FeedbackRecorder() override { SetLogHost(nullptr); }

    XSimpleLog* GetLog() override { return nullptr; }
    void AddFeedback(const std::string& text) override { reports.push_back(text); }

    bool Contains(const std::string& part) const
    {
        for (const std::string& report : reports)
            if (report.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> reports;
};
