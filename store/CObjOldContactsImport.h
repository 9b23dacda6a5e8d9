#pragma once

#include <string>

class CObjAddressBookDB;

// How a move of the older XML address book into the database ended.
enum class OLD_CONTACTS_RESULT
{
    NoFile,        // no "AddressBook.xml": nothing to move
    NotLoaded,     // the file does not load; it stays as it was
    NoTargetGroup, // the group 旧版联系人 could not be made; the file stays
    CommitFailed,  // nothing was stored; the file stays
    Imported,      // every contact stored or already in the book; file deleted
    KeptAside,     // some contacts could not be stored; the file was renamed
};

// Moves the personal contacts of the user's older "Data/AddressBook.xml" into
// the top-level personal group 旧版联系人 of the address book, in one
// transaction. Each contact keeps its old group's name as text and its Flags;
// a contact whose fax number the personal book holds already is that contact
// (a contact without a number is never taken for another).
// The file is deleted when every contact was stored or was already there;
// otherwise it is kept beside under "AddressBook.xml.bak" (".bak1", ... when
// taken), so nothing of it is lost and it is not read again.
//
class CObjOldContactsImport
{
public:
    // userDir is the user folder (GBK, ending '/'). GUI thread.
    static OLD_CONTACTS_RESULT ImportOldContacts(CObjAddressBookDB& book,
                                                 const std::string& userDir);
};
