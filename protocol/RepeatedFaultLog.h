#pragma once

#include <functional>
#include <string>

// Writes a fault of the connection to the log once, however often it comes
// back: its repeats are counted, and the count is written when it reaches
// 10, 100, 1000... and when another fault takes its place. A server that
// breaks every connection the same way then costs the log a few lines, not
// one per connection (each warning also becomes a report to the server).
class RepeatedFaultLog
{
public:
    using Writer = std::function<void(const std::string& line)>;

    // writer: where lines go; by default the client's log, as a warning.
    explicit RepeatedFaultLog(Writer writer = {});

    void Note(const std::string& fault);

private:
    void WriteRepeats();

    Writer m_write;
    std::string m_strLast;
    // Times the last fault came since it was first written.
    long m_nRepeats = 0;
    long m_nRepeatsWritten = 0;
};
