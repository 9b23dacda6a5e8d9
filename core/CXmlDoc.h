#pragma once

#include "CMarkup.h"

#include <string>

// The XML document every XML file of the client is handled through: the
// markup kit plus the few dotted-path helpers all callers share. A dotted
// path names an element chain from the root, such as "Config.UserLogin";
// empty names are skipped ("Root..Feedback" is "Root.Feedback").
//
// A document is created empty by its constructor and released by its
// destructor; each document has its own position and shares nothing.
class CXmlDoc : public CMarkup
{
public:
    // Walks the path from the root. True when every element exists; the last
    // one is then the current element (its children are reached with the
    // child calls). When a name is missing the position is left inside the
    // last element found. An empty path is found.
    bool XmlFindPath(const std::string& path);

    // The same walk, adding each missing element at the end of its level; an
    // existing chain is reused, never duplicated. False only when an element
    // cannot be added (a root of another name already stands).
    bool XmlCreatePath(const std::string& path);

    // Reads the whole file, UTF-8 (with or without byte-order mark) or GBK
    // (declared, or not valid UTF-8). False for a missing or unreadable file,
    // which leaves the document as it was, and for one that is not well formed.
    bool XmlLoadFile(const std::string& file);

    // Writes the document as UTF-8 with a byte-order mark, replacing the file
    // only once the new content is complete.
    bool XmlSaveFile(const std::string& file, FileAccess access = FileAccess::Default);
};
