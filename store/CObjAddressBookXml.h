#pragma once

#include "CObjAddressBookXmlCursor.h"
#include "CXmlDoc.h"
#include "XmlContactInfo.h"

#include <memory>
#include <string>

// The address book of earlier clients, the XML file "AddressBook.xml" in the
// user folder's "Data/": Root holds AddressBook (the personal book) and
// PublicBook, each holding Group elements (attribute GpName) of Contact
// elements. It is read once, to move its contacts into the database.
class CObjAddressBookXml
{
public:
    CObjAddressBookXml() = default;
    ~CObjAddressBookXml();
    CObjAddressBookXml(const CObjAddressBookXml&) = delete;
    CObjAddressBookXml& operator=(const CObjAddressBookXml&) = delete;

    // Loads the file, completes its skeleton (Root, AddressBook with a group
    // "默认分组" when the book is missing, PublicBook) and saves it back. A
    // missing file is created with the skeleton. The result is whether the
    // load succeeded; a file that exists but does not load is left exactly as
    // it is.
    bool Open(const std::string& path);

    // Starts a walk over the contacts; the cursor belongs to this object and
    // replaces any earlier one.
    CObjAddressBookXmlCursor* BeginRead();

    // "AddressBook" for the personal book (1), "PublicBook" for any other.
    static std::string BookElementName(int book);

private:
    std::unique_ptr<CObjAddressBookXmlCursor> m_cursor;
    CXmlDoc m_doc;
    std::string m_strPath;
};
