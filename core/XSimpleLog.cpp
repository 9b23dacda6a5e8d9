#include "XSimpleLog.h"

#include "AppDir.h"
#include "Clock.h"
#include "FileUtil.h"
#include "GbkCodec.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr size_t kLineBufferSize = 2048;
} // namespace

XSimpleLog::XSimpleLog() : XSimpleLog(GetDataDir() + "XSimpleLog.log") {}

XSimpleLog::XSimpleLog(const std::string& path) : m_path(path) {}

XSimpleLog::~XSimpleLog()
{
    CloseFile();
}

bool XSimpleLog::Write(int /*level*/, const char* format, ...)
{
    if (format == nullptr || std::strlen(format) > kLineBufferSize)
        return false;
    char buffer[kLineBufferSize] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    WriteLine(buffer);
    return true;
}

void XSimpleLog::WriteLine(const std::string& text)
{
    // The text comes in the local code page; the file is UTF-8, as every
    // text file we write, so a terminal or editor shows it as it is.
    const QByteArray line = GbkCodec::ToUnicode(TimeStamp() + text).toUtf8() + "\r\n";
    std::lock_guard<std::mutex> lock(m_mutex);
    CheckSize();
    if (m_file == nullptr && !OpenFile(m_path))
        return;
    std::clearerr(m_file);
    std::fwrite(line.constData(), 1, size_t(line.size()), m_file);
    std::fflush(m_file);
}

std::string XSimpleLog::RolledName(const std::string& path, int n)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= nameStart)
        dot = path.size(); // no extension (a leading dot names a hidden file)
    return path.substr(0, dot) + std::to_string(n) + path.substr(dot);
}

bool XSimpleLog::OpenFile(const std::string& path)
{
    CloseFile();
    // Appending: every write goes to the end, also when another program
    // appends to the same file.
    // The log tells what the user did and what the account holds: the
    // owner's alone from the moment it exists.
    const int fd = ::open(NativePath(path).c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    m_file = ::fdopen(fd, "a+b");
    if (m_file == nullptr)
        ::close(fd);
    return m_file != nullptr;
}

void XSimpleLog::CloseFile()
{
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = nullptr;
}

void XSimpleLog::CheckSize()
{
    for (int pass = 0; pass < kMaxRollPasses; ++pass)
    {
        if (m_file == nullptr && !OpenFile(m_path))
            return;
        std::clearerr(m_file);
        if (std::fseek(m_file, 0, SEEK_END) != 0)
            return;
        const long size = std::ftell(m_file);
        if (size < kMaxFileSize)
            return;
        ++m_rollCount;
        OpenFile(RolledName(m_path, m_rollCount));
    }
}

std::string XSimpleLog::TimeStamp()
{
    const time_t now = Clock::Now();
    struct tm local;
    if (localtime_r(&now, &local) == nullptr)
        return std::string();
    char buffer[100];
    const size_t length = std::strftime(buffer, sizeof buffer, "[%Y-%m-%d %H:%M:%S] ", &local);
    return std::string(buffer, length);
}
