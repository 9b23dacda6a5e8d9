#pragma once

#include <string>

class FaxTiffPages;

// The mark the client leaves on a fax file it wrote and vouches for (every
// page made by its own tools or found whole), so that merging the file into
// a later fax need not check its pages again. The mark is an extended
// attribute of the file itself: it goes with the file when the file is
// renamed, never with a copy. It names the file as it was marked (its
// inode, size and time of last change, and a digest of its page
// directories) and holds only while all of these still match, so a file
// written to, cut short, replaced or copied since is checked as any file
// from outside. A file system without extended attributes keeps no mark:
// its files are checked every time.
class WholeFaxMark
{
public:
    // Marks the fax file at path (a file-system path) as it is now. False
    // when it is no classic TIFF whose directories read whole, or when the
    // mark cannot be kept; the file is then checked when merged.
    static bool Put(const std::string& path);
    // Whether the file read into file carries a mark that still holds.
    static bool Holds(const FaxTiffPages& file);
    // The same for the file at path (a file-system path).
    static bool Holds(const std::string& path);

    static const char* const kAttribute;

private:
    // What the mark of file says while it is as it is now; empty when that
    // cannot be told.
    static std::string Describe(const FaxTiffPages& file);
};
