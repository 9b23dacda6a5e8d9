/*
 * Delivers a print job into the printing user's private inbox under a spool root. Deliver checks
 * the user name against the account database, opens or creates the root with the backend's own
 * rights, creates and hands over the user's folder, then drops to that user's ids before writing
 * anything. Each job gets a stamp that is unique in the folder. Its title and then its document
 * are written under a part prefix and renamed into place, so only complete files carry final
 * names. Results are kOk, kFailed, or kCancelJob for a job that can never succeed. A failed
 * document also removes its title.
 */
#include "FaxPrintBackend.h"

#include "PrintInboxLayout.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr size_t kMaxUserNameLength = 64;
constexpr size_t kChunkBytes = 64 * 1024;
// A PDF may carry a little before its header; readers look this far.
constexpr size_t kHeaderWindow = 1024;

// A name or title as it may appear in the job's log: printable, one line.
std::string Printable(const std::string& text)
{
    std::string shown;
    // At most 80 bytes are shown, and control bytes become '?', so a name cannot break the log's
    // one-line entries.
    for (const unsigned char c : text.substr(0, 80))
        shown += (c < 0x20 || c == 0x7f) ? '?' : char(c);
    return shown;
}

void Log(const char* level, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", level, message.c_str());
    std::fflush(stderr);
}

std::string ErrnoText()
{
    return std::strerror(errno);
}

// Closes a descriptor when the scope ends.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = write(fd, data, size);
        // An interrupted write is retried. A write of zero bytes counts as failure so the loop
        // cannot spin forever.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

bool Exists(int folderFd, const std::string& name)
{
    struct stat info;
    // Symbolic links are not followed, so even a dangling link under a name counts as taken.
    return fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

int CreateExclusive(int folderFd, const std::string& name)
{
    // O_EXCL and O_NOFOLLOW make the open fail rather than reuse an existing file or follow a
    // link. Mode 0600 keeps the file to its owner.
    return openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0600);
}

std::string SizeText(long long bytes)
{
    constexpr long long kMiB = 1024 * 1024;
    // Whole mebibytes are truncated: 1572864 bytes reads as 1 MB, while 1048575 stays 1048575
    // bytes.
    return bytes >= kMiB ? std::to_string(bytes / kMiB) + " MB" : std::to_string(bytes) + " bytes";
}

std::string Digits(const std::string& text)
{
    // Anything but 1 to 12 decimal digits becomes 0, so the job id cannot bring other characters
    // into a file name. For example, 42 stays 42 and 4a becomes 0.
    if (text.empty() || text.size() > 12 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return "0";
    return text;
}
} // namespace

FaxPrintBackend::Settings FaxPrintBackend::SettingsFromEnvironment()
{
    Settings settings;
    const char* root = std::getenv(PrintInboxLayout::kRootVariable);
    // Only an absolute path is taken from the environment. An unset or relative one falls back to
    // the default root.
    settings.root = (root != nullptr && root[0] == '/') ? root : PrintInboxLayout::kDefaultRoot;
    settings.maxBytes = PrintInboxLayout::kDefaultMaxBytes;
    if (const char* max = std::getenv(PrintInboxLayout::kMaxBytesVariable))
    {
        const long long value = std::atoll(max);
        if (value > 0)
            settings.maxBytes = value;
    }
    return settings;
}

FaxPrintBackend::FaxPrintBackend(const Settings& settings) : m_settings(settings) {}

