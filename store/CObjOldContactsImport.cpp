/*
 * Moves the contacts of the older XML address book into one personal group of the database book,
 * then deletes the XML file or renames it aside. The target group is resolved before the
 * transaction begins. Each personal contact read from the file gets a new id and is added with a
 * duplicate check. Whether every contact was accounted for decides the file's fate, and only once
 * the commit has succeeded.
 */
#include "CObjOldContactsImport.h"

#include "CObjAddressBookDB.h"
#include "CObjAddressBookXml.h"
#include "Constants.h"
#include "FileUtil.h"
#include "LocalText.h"

#include <filesystem>

namespace
{

const int kMaxKeptAsideNames = 100;

BOOK_PEOPLE_INFO ToPeople(const XML_CONTACT_INFO& contact, int peopleID, int groupID)
{
    BOOK_PEOPLE_INFO people;
    people.PeopleID = peopleID;
    people.GroupID = groupID;
    people.BookType = BOOK_PERSONAL;
    people.Flags = contact.GetFlags();
    people.Name = contact.GetName();
    people.GroupName = contact.GetGroupName();
    people.FaxNum = contact.GetFaxNum();
    people.CellPhone = contact.GetCellPhone();
    people.EMail = contact.GetEMail();
    people.CorpName = contact.GetCorpName();
    people.CorpAdrs = contact.GetCorpAdrs();
    people.PostCode = contact.GetPostCode();
    people.CorpPhone = contact.GetCorpPhone();
    people.Remarks = contact.GetRemarks();
    people.Department = contact.GetDepartment();
    people.Homepage = contact.GetHomepage();
    people.Principalship = contact.GetPrincipalship();
    return people;
}

// Renames the file to the first free "<name>.bak", "<name>.bak1", ...
bool KeepAside(const std::string& path)
{
    namespace fs = std::filesystem;
    // Tries ".bak", then ".bak1" up to ".bak99"; when all 100 names are taken, the file stays
    // where it is and false is returned.
    for (int n = 0; n < kMaxKeptAsideNames; ++n)
    {
        const std::string target = path + ".bak" + (n == 0 ? std::string() : std::to_string(n));
        std::error_code error;
        // Only a name with nothing at it, not even a dangling link, is free; a look that fails
        // counts as taken.
        if (fs::symlink_status(NativePath(target), error).type() != fs::file_type::not_found)
            continue;
        fs::rename(NativePath(path), NativePath(target), error);
        return !error;
    }
    return false;
}

} // namespace

OLD_CONTACTS_RESULT CObjOldContactsImport::ImportOldContacts(CObjAddressBookDB& book,
                                                             const std::string& userDir)
{
    const std::string path = userDir + DIR_DATA + FILE_ADDRESS_BOOK_XML;
    if (!FileExists(path))
        return OLD_CONTACTS_RESULT::NoFile;
    CObjAddressBookXml xml;
    if (!xml.Open(path))
        return OLD_CONTACTS_RESULT::NotLoaded;
    BOOK_GROUP_INFO target;
    if (!book.ResolveGroupPath(&target, std::string("Root.Private.") + LocalText("旧版联系人")))
        return OLD_CONTACTS_RESULT::NoTargetGroup;

    CObjAddressBookXmlCursor* cursor = xml.BeginRead();
    book.BeginTransaction();
    bool everyContactAccounted = true;
    XML_CONTACT_INFO contact;
    while (cursor->ReadNext(&contact, CObjAddressBookXmlCursor::READ_PERSONAL))
    {
        // A new id is drawn for each contact, including one that then fails or turns out to be a
        // duplicate.
        const BOOK_PEOPLE_INFO people =
            ToPeople(contact, book.NewPeopleID(BOOK_PERSONAL), target.GroupID);
        const CObjAddressBookDB::AddResult added = book.AddPeopleChecked(people);
        // A duplicate is the same name with the same number, the contact the
        // book holds already; without a number, a name alone is no such proof.
        if (added == CObjAddressBookDB::AddResult::Failed ||
            (added == CObjAddressBookDB::AddResult::Duplicate && people.FaxNum.empty()))
            everyContactAccounted = false;
    }
    // When the commit fails, the file is left untouched.
    if (!book.CommitTransaction())
        return OLD_CONTACTS_RESULT::CommitFailed;

    std::error_code error;
    // A file that cannot be removed is renamed aside, the same as one with unaccounted contacts.
    if (everyContactAccounted && std::filesystem::remove(NativePath(path), error))
        return OLD_CONTACTS_RESULT::Imported;
    KeepAside(path);
    return OLD_CONTACTS_RESULT::KeptAside;
}
