#pragma once

#include "LogHost.h"
#include "XSimpleLog.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

// Stands in for the hub's log while it lives: every line goes to a log file
// of its own, and the warnings and errors (the feedback reports) are kept.
class LogCapture : public ILogHost
{
public:
    LogCapture();
    ~LogCapture() override;

    XSimpleLog* GetLog() override { return m_log.get(); }
    void AddFeedback(const std::string& text) override { m_reports.push_back(text); }

    // Warnings and errors, GBK, oldest first.
    const std::vector<std::string>& Reports() const { return m_reports; }
    // Whether a report contains the UTF-8 text (converted to GBK to compare).
    bool HasReport(const char* utf8) const;
    int CountReports(const char* utf8) const;
    // Every line written, as Unicode text without the time stamp.
    QStringList Lines() const;
    void Clear();

private:
    QTemporaryDir m_dir;
    std::string m_path;
    std::unique_ptr<XSimpleLog> m_log;
    std::vector<std::string> m_reports;
};
