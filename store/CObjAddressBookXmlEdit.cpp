// The editing operations of the older XML address book.

#include "CObjAddressBookXml.h"

namespace
{

// The attributes of a Contact in the order the editing writes them.
void WriteContactChild(CXmlDoc& doc, const XML_CONTACT_INFO& contact)
{
    // Writes to the document's current child, so the caller must first make the Contact current,
    // either with AddChildElem or with FindContact. GroupName is written here, but
    // ReadContactChild does not read it back.
    doc.SetChildAttrib("CellPhone", contact.GetCellPhone());
    doc.SetChildAttrib("CorpAdrs", contact.GetCorpAdrs());
    doc.SetChildAttrib("CorpName", contact.GetCorpName());
    doc.SetChildAttrib("CorpPhone", contact.GetCorpPhone());
    doc.SetChildAttrib("EMail", contact.GetEMail());
    doc.SetChildAttrib("FaxNum", contact.GetFaxNum());
    doc.SetChildAttrib("GroupName", contact.GetGroupName());
    doc.SetChildAttrib("Name", contact.GetName());
    doc.SetChildAttrib("Remarks", contact.GetRemarks());
    doc.SetChildAttrib("PostCode", contact.GetPostCode());
    doc.SetChildAttrib("Department", contact.GetDepartment());
    doc.SetChildAttrib("Homepage", contact.GetHomepage());
    doc.SetChildAttrib("Principalship", contact.GetPrincipalship());
    doc.SetChildAttrib("Attrib", contact.GetAttrib());
    doc.SetChildAttrib("Flags", contact.GetFlags());
}

} // namespace

// Leaves the book element current, not entered: callers must IntoElem to reach its groups. The
// result is false when Root or the book is missing.
bool CObjAddressBookXml::EnterBook(int book)
{
    m_doc.ResetPos();
    return m_doc.FindElem("Root") && m_doc.IntoElem() && m_doc.FindElem(BookElementName(book));
}

// Groups are scanned in document order and the first exact GpName match wins. On success the group
// is the current element.
bool CObjAddressBookXml::FindGroup(const std::string& groupName, int book)
{
    if (!EnterBook(book) || !m_doc.IntoElem())
        return false;
    while (m_doc.FindElem("Group"))
    {
        if (m_doc.GetAttrib("GpName") == groupName)
            return true;
    }
    return false;
}

bool CObjAddressBookXml::FindContact(const std::string& name)
{
    // The reset starts every search at the group's first Contact. This is why repeated calls in
    // DeleteContacts find every duplicate in turn.
    m_doc.ResetChildPos();
    while (m_doc.FindChildElem("Contact"))
    {
        if (m_doc.GetChildAttrib("Name") == name)
            return true;
    }
    return false;
}

bool CObjAddressBookXml::HasSkeleton()
{
    m_doc.ResetPos();
    if (!m_doc.FindElem("Root") || !m_doc.IntoElem())
        return false;
    const bool personal = m_doc.FindElem("AddressBook");
    // Resetting the main position finds PublicBook whether it stands before or after AddressBook.
    m_doc.ResetMainPos();
    return personal && m_doc.FindElem("PublicBook");
}

bool CObjAddressBookXml::Save()
{
    return m_doc.XmlSaveFile(m_strPath);
}

bool CObjAddressBookXml::SetContact(const XML_CONTACT_INFO& contact, int book)
{
    if (contact.GetName().empty() || contact.GetGroupName().empty())
        return false;
    if (!FindGroup(contact.GetGroupName(), book))
    {
        if (!EnterBook(book))
            return false;
        m_doc.AddChildElem("Group");
        m_doc.SetChildAttrib("GpName", contact.GetGroupName());
        m_doc.IntoElem(); // the new group becomes the current element
    }
    // A contact already named so is rewritten in place, so no duplicate is added.
    if (!FindContact(contact.GetName()))
        m_doc.AddChildElem("Contact");
    WriteContactChild(m_doc, contact);
    return Save();
}

bool CObjAddressBookXml::ModifyContact(const std::string& groupName, const std::string& name,
                                       const XML_CONTACT_INFO& contact, int book)
{
    if (groupName.empty() || name.empty() || contact.GetName().empty() ||
        contact.GetGroupName().empty() || !HasSkeleton())
        return false;
    // The contact is found by its old name. The new Name is written over it, so this can rename a
    // contact.
    if (!FindGroup(groupName, book) || !FindContact(name))
        return false;
    WriteContactChild(m_doc, contact);
    return Save();
}

bool CObjAddressBookXml::AppendContacts(const std::vector<XML_CONTACT_INFO>& contacts,
                                        const std::string& groupName, int book)
{
    // Contacts always go into the book's first Group, whatever groupName is. groupName only
    // becomes each contact's GroupName attribute.
    if (groupName.empty() || !m_doc.XmlCreatePath("Root." + BookElementName(book) + ".Group"))
        return false;
    // Each record is a copy, so setting its GroupName leaves the caller's vector unchanged.
    for (XML_CONTACT_INFO contact : contacts)
    {
        if (contact.GetName().empty())
            continue;
        contact.SetGroupName(groupName);
        m_doc.AddChildElem("Contact");
        WriteContactChild(m_doc, contact);
    }
    return Save();
}

bool CObjAddressBookXml::DeleteContacts(const std::vector<XML_CONTACT_INFO>& contacts)
{
    for (const XML_CONTACT_INFO& contact : contacts)
    {
        // Attrib serves as the book number here. A record that cannot be placed is skipped
        // silently.
        if (contact.GetGroupName().empty() || contact.GetName().empty() || contact.GetAttrib() == 0)
            continue;
        if (!FindGroup(contact.GetGroupName(), contact.GetAttrib()))
            continue;
        while (FindContact(contact.GetName()))
            m_doc.RemoveChildElem();
    }
    // The save result is ignored, so the call always returns true.
    Save();
    return true;
}

