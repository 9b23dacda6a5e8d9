#pragma once

#include <cstdio>
#include <mutex>
#include <string>

// The client's diagnostic text log, in UTF-8 (its callers hand it text in
// the local code page). Every line starts with the local date
// and time ("[2013-05-07 14:03:22] ") and ends with CR LF. The file is opened
// at the first line and flushed after every line, so a crash loses at most
// the line being written. When it reaches 4 MiB the log goes on in a file
// with a number before the extension ("Data/Run1.txt", then "Data/Run2.txt");
// the full file keeps its name, and every run counts up from the base name
// again. Safe to use from several threads: lines never interleave.
class XSimpleLog
{
public:
    // "XSimpleLog.log" in the program folder.
    XSimpleLog();
    // The path is a GBK byte string, taken unchanged; nothing is opened yet.
    explicit XSimpleLog(const std::string& path);
    ~XSimpleLog();

    XSimpleLog(const XSimpleLog&) = delete;
    XSimpleLog& operator=(const XSimpleLog&) = delete;

    // Formats one line (at most 2047 bytes, longer text is cut) and writes
    // it. False only when the format itself is longer than 2048 characters;
    // a file that cannot be opened loses the line, and the next line tries
    // again. The level is not used here.
    bool Write(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Writes the text as one line, unchanged: a '%' in it is not read again.
    void WriteLine(const std::string& text);

    // The file name of roll-over number n: the number goes before the
    // extension of the file name, or at its end when it has none.
    static std::string RolledName(const std::string& path, int n);

    static constexpr long kMaxFileSize = 4L * 1024 * 1024;
    static constexpr int kMaxRollPasses = 50;

private:
    bool OpenFile(const std::string& path);
    void CloseFile();
    void CheckSize();
    static std::string TimeStamp();

    std::mutex m_mutex;
    int m_rollCount = 0;
    std::string m_path;
    std::FILE* m_file = nullptr;
};
