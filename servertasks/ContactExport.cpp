#include "ContactExport.h"

#include "BookTypes.h"
#include "CObjAddressBookDB.h"
#include "GbkCodec.h"
#include "WriteLog.h"

namespace
{
const char* const kTextAttributes[] = {
    "Name",     "GroupName", "FaxNum",  "CellPhone",  "EMail",    "CorpName",     "CorpAdrs",
    "PostCode", "CorpPhone", "Remarks", "Department", "Homepage", "Principalship"};

// Escapes a GBK value for a double-quoted attribute. The characters escaped
// are all below 0x40, so they never occur inside a two-byte GBK character.
std::string AttributeValue(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\t':
            out += "&#9;";
            break;
        default:
            // Other control characters cannot stand in XML at all.
            if (static_cast<unsigned char>(c) >= 0x20)
                out += c;
            break;
        }
    }
    return out;
}

void AppendAttribute(std::string& xml, const char* name, const std::string& value)
{
    xml += ' ';
    xml += name;
    xml += "=\"";
    xml += AttributeValue(value);
    xml += '"';
}
} // namespace

int ExportContactsXml(CObjAddressBookDB& book, std::string& out, int afterPeopleID)
{
    BOOK_PEOPLE_INFO people;
    if (!book.NextPeopleWaitingForUpload(afterPeopleID, &people))
        return 0;
    const std::string groupPath = book.GetGroupPath(people.GroupID);
    if (groupPath.empty())
        return 0;
    // The server reads GBK alone: a character GBK lacks goes up as "?", and
    // the log says which (the book keeps the character whole).
    QString replaced;
    std::string xml = "<Contact";
    AppendAttribute(xml, "GpPath", GbkCodec::ForWire(groupPath, &replaced));
    int i = 0;
    for (const BOOK_PEOPLE_INFO::TextField field : BOOK_PEOPLE_INFO::TextFields())
        AppendAttribute(xml, kTextAttributes[i++], GbkCodec::ForWire(people.*field, &replaced));
    xml += "/>";
    if (!replaced.isEmpty())
        WriteLog(0, "Contact %d uploaded with \"?\" for %s: the server's GBK lacks them",
                 people.PeopleID, GbkCodec::FromUnicode(replaced).c_str());
    out = xml;
    return people.PeopleID;
}
