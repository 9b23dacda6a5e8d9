#pragma once

#include "CObjAddressBookXmlCursor.h"
#include "CXmlDoc.h"
#include "XmlContactInfo.h"

#include <memory>
#include <string>
#include <vector>

// The address book of earlier clients, the XML file "AddressBook.xml" in the
// user folder's "Data/": Root holds AddressBook (the personal book) and
// PublicBook, each holding Group elements (attribute GpName) of Contact
// elements. It is read once, to move its contacts into the database.
//
// The editing calls keep the file's format as earlier clients wrote it;
// groups are found by GpName and contacts within a group by Name. Those that
// say they save write the whole document back to the path of Open.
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

    // --- editing; book is 1 (personal) or 2 (public) ---
    // Writes the contact into its group (both made when missing); saves.
    // False for an empty Name or GroupName.
    bool SetContact(const XML_CONTACT_INFO& contact, int book);
    // Rewrites the contact Name of the group; saves. False when either is
    // missing, a name is empty, or the file lacks its skeleton. A new
    // GroupName in the record does not move the contact.
    bool ModifyContact(const std::string& groupName, const std::string& name,
                       const XML_CONTACT_INFO& contact, int book);
    // Adds each contact with a Name to the book's first group (made when
    // missing), its GroupName set to groupName; saves.
    bool AppendContacts(const std::vector<XML_CONTACT_INFO>& contacts, const std::string& groupName,
                        int book);
    // Removes every contact of each record's Name from its group, in the book
    // its Attrib names (1 personal, other non-zero values public; 0 skips the
    // record); saves.
    bool DeleteContacts(const std::vector<XML_CONTACT_INFO>& contacts);
    // Removes the first contact of that Name from its group; does not save.
    // True when the group exists.
    bool DeleteContact(const XML_CONTACT_INFO& contact, int book);
    // Fills the record named by its GroupName and Name (GroupName then read
    // from the contact itself); true when found.
    bool GetContact(XML_CONTACT_INFO* inout, int book);
    bool AddGroup(const std::string& groupName, int book);
    bool RenameGroup(const std::string& groupName, const std::string& newName, int book);
    // Removes the first group of that name with its contacts; saves when one
    // was removed. True for any non-empty name.
    bool DeleteGroup(const std::string& groupName, int book);
    // Empties the book in place; does not save.
    bool ClearBook(int book);
    bool Save();

    int GetContactCount();
    int GetBookContactCount(int book);
    int GetGroupContactCount(const std::string& groupName, int book);
    bool GroupExists(const std::string& groupName, int book);
    bool ContactExists(const std::string& groupName, const std::string& name, int book);
    // The contacts (names) of the book's first group, appended; false for an
    // empty groupName or a book without groups.
    bool LoadBookContacts(std::vector<XML_CONTACT_INFO>* out, const std::string& groupName,
                          int book);
    bool GetContactNames(std::vector<std::string>* out, const std::string& groupName, int book);
    // Root with both books.
    bool HasSkeleton();

private:
    // Positions: the book element as the current element; the group as the
    // current element; the contact as the current child of its group.
    bool EnterBook(int book);
    bool FindGroup(const std::string& groupName, int book);
    bool FindContact(const std::string& name);
    bool EnterFirstGroup(int book);
    int CountContactChildren();

    std::unique_ptr<CObjAddressBookXmlCursor> m_cursor;
    CXmlDoc m_doc;
    std::string m_strPath;
};
