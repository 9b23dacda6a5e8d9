#include "WholeFaxMark.h"

#include "FaxTiffPages.h"

#include <cstdio>
#include <sys/stat.h>
#include <sys/xattr.h>

const char* const WholeFaxMark::kAttribute = "user.tessary.whole-fax";

namespace
{
// The mark's form; a mark of another form never holds.
constexpr const char* kForm = "1";
constexpr size_t kLongestMark = 128;

// FNV-1a over the values that place a page's data: a file rewritten with
// other pages or strips elsewhere no longer matches, even within the
// time-stamp's resolution.
class Digest
{
public:
    void Add(uint64_t value)
    {
        for (int i = 0; i < 8; ++i, value >>= 8)
            m_hash = (m_hash ^ (value & 0xff)) * 0x100000001b3ull;
    }
    uint64_t Value() const { return m_hash; }

private:
    uint64_t m_hash = 0xcbf29ce484222325ull;
};

uint64_t DigestOf(const FaxTiffPages& file)
{
    Digest digest;
    digest.Add(file.IsBigEndian());
    for (const FaxTiffPages::Page& page : file.Pages())
    {
        for (uint64_t value :
             {uint64_t(page.width), uint64_t(page.height), uint64_t(page.rowsPerStrip),
              uint64_t(page.t4Options), uint64_t(page.layout.compression), uint64_t(page.fillOrder),
              uint64_t(page.strips.size())})
            digest.Add(value);
        for (const FaxTiffPages::Strip& strip : page.strips)
            digest.Add(uint64_t(strip.offset) << 32 | strip.bytes);
    }
    return digest.Value();
}
} // namespace

std::string WholeFaxMark::Describe(const FaxTiffPages& file)
{
    struct stat info;
    if (file.FileDescriptor() < 0 || file.Pages().empty() ||
        fstat(file.FileDescriptor(), &info) != 0)
        return std::string();
    char text[kLongestMark];
    std::snprintf(text, sizeof text, "%s %llu %lld %lld.%09ld %016llx", kForm,
                  static_cast<unsigned long long>(info.st_ino),
                  static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
                  info.st_mtim.tv_nsec, static_cast<unsigned long long>(DigestOf(file)));
    return text;
}

bool WholeFaxMark::Put(const std::string& path)
{
    FaxTiffPages file;
    if (file.Open(path) != FaxTiffPages::Status::Read)
        return false;
    const std::string mark = Describe(file);
    // Setting an attribute changes no part of what the mark names.
    return !mark.empty() &&
           fsetxattr(file.FileDescriptor(), kAttribute, mark.data(), mark.size(), 0) == 0;
}

bool WholeFaxMark::Holds(const FaxTiffPages& file)
{
    if (file.FileDescriptor() < 0)
        return false;
    char stored[kLongestMark];
    const ssize_t size = fgetxattr(file.FileDescriptor(), kAttribute, stored, sizeof stored);
    if (size <= 0)
        return false;
    const std::string now = Describe(file);
    return !now.empty() && now == std::string(stored, size_t(size));
}

bool WholeFaxMark::Holds(const std::string& path)
{
    FaxTiffPages file;
    return file.Open(path) == FaxTiffPages::Status::Read && Holds(file);
}
