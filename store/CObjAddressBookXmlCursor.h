#pragma once

#include "XmlContactInfo.h"

#include <string>

class CXmlDoc;

// A walk over the contacts of an older XML address book, group by group in
// document order. Made by CObjAddressBookXml::BeginRead.
class CObjAddressBookXmlCursor
{
public:
    // Which book a read takes: 1 personal, 2 public, 4 both (personal first).
    enum
    {
        READ_PERSONAL = 1,
        READ_PUBLIC = 2,
        READ_BOTH = 4,
    };

    // 0 not started, 1 inside a book, 2 finished (with READ_BOTH also: inside
    // the public book).
    enum CURSOR_STATE
    {
        CURSOR_NOT_STARTED = 0,
        CURSOR_IN_BOOK = 1,
        CURSOR_DONE = 2,
    };

    explicit CObjAddressBookXmlCursor(CXmlDoc& doc) : m_doc(doc) {}

    // The next contact of the book(s) into out; false when none is left, and
    // at once for a kind other than 1, 2 or 4. The group name comes from the
    // enclosing Group.
    bool ReadNext(XML_CONTACT_INFO* out, int kind);
    // The next Group's name of the book (the first one when not inside a
    // book); false at the end.
    bool NextGroupName(std::string* out, int book);

    // The attributes of the document's current Contact child, GroupName apart.
    static void ReadContactChild(const CXmlDoc& doc, XML_CONTACT_INFO* out);

private:
    bool NextGroup(int kind);
    bool EnterGroup(int book);
    void FillContact(XML_CONTACT_INFO* out) const;

    CXmlDoc& m_doc;
    CURSOR_STATE m_state = CURSOR_NOT_STARTED;
};