bool FaxPrintBackend::IsSafeUserName(const std::string& name)
{
    // The name becomes a folder under the root, so a leading dash or dot, a slash, or two dots in
    // a row are refused.
    if (name.empty() || name.size() > kMaxUserNameLength || name[0] == '-' || name[0] == '.')
        return false;
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return false;
    for (const unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

std::string FaxPrintBackend::CleanTitle(const std::string& title)
{
    std::string clean;
    for (const unsigned char c : title)
        clean += (c < 0x20 || c == 0x7f) ? ' ' : char(c);
    // An over-long title is cut at kMaxTitleBytes. If the byte at the cut is a UTF-8 continuation
    // byte, the cut moves left onto that character's lead byte and drops it too, so no partial
    // character remains.
    if (clean.size() > size_t(PrintInboxLayout::kMaxTitleBytes))
    {
        size_t cut = size_t(PrintInboxLayout::kMaxTitleBytes);
        // Back to the start of a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80)
            --cut;
        clean.resize(cut);
    }
    return clean;
}

bool FaxPrintBackend::FindAccount(const std::string& user, Account* account) const
{
    if (!IsSafeUserName(user))
        return false;
    // The user must exist in the account database. Its primary group is used both for the folder
    // and for the dropped ids.
    const passwd* entry = getpwnam(user.c_str());
    if (entry == nullptr)
        return false;
    account->uid = entry->pw_uid;
    account->gid = entry->pw_gid;
    return true;
}

// The root's own folder, made on first use; refused when anyone but its
// owner (this process, root) could put names into it.
int FaxPrintBackend::OpenRoot() const
{
    const char* path = m_settings.root.c_str();
    if (mkdir(path, 0711) != 0 && errno != EEXIST)
    {
        Log("ERROR", "Cannot create the fax print spool " + m_settings.root + ": " + ErrnoText());
        return -1;
    }
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0)
    {
        Log("ERROR", "Cannot open the fax print spool " + m_settings.root + ": " + ErrnoText());
        if (fd >= 0)
            close(fd);
        return -1;
    }
    // The opened descriptor is checked, not the path, so what was inspected is exactly what is
    // used from here on.
    if (info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    {
        Log("ERROR", "The fax print spool " + m_settings.root +
                         " is not this backend's own folder; refusing to use it");
        close(fd);
        return -1;
    }
    // Users reach their own inbox through it, but do not list who printed.
    if ((info.st_mode & 07777) != 0711)
        fchmod(fd, 0711);
    return fd;
}

int FaxPrintBackend::OpenUserFolder(int rootFd, const std::string& user,
                                    const Account& account) const
{
    if (mkdirat(rootFd, user.c_str(), 0700) != 0 && errno != EEXIST)
    {
        Log("ERROR", "Cannot create the print inbox of " + user + ": " + ErrnoText());
        return -1;
    }
    const int fd = openat(rootFd, user.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        Log("ERROR", "Cannot open the print inbox of " + user + ": " + ErrnoText());
        return -1;
    }
    // Only this backend makes names in the root, so the folder is the
    // user's inbox; its owner and mode are set again every time.
    if (geteuid() == 0 && (fchown(fd, account.uid, account.gid) != 0 || fchmod(fd, 0700) != 0))
    {
        Log("ERROR", "Cannot hand the print inbox to " + user + ": " + ErrnoText());
        close(fd);
        return -1;
    }
    return fd;
}

bool FaxPrintBackend::BecomeUser(const Account& account) const
{
    // When not running as root, the files are written with the current rights.
    if (geteuid() != 0)
        return true;
    // The groups are set first, then the group ids, then the user id, because after the user id
    // drops the process can no longer change its groups. Setting the real, effective and saved ids
    // leaves no way back to root. The final check confirms the effective id really changed.
    if (setgroups(1, &account.gid) != 0 || setresgid(account.gid, account.gid, account.gid) != 0 ||
        setresuid(account.uid, account.uid, account.uid) != 0)
    {
        Log("ERROR", "Cannot take the rights of the printing user: " + ErrnoText());
        return false;
    }
    return geteuid() == account.uid;
}

std::string FaxPrintBackend::NewStamp(int folderFd, const std::string& jobId) const
{
    char when[32];
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    strftime(when, sizeof when, "%Y%m%d-%H%M%S", &local);
    // The base is "job", the id's digits and the local time as YYYYMMDD-HHMMSS. While a document
    // or a title of that name exists, -2, -3 and so on are appended until both names are free.
    const std::string base = "job" + Digits(jobId) + "-" + when;
    std::string stamp = base;
    for (int n = 2; Exists(folderFd, stamp + PrintInboxLayout::kDocumentSuffix) ||
                    Exists(folderFd, stamp + PrintInboxLayout::kTitleSuffix);
         ++n)
        stamp = base + "-" + std::to_string(n);
    return stamp;
}

bool FaxPrintBackend::WriteTitle(int folderFd, const std::string& stamp,
                                 const std::string& title) const
{
    const std::string part = PrintInboxLayout::kPartPrefix + stamp + PrintInboxLayout::kTitleSuffix;
    const std::string text = CleanTitle(title);
    bool written = false;
    {
        const Fd fd(CreateExclusive(folderFd, part));
        // The descriptor closes at the end of the inner scope, before the rename, so the file is
        // complete when it takes its final name.
        written = fd.get() >= 0 && WriteAll(fd.get(), text.data(), text.size());
    }
    if (written && renameat(folderFd, part.c_str(), folderFd,
                            (stamp + PrintInboxLayout::kTitleSuffix).c_str()) == 0)
        return true;
    Log("ERROR", "Cannot write the job's title into the print inbox: " + ErrnoText());
    // On any failure the part file is removed. Unlinking a name that was never created simply
    // fails.
    unlinkat(folderFd, part.c_str(), 0);
    return false;
}

int FaxPrintBackend::WriteDocument(int folderFd, const std::string& stamp, int input) const
{
    const std::string part =
        PrintInboxLayout::kPartPrefix + stamp + PrintInboxLayout::kDocumentSuffix;
    const Fd fd(CreateExclusive(folderFd, part));
    if (fd.get() < 0)
    {
        Log("ERROR", "Cannot write into the print inbox: " + ErrnoText());
        return kFailed;
    }
    std::string head;
    long long total = 0;
    char buffer[kChunkBytes];
    int result = kOk;
    for (;;)
    {
        const ssize_t got = read(input, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            Log("ERROR", "Cannot read the print job: " + ErrnoText());
            result = kFailed;
            break;
        }
        if (got == 0)
            break;
        total += got;
        // The running total is checked before the chunk is written, so a job over the limit is
        // stopped with kCancelJob and the chunk that crosses it is never written.
        if (total > m_settings.maxBytes)
        {
            Log("ERROR", "Print job refused: larger than " + SizeText(m_settings.maxBytes) +
                             ", the most the fax printer takes");
            result = kCancelJob;
            break;
        }
        if (head.size() < kHeaderWindow)
            head.append(buffer, std::min(size_t(got), kHeaderWindow - head.size()));
        if (!WriteAll(fd.get(), buffer, size_t(got)))
        {
            Log("ERROR", "Cannot write into the print inbox: " + ErrnoText());
            result = kFailed;
            break;
        }
    }
    if (result == kOk && head.find("%PDF-") == std::string::npos)
    {
        Log("ERROR", total == 0 ? "Print job refused: it is empty"
                                : "Print job refused: the print system did not make it a PDF");
        result = kCancelJob;
    }
    // Synced before the rename, so the final name never points at data that has not reached the
    // disk.
    if (result == kOk && fsync(fd.get()) != 0)
    {
        Log("ERROR", "Cannot write into the print inbox: " + ErrnoText());
        result = kFailed;
    }
    if (result == kOk && renameat(folderFd, part.c_str(), folderFd,
                                  (stamp + PrintInboxLayout::kDocumentSuffix).c_str()) != 0)
    {
        Log("ERROR", "Cannot write into the print inbox: " + ErrnoText());
        result = kFailed;
    }
    if (result != kOk)
        unlinkat(folderFd, part.c_str(), 0);
    return result;
}

int FaxPrintBackend::Deliver(const Job& job)
{
    Account account;
    if (!FindAccount(job.user, &account))
    {
        Log("ERROR",
            "Print job refused: \"" + Printable(job.user) + "\" is not a user of this machine");
        return kCancelJob;
    }
    const Fd root(OpenRoot());
    if (root.get() < 0)
        return kFailed;
    const Fd folder(OpenUserFolder(root.get(), job.user, account));
    // Both folders are opened with the backend's own rights. Only after the folder is handed over
    // does the process drop to the user's ids, so the job's files are created as that user.
    if (folder.get() < 0 || !BecomeUser(account))
        return kFailed;
    const std::string stamp = NewStamp(folder.get(), job.id);
    if (!WriteTitle(folder.get(), stamp, job.title))
        return kFailed;
    const int result = WriteDocument(folder.get(), stamp, job.input);
    if (result != kOk)
    {
        // A failed document takes its already-renamed title with it, so the inbox never shows a
        // title without a document.
        unlinkat(folder.get(), (stamp + PrintInboxLayout::kTitleSuffix).c_str(), 0);
        return result;
    }
    Log("INFO", "Handed to the fax client of " + job.user);
    return kOk;
}
