/*
 * Wraps stdio, POSIX and Qt file calls for GBK paths: each path goes through NativePath or the
 * codec into UTF-8 before reaching the file system. OpenFile, which turns folders away, backs the
 * existence checks and the stdio readers and appenders; whole-file writes go through QSaveFile,
 * and MakePrivate walks a tree narrowing rights.
 */
#include "FileUtil.h"

#include "GbkCodec.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr size_t kMaxWholeFileRead = 1024 * 1024;

struct FileCloser
{
    // unique_ptr calls this only for a non-null handle, so fclose never sees null; its result is
    // ignored.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens a regular file; folders open for reading on Linux but not on the
// system the client was made for, and no caller means a folder.
FilePtr OpenFile(const std::string& path, const char* mode)
{
    if (path.empty())
        return nullptr;
    FilePtr file(std::fopen(NativePath(path).c_str(), mode));
    struct stat status;
    if (file && (fstat(fileno(file.get()), &status) != 0 || S_ISDIR(status.st_mode)))
        return nullptr;
    return file;
}
} // namespace

std::string NativePath(const std::string& path)
{
    const QByteArray utf8 = GbkCodec::PathFromGbk(path).toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

bool FileExists(const std::string& path)
{
    return OpenFile(path, "rb") != nullptr;
}

bool WriteWholeFile(const std::string& path, const std::string& data, int len)
{
    if (path.empty() || len < 0)
        return false;
    // A len beyond data's size writes just the data; a len of 0 leaves an empty file.
    const qint64 count = std::min<qint64>(len, qint64(data.size()));
    QSaveFile file(GbkCodec::PathFromGbk(path));
    // A file in a folder we may not create files in is still written in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data.data(), count) != count)
    {
        // cancelWriting makes commit discard the temporary file instead of renaming it, so the old
        // content stays.
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

bool AppendToFile(const std::string& path, const char* data, int len)
{
    if (len < 0 || (len > 0 && data == nullptr))
        return false;
    FilePtr file = OpenFile(path, "ab");
    if (!file)
        return false;
    // A len of 0 writes nothing but still creates a missing file; the flush is checked because the
    // closing fclose's result is not.
    const bool written = len == 0 || std::fwrite(data, 1, size_t(len), file.get()) == size_t(len);
    const bool flushed = std::fflush(file.get()) == 0;
    return written && flushed;
}

int64_t GetFileLength(const std::string& path)
{
    struct stat status;
    // stat, unlike OpenFile, accepts a folder and follows links.
    if (path.empty() || stat(NativePath(path).c_str(), &status) != 0)
        return -1;
    return int64_t(status.st_size);
}

bool ReadWholeFile(std::string& out, const std::string& path)
{
    FilePtr file = OpenFile(path, "rb");
    if (!file)
        return false;
    std::string bytes;
    char chunk[64 * 1024];
    while (bytes.size() < kMaxWholeFileRead)
    {
        const size_t wanted = std::min(sizeof chunk, kMaxWholeFileRead - bytes.size());
        const size_t count = std::fread(chunk, 1, wanted, file.get());
        bytes.append(chunk, count);
        // A short read means end of file or an error: a 100 KiB file fills one 64 KiB chunk, then
        // reads 36 KiB and stops.
        if (count < wanted)
            break;
    }
    // The content is text: it ends at the first zero byte.
    const size_t zero = bytes.find('\0');
    if (zero != std::string::npos)
        bytes.resize(zero);
    out = std::move(bytes);
    return true;
}

bool IsFileWritable(const std::string& path)
{
    if (!FileExists(path))
        return true;
    return OpenFile(path, "a") != nullptr;
}

bool IsPlaceWritable(const std::string& path)
{
    const std::string native = NativePath(path);
    // access checks the real user's rights; a failing F_OK means the place is missing, which
    // counts as writable.
    return ::access(native.c_str(), F_OK) != 0 || ::access(native.c_str(), W_OK) == 0;
}

std::string ReadFileLine(const std::string& path)
{
    FilePtr file = OpenFile(path, "r+");
    std::string line;
    if (!file)
        return line;
    // Reading stops at the first line feed or at end of file; a file without one gives all its
    // bytes.
    for (int c = std::fgetc(file.get()); c != EOF && c != '\n'; c = std::fgetc(file.get()))
        line += char(c);
    return line;
}

std::string GetFileTimeText(const std::string& path)
{
    // Opened for reading and writing, as the stamp has always been taken: a
    // read-only file gives no stamp.
    FilePtr file = OpenFile(path, "r+b");
    struct stat status;
    if (!file || fstat(fileno(file.get()), &status) != 0)
        return std::string();
    struct tm utc;
    const time_t written = status.st_mtime;
    if (gmtime_r(&written, &utc) == nullptr)
        return std::string();
    char text[200];
    // Month and day are unpadded ("3-7"); a UTC hour of 23 prints as 31.
    std::snprintf(text, sizeof text, "%d-%d-%d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour + 8, utc.tm_min, utc.tm_sec);
    return text;
}

bool MakePrivate(const std::string& folder)
{
    const QString root = GbkCodec::PathFromGbk(folder);
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions ownerDir = owner | QFileDevice::ExeOwner;
    const QFileInfo top(root);
    if (!top.isDir() || top.isSymLink())
        return false;
    // Walkable first (a folder without the owner's rights cannot be read);
    // it stays open to others until everything below it is narrowed.
    bool ok = QFile::setPermissions(root, top.permissions() | ownerDir);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        const QFileInfo entry = it.fileInfo();
        if (entry.isSymLink())
            continue;
        // The change comes before "&& ok" so that every later entry is still changed after one
        // fails.
        ok = QFile::setPermissions(path, entry.isDir() ? ownerDir : owner) && ok;
    }
    // Only now does the top folder drop others' rights, ending at exactly 0700.
    return QFile::setPermissions(root, ownerDir) && ok;
}

bool MakePrivateOnce(const std::string& folder)
{
    struct stat status;
    // lstat does not follow a link, so a link to a 0700 folder goes on to MakePrivate, which
    // refuses it; any other mode, such as 0750 or 0700 with extra bits, is walked.
    if (lstat(NativePath(folder).c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
        (status.st_mode & 07777) == 0700)
        return true;
    return MakePrivate(folder);
}

bool MakeDirPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // A path without '/' has no folders to make.
    if (slash == std::string::npos)
        return true;
    const std::string folder = path.substr(0, slash + 1);
    // "a/b/c.txt" makes "a/b/"; mkpath also succeeds when the folders already exist.
    return QDir().mkpath(GbkCodec::PathFromGbk(folder));
}
