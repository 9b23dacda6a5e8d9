#pragma once

#include <cstdint>
#include <optional>
#include <string>

class FaxTiffPages;

// The mark the client leaves on a fax file it wrote and vouches for (every
// page made by its own tools or found whole), so that merging the file into
// a later fax need not check its pages again. The mark is an extended
// attribute of the file itself: it goes with the file when the file is
// renamed, never with a copy. It names the file as it was marked (its
// inode, size and time of last change, a digest of its page directories and
// one of every strip's bytes, StripDigest), so a file written to, cut short,
// replaced or copied since is checked as any file from outside, and so is
// one whose bytes were changed in place with its time put back: whoever
// takes a file on its mark digests its strips as it reads them. A mark of
// the older form, without the strips' digest, vouches for nothing. A file
// system without extended attributes keeps no mark: its files are checked
// every time.
class WholeFaxMark
{
public:
    // Marks the fax file at path (a file-system path) as it is now, its
    // strips read and digested. False when it is no classic TIFF whose
    // directories read whole, or when the mark cannot be kept; the file is
    // then checked when merged.
    static bool Put(const std::string& path);
    // The same with the digest of its strips taken while they were written
    // (StripDigest), so that they are not read again.
    static bool Put(const std::string& path, uint64_t stripsDigest);
    // Marks copy, a copy of original, when original's mark holds for the
    // directories and strips copy holds now (read and digested): a copy
    // that differs from what the mark vouches for stays unmarked.
    static bool PutOnCopy(const std::string& original, const std::string& copy);

    // The digest file's strips must have (StripDigest) while its mark holds
    // for the rest of what it names (inode, size, time, directories);
    // nothing for a file without such a mark. The strips are not read here:
    // whoever takes the file on its mark digests them as it reads them, and
    // checks the file as one from outside when they differ.
    static std::optional<uint64_t> VouchedStrips(const FaxTiffPages& file);
    // Whether the file at path carries a mark that holds for it as it is
    // now, its strips read and digested.
    static bool Holds(const std::string& path);

    static const char* const kAttribute;

private:
    // What the mark of file says of it but for its strips; empty when that
    // cannot be told.
    static std::string Describe(const FaxTiffPages& file);
    static bool Put(const FaxTiffPages& file, uint64_t stripsDigest);
};
