#pragma once

#include <cstdint>
#include <string>

// The reports waiting to be uploaded to the fax server: an XML file
// (Root.Feedback, one element I per report, oldest first, with the queuing
// time in seconds as id and the report line as cont) that outlives the
// program. The heartbeat hands the oldest report to the server and removes
// it once confirmed; reports queued in the same second share an id, so the
// first one with the id is the one removed.
//
// Safe on any thread: every read-change-write holds the lock that the log
// also holds while it queues its warnings.
class CFeedbackQueue
{
public:
    explicit CFeedbackQueue(std::string path) : m_strPath(std::move(path)) {}

    // The line the server expects: local time "%y%m%d %H:%M:%S #", brand and
    // main version, " #", the account (empty when nobody is logged in),
    // " #", the text, CR LF.
    static std::string MakeReportLine(uint32_t time, const std::string& account,
                                      const std::string& text);

    // Appends the line with the current time as its id; an empty line is
    // not a report. A file that does not read is moved aside, not written
    // over.
    void Save(const std::string& line);
    // The id of the oldest report with its line in cont; 0 (cont untouched)
    // when the queue is empty, missing or unreadable.
    int GetFirst(std::string& cont) const;
    // Removes the first report with that id; the file is not rewritten when
    // there is none.
    void Delete(int id);

    const std::string& GetPath() const { return m_strPath; }

private:
    std::string m_strPath;
};
