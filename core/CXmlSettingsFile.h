#pragma once

#include "CXmlDoc.h"

#include <cstdint>
#include <mutex>
#include <string>

// Settings files ("Config.xml", "user.xml"): read, changed and written whole.
// A file that is there but does not load is never written over: it is moved
// aside to "<name>.broken" (".broken.1", ... when that is taken), so its
// content can still be recovered, and the caller starts from a fresh document.
// The log names the reason (for a parse error with its line), and the
// document's GetError keeps it.
class CXmlSettingsFile
{
public:
    enum class LoadResult
    {
        Loaded,  // the document holds the file
        Fresh,   // no usable file (missing, or just moved aside): start empty
        Blocked, // a broken file could not be moved aside: do not write
    };

    // A file larger than maxBytes (when given) counts as broken: it is no
    // settings file of ours, and read whole it would cost many times its size
    // and be written back as large. So does a file whose root element is not
    // rootName (when given):
    // it is some other file, and writing our elements into it would spoil it.
    // setAsideAs, when given, receives the name a broken file was moved to
    // (empty when none was).
    static LoadResult Load(CXmlDoc& doc, const std::string& file,
                           const std::string& rootName = std::string(),
                           std::string* setAsideAs = nullptr, int64_t maxBytes = 0);

    // The attribute of the element at the dotted path (its first name is the
    // root); false when the file or the element is missing (value untouched).
    static bool ReadAttrib(const std::string& file, const std::string& path,
                           const std::string& name, std::string& value);
    // Sets the attribute, making the path as needed, and saves; true when saved.
    // An empty name only makes the path. Settings are the user's: the file
    // is written owner-only (0600) unless the caller asks otherwise.
    static bool WriteAttrib(const std::string& file, const std::string& path,
                            const std::string& name, const std::string& value,
                            CXmlDoc::FileAccess access = CXmlDoc::FileAccess::OwnerOnly);

    // Held around every read-change-write of a settings file: the modem thread
    // shares "user.xml" with the GUI thread. Recursive, so a caller may hold it
    // across a read and a write (the receive counter) while those take it too.
    static std::recursive_mutex& Mutex();
};
