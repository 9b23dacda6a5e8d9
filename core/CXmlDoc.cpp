#include "CXmlDoc.h"

#include "StrUtil.h"

#include <vector>

namespace
{
std::vector<std::string> PathNames(const std::string& path)
{
    std::vector<std::string> names;
    SplitString(path, ".", names);
    return names;
}
} // namespace

bool CXmlDoc::XmlFindPath(const std::string& path)
{
    ResetPos();
    for (const std::string& name : PathNames(path))
    {
        if (!FindElem(name))
            return false;
        IntoElem();
    }
    OutOfElem();
    return true;
}

bool CXmlDoc::XmlCreatePath(const std::string& path)
{
    ResetPos();
    for (const std::string& name : PathNames(path))
    {
        if (!FindElem(name) && !AddElem(name))
            return false;
        IntoElem();
    }
    OutOfElem();
    return true;
}

bool CXmlDoc::XmlLoadFile(const std::string& file)
{
    // The kit reads the whole file and tells UTF-8 from GBK itself, so a
    // file of any size keeps every byte.
    return !file.empty() && Load(file);
}

bool CXmlDoc::XmlSaveFile(const std::string& file, FileAccess access)
{
    SetDocFlags(MDF_UTF8PREAMBLE);
    return Save(file, access);
}
