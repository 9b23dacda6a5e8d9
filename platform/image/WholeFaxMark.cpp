/*
 * Writes, stores and checks a text mark kept in an extended attribute of a fax file. Describe
 * formats the form, the inode, the size, the modification time in nanoseconds and a digest of the
 * directory values. Put adds the strips' digest as 16 hex digits and sets the attribute.
 * VouchedStrips reads the attribute back and requires that it starts with the current description;
 * it returns the trailing digits. Holds and PutOnCopy also read the strips now through
 * StripDigest::Of.
 */
#include "WholeFaxMark.h"

#include "FaxTiffPages.h"
#include "Fnv1a64.h"
#include "StripDigest.h"

#include <cinttypes>
#include <cstdio>
#include <sys/stat.h>
#include <sys/xattr.h>

const char* const WholeFaxMark::kAttribute = "user.tessary.whole-fax";

namespace
{
// The mark's form; a mark of another form never holds. Form 1 marks named
// no strips' digest.
constexpr const char* kForm = "2";
// Bounds both the formatted mark and the attribute read back. A longer stored value makes
// fgetxattr fail, and it then matches nothing.
constexpr size_t kLongestMark = 128;
// Hex pads with zeros, so 0x1f becomes fifteen zeros then "1f": always 16 lowercase digits.
constexpr size_t kDigestDigits = 16;

// The values that place a page's data: a file rewritten with other pages or
// strips elsewhere no longer matches, even within the time-stamp's
// resolution.
uint64_t DirectoriesDigest(const FaxTiffPages& file)
{
    Fnv1a64 digest;
    // Byte order is folded in, so a file rewritten in the other order no longer matches.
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

std::string Hex(uint64_t value)
{
    char text[kDigestDigits + 1];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

std::string StoredMark(const FaxTiffPages& file)
{
    char stored[kLongestMark];
    const ssize_t size =
        fgetxattr(file.FileDescriptor(), WholeFaxMark::kAttribute, stored, sizeof stored);
    // A missing, empty or unreadable attribute gives an empty string, which never matches a
    // description.
    return size > 0 ? std::string(stored, size_t(size)) : std::string();
}
} // namespace

std::string WholeFaxMark::Describe(const FaxTiffPages& file)
{
    struct stat info;
    if (file.FileDescriptor() < 0 || file.Pages().empty() ||
        fstat(file.FileDescriptor(), &info) != 0)
        return std::string();
    char text[kLongestMark];
    // An example is "2 42 9000 100.000000005" followed by the directories' 16 hex digits. The
    // nanoseconds are padded to 9 digits, so the length depends only on the values.
    std::snprintf(text, sizeof text, "%s %llu %lld %lld.%09ld %s", kForm,
                  static_cast<unsigned long long>(info.st_ino),
                  static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
                  info.st_mtim.tv_nsec, Hex(DirectoriesDigest(file)).c_str());
    return text;
}

bool WholeFaxMark::Put(const FaxTiffPages& file, uint64_t stripsDigest)
{
    const std::string described = Describe(file);
    if (described.empty())
        return false;
    const std::string mark = described + ' ' + Hex(stripsDigest);
    // Setting an attribute changes no part of what the mark names.
    return fsetxattr(file.FileDescriptor(), kAttribute, mark.data(), mark.size(), 0) == 0;
}

bool WholeFaxMark::Put(const std::string& path)
{
    FaxTiffPages file;
    if (file.Open(path) != FaxTiffPages::Status::Read)
        return false;
    const std::optional<uint64_t> strips = StripDigest::Of(file);
    return strips && Put(file, *strips);
}

bool WholeFaxMark::Put(const std::string& path, uint64_t stripsDigest)
{
    FaxTiffPages file;
    return file.Open(path) == FaxTiffPages::Status::Read && Put(file, stripsDigest);
}

bool WholeFaxMark::PutOnCopy(const std::string& original, const std::string& copy)
{
    FaxTiffPages from;
    FaxTiffPages to;
    if (from.Open(original) != FaxTiffPages::Status::Read ||
        to.Open(copy) != FaxTiffPages::Status::Read)
        return false;
    const std::optional<uint64_t> vouched = VouchedStrips(from);
    // The copy's directories must equal the original's. The copy's own inode and time go into its
    // mark, so the original's attribute is never reused.
    if (!vouched || DirectoriesDigest(from) != DirectoriesDigest(to))
        return false;
    const std::optional<uint64_t> strips = StripDigest::Of(to);
    // Strips that cannot be read (nullopt) never equal a vouched value.
    return strips == vouched && Put(to, *strips);
}

std::optional<uint64_t> WholeFaxMark::VouchedStrips(const FaxTiffPages& file)
{
    if (file.FileDescriptor() < 0)
        return std::nullopt;
    const std::string stored = StoredMark(file);
    const std::string now = Describe(file);
    // The stored mark must be the current description, one space and exactly 16 digits. Because
    // the form comes first, a mark of another form fails here.
    if (now.empty() || stored.size() != now.size() + 1 + kDigestDigits ||
        stored.compare(0, now.size() + 1, now + ' ') != 0)
        return std::nullopt;
    const std::string digits = stored.substr(now.size() + 1);
    // Only lowercase hex is accepted, as Hex writes it. Sixteen such digits always fit in 64 bits,
    // so stoull gets a valid, non-empty number.
    if (digits.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::nullopt;
    return std::stoull(digits, nullptr, 16);
}

bool WholeFaxMark::Holds(const std::string& path)
{
    FaxTiffPages file;
    if (file.Open(path) != FaxTiffPages::Status::Read)
        return false;
    const std::optional<uint64_t> vouched = VouchedStrips(file);
    // Unlike VouchedStrips, this reads and digests every strip again.
    return vouched && StripDigest::Of(file) == vouched;
}
