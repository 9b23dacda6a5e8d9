/*
 * Reads and writes the stamp list as XML through CMarkup, one "stamp" child of STAMP per stuSTAMP.
 * Read returns whatever it can walk, and an empty list when the structure is missing. Write
 * rebuilds the whole document from the vector and gives up at the first element or attribute it
 * cannot add, so a partly built list is never saved.
 */
#include "CStampListFile.h"

#include "AppDir.h"
#include "CMarkup.h"
#include "CStampPassword.h"

namespace
{
const char* const kStampListName = "VistrelConfig.xml";
}

std::string CStampListFile::FilePath()
{
    return GetDataDir() + kStampListName;
}

std::vector<stuSTAMP> CStampListFile::Read(const std::string& file)
{
    std::vector<stuSTAMP> stamps;
    CMarkup xml;
    if (!xml.Load(file))
        return stamps;
    // Starts from the top of the document, so FindElem looks for root among the top-level
    // elements.
    xml.ResetPos();
    if (!xml.FindElem("root") || !xml.IntoElem() || !xml.FindElem("STAMP"))
        return stamps;
    // Each call moves to the next "stamp" child of STAMP, and reading stops at the first call that
    // finds none.
    while (xml.FindChildElem("stamp"))
        stamps.push_back(stuSTAMP{xml.GetChildAttrib("name"), xml.GetChildAttrib("path"),
                                  xml.GetChildAttrib("pass")});
    return stamps;
}

bool CStampListFile::Write(const std::string& file, const std::vector<stuSTAMP>& stamps)
{
    CMarkup xml;
    // The declaration is set first, so every element added after it follows the declaration.
    xml.SetDoc("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    if (!xml.AddElem("root") || !xml.IntoElem() || !xml.AddElem("STAMP"))
        return false;
    for (const stuSTAMP& stamp : stamps)
    {
        if (!xml.AddChildElem("stamp") || !xml.SetChildAttrib("name", stamp.name) ||
            !xml.SetChildAttrib("path", stamp.path) ||
            !xml.SetChildAttrib("pass", CStampPassword::ForStorage(stamp.pass)))
            return false;
    }
    // The file holds password digests: only its owner may read it.
    return xml.Save(file, CMarkup::FileAccess::OwnerOnly);
}
