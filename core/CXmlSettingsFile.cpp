#include "CXmlSettingsFile.h"

#include "GbkCodec.h"
#include "StrUtil.h"
#include "WriteLog.h"

#include <QFile>
#include <QFileInfo>
#include <vector>

namespace
{
constexpr int kMaxAsideNames = 100;

bool MoveAside(const std::string& file)
{
    const QString path = GbkCodec::PathFromGbk(file);
    for (int n = 0; n < kMaxAsideNames; ++n)
    {
        const QString aside = path + ".broken" + (n ? "." + QString::number(n) : QString());
        // rename never replaces an existing file, so an older copy stays too.
        if (QFile::rename(path, aside))
        {
            WriteLog(1, "Settings file %s does not load; kept aside as %s", file.c_str(),
                     GbkCodec::PathToGbk(aside).c_str());
            return true;
        }
    }
    WriteLog(2, "Settings file %s does not load and cannot be moved aside; left unchanged",
             file.c_str());
    return false;
}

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
                                                    const std::string& rootName)
{
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (doc.XmlLoadFile(file) && (rootName.empty() || doc.XmlFindPath(rootName)))
        return LoadResult::Loaded;
    doc.SetDoc(std::string());
    if (!QFileInfo::exists(GbkCodec::PathFromGbk(file)))
        return LoadResult::Fresh;
    return MoveAside(file) ? LoadResult::Fresh : LoadResult::Blocked;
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
                                   const std::string& name, const std::string& value)
{
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    CXmlDoc doc;
    if (Load(doc, file, RootOf(path)) == LoadResult::Blocked)
        return false;
    return doc.XmlCreatePath(path) && (name.empty() || doc.SetAttrib(name, value)) &&
           doc.XmlSaveFile(file);
}