bool CObjAddressBookXml::DeleteContact(const XML_CONTACT_INFO& contact, int book)
{
    if (contact.GetName().empty() || !FindGroup(contact.GetGroupName(), book))
        return false;
    // Only the first match is removed. The result stays true even when no contact matched.
    if (FindContact(contact.GetName()))
        m_doc.RemoveChildElem();
    return true;
}

bool CObjAddressBookXml::GetContact(XML_CONTACT_INFO* inout, int book)
{
    if (inout->GetGroupName().empty() || inout->GetName().empty())
        return false;
    if (!FindGroup(inout->GetGroupName(), book) || !FindContact(inout->GetName()))
        return false;
    // GroupName comes from the contact's own attribute, which can differ from the enclosing
    // group's GpName. The personal walk of the cursor reads GpName instead.
    inout->SetGroupName(m_doc.GetChildAttrib("GroupName"));
    CObjAddressBookXmlCursor::ReadContactChild(m_doc, inout);
    return true;
}

bool CObjAddressBookXml::AddGroup(const std::string& groupName, int book)
{
    // An existing group of that name makes the call fail, but an empty name is not rejected. The
    // save result is ignored.
    if (FindGroup(groupName, book) || !EnterBook(book))
        return false;
    m_doc.AddChildElem("Group");
    m_doc.SetChildAttrib("GpName", groupName);
    Save();
    return true;
}

bool CObjAddressBookXml::RenameGroup(const std::string& groupName, const std::string& newName,
                                     int book)
{
    if (groupName.empty() || newName.empty() || !FindGroup(groupName, book))
        return false;
    // Only the first group of that name is renamed. Its contacts keep their old GroupName
    // attributes, and no check stops the new name from matching another group.
    m_doc.SetAttrib("GpName", newName);
    Save();
    return true;
}

bool CObjAddressBookXml::DeleteGroup(const std::string& groupName, int book)
{
    if (groupName.empty())
        return false;
    if (FindGroup(groupName, book))
    {
        m_doc.RemoveElem();
        Save();
    }
    return true;
}

bool CObjAddressBookXml::ClearBook(int book)
{
    // A missing book counts as already empty.
    if (!EnterBook(book))
        return true;
    m_doc.RemoveElem();
    // In its place: after the element before it, or first when it was first.
    const std::string name = BookElementName(book);
    // After RemoveElem the position is on the previous sibling. Example: clearing PublicBook after
    // AddressBook adds the empty book after AddressBook. Clearing a first AddressBook leaves no
    // tag, so InsertElem puts the new one first.
    return m_doc.GetTagName().empty() ? m_doc.InsertElem(name) : m_doc.AddElem(name);
}

// Counts the Contact children of the current element, whatever it is.
int CObjAddressBookXml::CountContactChildren()
{
    int count = 0;
    m_doc.ResetChildPos();
    while (m_doc.FindChildElem("Contact"))
        ++count;
    return count;
}

int CObjAddressBookXml::GetBookContactCount(int book)
{
    int count = 0;
    // Sums the contacts of every Group in the book. The count is 0 when the book is missing.
    if (EnterBook(book) && m_doc.IntoElem())
    {
        while (m_doc.FindElem("Group"))
            count += CountContactChildren();
    }
    return count;
}

int CObjAddressBookXml::GetContactCount()
{
    return GetBookContactCount(CObjAddressBookXmlCursor::READ_PERSONAL) +
           GetBookContactCount(CObjAddressBookXmlCursor::READ_PUBLIC);
}

int CObjAddressBookXml::GetGroupContactCount(const std::string& groupName, int book)
{
    return FindGroup(groupName, book) ? CountContactChildren() : 0;
}

bool CObjAddressBookXml::GroupExists(const std::string& groupName, int book)
{
    return FindGroup(groupName, book);
}

bool CObjAddressBookXml::ContactExists(const std::string& groupName, const std::string& name,
                                       int book)
{
    return FindGroup(groupName, book) && FindContact(name);
}

bool CObjAddressBookXml::EnterFirstGroup(int book)
{
    // Leaves the book's first Group as the current element, if there is one.
    return EnterBook(book) && m_doc.IntoElem() && m_doc.FindElem("Group");
}

bool CObjAddressBookXml::LoadBookContacts(std::vector<XML_CONTACT_INFO>* out,
                                          const std::string& groupName, int book)
{
    // groupName is only checked for being empty and is never used to choose a group. Results are
    // appended to out without clearing it.
    if (groupName.empty() || !EnterFirstGroup(book))
        return false;
    while (m_doc.FindChildElem("Contact"))
    {
        XML_CONTACT_INFO contact;
        // As in GetContact, the group name comes from each contact's GroupName attribute.
        contact.SetGroupName(m_doc.GetChildAttrib("GroupName"));
        CObjAddressBookXmlCursor::ReadContactChild(m_doc, &contact);
        out->push_back(contact);
    }
    return true;
}

bool CObjAddressBookXml::GetContactNames(std::vector<std::string>* out,
                                         const std::string& groupName, int book)
{
    // Names are appended to out. A Contact without a Name adds whatever GetChildAttrib returns for
    // a missing attribute.
    if (groupName.empty() || !EnterFirstGroup(book))
        return false;
    while (m_doc.FindChildElem("Contact"))
        out->push_back(m_doc.GetChildAttrib("Name"));
    return true;
}
