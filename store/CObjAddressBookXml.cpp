#include "CObjAddressBookXml.h"

#include "FileUtil.h"
#include "LocalText.h"

#include <filesystem>

namespace
{

// True only when nothing at all stands at the path. A file that cannot be
// examined counts as present: it must never be replaced by a new skeleton.
bool NothingAt(const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status(NativePath(path), error);
    return status.type() == std::filesystem::file_type::not_found;
}

} // namespace

CObjAddressBookXml::~CObjAddressBookXml() = default;

std::string CObjAddressBookXml::BookElementName(int book)
{
    return book == CObjAddressBookXmlCursor::READ_PERSONAL ? "AddressBook" : "PublicBook";
}

bool CObjAddressBookXml::Open(const std::string& path)
{
    m_strPath = path;
    const bool loaded = m_doc.XmlLoadFile(path);
    // Writing the skeleton over a file that did not load would lose its
    // contacts: such a file stays as it is.
    if (!loaded && !NothingAt(path))
        return false;
    // Nor is a document of some other kind turned into an address book.
    if (loaded && !m_doc.FindElem("Root"))
        return false;

    m_doc.ResetPos();
    if (!m_doc.FindElem("Root"))
        m_doc.AddElem("Root");
    m_doc.IntoElem();
    if (!m_doc.FindElem("AddressBook"))
    {
        m_doc.AddElem("AddressBook");
        m_doc.AddChildElem("Group");
        m_doc.SetChildAttrib("GpName", LocalText("默认分组"));
    }
    m_doc.ResetMainPos();
    if (!m_doc.FindElem("PublicBook"))
        m_doc.AddElem("PublicBook");
    m_doc.OutOfElem();
    m_doc.XmlSaveFile(path);
    return loaded;
}

CObjAddressBookXmlCursor* CObjAddressBookXml::BeginRead()
{
    m_doc.ResetPos();
    m_cursor = std::make_unique<CObjAddressBookXmlCursor>(m_doc);
    return m_cursor.get();
}
