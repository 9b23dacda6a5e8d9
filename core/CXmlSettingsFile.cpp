/*
 * Load checks a settings file in a fixed order: size, then parse, then root element. On the first
 * failure it empties the document and, if the file exists, renames it aside through MoveAside.
 * ReadAttrib and WriteAttrib each load a document of their own, take the root name from the first
 * dotted part of the path, and then read or write the attribute. All three hold the one recursive
 * mutex from Mutex(), so the Load nested inside ReadAttrib or WriteAttrib takes it a second time
 * without blocking.
 */
#include "CXmlSettingsFile.h"

#include "GbkCodec.h"
#include "StrUtil.h"
#include "WriteLog.h"

#include <QFile>
#include <QFileInfo>
#include <vector>

namespace
{
// With 100 names, once ".broken" and ".broken.1" to ".broken.99" are all taken, the file stays
// where it is and Load reports Blocked.
constexpr int kMaxAsideNames = 100;

bool MoveAside(const std::string& file, const std::string& why, std::string* setAsideAs)
{
    const QString path = GbkCodec::PathFromGbk(file);
    for (int n = 0; n < kMaxAsideNames; ++n)
    {
        // n 0 gives the bare suffix, so "Config.xml.broken"; n 3 gives "Config.xml.broken.3".
        const QString aside = path + ".broken" + (n ? "." + QString::number(n) : QString());
        // rename never replaces an existing file, so an older copy stays too.
        if (QFile::rename(path, aside))
        {
            if (setAsideAs != nullptr)
                *setAsideAs = GbkCodec::PathToGbk(aside);
            WriteLog(1, "Settings file %s does not load (%s); kept aside as %s", file.c_str(),
                     why.c_str(), GbkCodec::PathToGbk(aside).c_str());
            return true;
        }
    }
    WriteLog(2, "Settings file %s does not load (%s) and cannot be moved aside; left unchanged",
             file.c_str(), why.c_str());
    return false;
}

// Only the first dotted part is kept, so "Settings.Modem.Port" gives "Settings"; a split that
// yields nothing gives an empty name, which Load takes as no root check.
std::string RootOf(const std::string& path)
{
    std::vector<std::string> names;
    SplitString(path, ".", names);
    return names.empty() ? std::string() : names.front();
}
} // namespace

std::recursive_mutex& CXmlSettingsFile::Mutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

CXmlSettingsFile::LoadResult CXmlSettingsFile::Load(CXmlDoc& doc, const std::string& file,
                                                    const std::string& rootName,
                                                    std::string* setAsideAs, int64_t maxBytes)
{
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    std::string why;
    // A missing file's size reads as 0, so only an existing file over the limit fails this first
    // test.
    const int64_t size = QFileInfo(GbkCodec::PathFromGbk(file)).size();
    if (maxBytes > 0 && size > maxBytes)
        why = "larger than any settings file (" + std::to_string(size) + " bytes)";
    else if (!doc.XmlLoadFile(file))
        why = doc.GetError().empty() ? std::string("unreadable") : doc.GetError();
    else if (!rootName.empty() && !doc.XmlFindPath(rootName))
        why = "no root element " + rootName;
    else
        return LoadResult::Loaded;
    // Emptied without a new reason: the one above is what the user needs.
    doc.Clear();
    // A failure caused by a missing file starts fresh without renaming anything, and setAsideAs is
    // left untouched.
    if (!QFileInfo::exists(GbkCodec::PathFromGbk(file)))
        return LoadResult::Fresh;
    return MoveAside(file, why, setAsideAs) ? LoadResult::Fresh : LoadResult::Blocked;
}

bool CXmlSettingsFile::ReadAttrib(const std::string& file, const std::string& path,
                                  const std::string& name, std::string& value)
{
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    CXmlDoc doc;
    if (Load(doc, file, RootOf(path)) != LoadResult::Loaded || !doc.XmlFindPath(path))
        return false;
    value = doc.GetAttrib(name);
    return true;
}

bool CXmlSettingsFile::WriteAttrib(const std::string& file, const std::string& path,
                                   const std::string& name, const std::string& value,
                                   CXmlDoc::FileAccess access)
{
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    CXmlDoc doc;
    // Fresh still goes on to write, so a missing or just moved-aside file is replaced by one
    // holding only this path; Blocked leaves the broken file as it is.
    if (Load(doc, file, RootOf(path)) == LoadResult::Blocked)
        return false;
    return doc.XmlCreatePath(path) && (name.empty() || doc.SetAttrib(name, value)) &&
           doc.XmlSaveFile(file, access);
}
