/*
 * Walks the contacts of the address book through the same CXmlDoc that CObjAddressBookXml edits,
 * so any editing call made during a walk moves the cursor's position too. m_state drives the walk:
 * from CURSOR_NOT_STARTED, EnterGroup resets the document and descends Root, then the book, to its
 * first Group. From then on, each EnterGroup only steps to the next sibling Group. ReadNext takes
 * the Contact children of the current group one by one and moves to the next group when a group
 * runs out.
 */
#include "CObjAddressBookXmlCursor.h"

#include "CObjAddressBookXml.h"
#include "CXmlDoc.h"

#include <cstdlib>

bool CObjAddressBookXmlCursor::ReadNext(XML_CONTACT_INFO* out, int kind)
{
    // Any other kind ends the call before the state or the position changes.
    if (kind != READ_PERSONAL && kind != READ_PUBLIC && kind != READ_BOTH)
        return false;
    for (;;)
    {
        if (m_doc.FindChildElem("Contact"))
        {
            FillContact(out);
            return true;
        }
        if (!NextGroup(kind))
        {
            m_state = CURSOR_DONE;
            return false;
        }
    }
}

bool CObjAddressBookXmlCursor::NextGroupName(std::string* out, int book)
{
    // Unless the cursor is already inside a book, the walk starts over at the book's first group,
    // even after an earlier walk finished.
    if (m_state != CURSOR_IN_BOOK)
        m_state = CURSOR_NOT_STARTED;
    if (!EnterGroup(book))
    {
        m_state = CURSOR_DONE;
        return false;
    }
    *out = m_doc.GetAttrib("GpName");
    return true;
}

bool CObjAddressBookXmlCursor::NextGroup(int kind)
{
    if (kind == READ_PERSONAL || kind == READ_PUBLIC)
        return EnterGroup(kind);
    if (kind != READ_BOTH)
        return false;
    // With READ_BOTH, CURSOR_DONE means the walk is already inside the public book, so only the
    // next public Group is sought.
    if (m_state == CURSOR_DONE)
        return EnterGroup(READ_PUBLIC);
    if (EnterGroup(READ_PERSONAL))
        return true;
    // The personal book is done: start over in the public one, and stay there.
    m_state = CURSOR_NOT_STARTED;
    const bool entered = EnterGroup(READ_PUBLIC);
    m_state = CURSOR_DONE;
    return entered;
}

bool CObjAddressBookXmlCursor::EnterGroup(int book)
{
    if (m_state != CURSOR_NOT_STARTED)
        return m_doc.FindElem("Group");
    m_state = CURSOR_IN_BOOK;
    m_doc.ResetPos();
    return m_doc.FindElem("Root") && m_doc.IntoElem() &&
           m_doc.FindElem(CObjAddressBookXml::BookElementName(book)) && m_doc.IntoElem() &&
           m_doc.FindElem("Group");
}

void CObjAddressBookXmlCursor::FillContact(XML_CONTACT_INFO* out) const
{
    out->SetGroupName(m_doc.GetAttrib("GpName"));
    ReadContactChild(m_doc, out);
}

void CObjAddressBookXmlCursor::ReadContactChild(const CXmlDoc& doc, XML_CONTACT_INFO* out)
{
    out->SetCellPhone(doc.GetChildAttrib("CellPhone"));
    out->SetCorpAdrs(doc.GetChildAttrib("CorpAdrs"));
    out->SetCorpName(doc.GetChildAttrib("CorpName"));
    out->SetCorpPhone(doc.GetChildAttrib("CorpPhone"));
    out->SetEMail(doc.GetChildAttrib("EMail"));
    out->SetFaxNum(doc.GetChildAttrib("FaxNum"));
    out->SetName(doc.GetChildAttrib("Name"));
    out->SetRemarks(doc.GetChildAttrib("Remarks"));
    out->SetPostCode(doc.GetChildAttrib("PostCode"));
    out->SetDepartment(doc.GetChildAttrib("Department"));
    out->SetHomepage(doc.GetChildAttrib("Homepage"));
    out->SetPrincipalship(doc.GetChildAttrib("Principalship"));
    // A missing or non-numeric Attrib or Flags reads as 0 through atoi.
    out->SetAttrib(std::atoi(doc.GetChildAttrib("Attrib").c_str()));
    out->SetFlags(std::atoi(doc.GetChildAttrib("Flags").c_str()));
}
