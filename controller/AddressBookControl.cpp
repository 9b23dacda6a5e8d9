/*
 * Reads and writes the hub's address book through a source function that is asked afresh on every
 * call, so a book opened or closed by a login shows at once. Each method turns a null book into an
 * empty, zero or refusing answer. Names cross to the store as GBK and come back converted to
 * QString. Contact lists are filled through a C-style callback, the group tree is built by
 * recursion, and writes to several contacts run inside one transaction.
 */
#include "AddressBookControl.h"

#include "CObjAddressBookDB.h"
#include "Charset.h"
#include "ContactFileExport.h"
#include "ContactImportJob.h"
#include "GbkCodec.h"

#include <list>

namespace
{
// The store keeps two levels; a damaged file whose fathers form a loop must
// not make the tree recurse for ever.
constexpr int kMaxGroupLevels = 8;
// Groups go this deep: a top-level group and its subgroups.
constexpr int kGroupLevels = 2;

// user is the vector handed to the loader alongside this callback. The call flagged by end is not
// copied.
void CollectPeople(BOOK_PEOPLE_INFO* people, bool end, void* user)
{
    if (!end)
        static_cast<std::vector<BOOK_PEOPLE_INFO>*>(user)->push_back(*people);
}

// Builds one level of the tree and recurses into each child with level + 1. GroupsBelow starts at
// level 1, so at most eight levels are built and a deeper level comes back as an empty vector.
std::vector<BookGroupNode> GroupLevel(CObjAddressBookDB& db, int groupId, int level)
{
    std::vector<BookGroupNode> nodes;
    if (level > kMaxGroupLevels)
        return nodes;
    std::list<BOOK_GROUP_INFO> groups;
    db.GetChildGroups(&groups, groupId);
    for (const BOOK_GROUP_INFO& group : groups)
        nodes.push_back({group.GroupID, GbkCodec::ToUnicode(group.GroupName),
                         GroupLevel(db, group.GroupID, level + 1)});
    return nodes;
}

// Runs the writes of one user action as one transaction.
template <class Writes> void InOneTransaction(CObjAddressBookDB* db, Writes writes)
{
    if (db == nullptr)
        return;
    // No rollback is issued. A write that gives up only leaves its loop, and whatever it wrote
    // before that is committed.
    db->BeginTransaction();
    writes(*db);
    db->CommitTransaction();
}
} // namespace

AddressBookControl::AddressBookControl(BookSource book, QObject* parent)
    : QObject(parent), m_book(std::move(book))
{
}

bool AddressBookControl::IsOpen() const
{
    return Book() != nullptr;
}

std::vector<BookGroupNode> AddressBookControl::GroupsBelow(int groupId) const
{
    CObjAddressBookDB* db = Book();
    return db != nullptr ? GroupLevel(*db, groupId, 1) : std::vector<BookGroupNode>();
}

int AddressBookControl::BookOf(int groupId) const
{
    // Returned both without a book and for an id the store does not know.
    constexpr int kNoBook = 255;
    BOOK_GROUP_INFO group;
    CObjAddressBookDB* db = Book();
    if (db == nullptr || !db->GetGroup(&group, groupId))
        return kNoBook;
    return group.BookType;
}

bool AddressBookControl::MayHoldSubgroups(int groupId) const
{
    CObjAddressBookDB* db = Book();
    // With kGroupLevels at 2, a group whose depth is 0 or 1 may take children and one at depth 2
    // or more may not.
    return db != nullptr && db->GetGroupDepth(groupId) < kGroupLevels;
}

bool AddressBookControl::HasSubgroups(int groupId) const
{
    std::list<BOOK_GROUP_INFO> children;
    CObjAddressBookDB* db = Book();
    // The answer is GetChildGroups' result. The list it fills is thrown away.
    return db != nullptr && db->GetChildGroups(&children, groupId);
}

int AddressBookControl::AddGroup(int father, const QString& name)
{
    CObjAddressBookDB* db = Book();
    return db != nullptr ? db->AddGroup(father, GbkCodec::FromUnicode(name), BOOK_PERSONAL) : 0;
}

bool AddressBookControl::RenameGroup(int groupId, const QString& name)
{
    CObjAddressBookDB* db = Book();
    return db != nullptr && db->RenameGroup(groupId, GbkCodec::FromUnicode(name));
}

bool AddressBookControl::DeleteGroup(int groupId)
{
    CObjAddressBookDB* db = Book();
    return db != nullptr && db->DeleteGroup(groupId);
}

AddressBookControl::GroupMove AddressBookControl::MoveGroup(int groupId, int target)
{
    CObjAddressBookDB* db = Book();
    BOOK_GROUP_INFO group;
    if (db == nullptr || !db->GetGroup(&group, groupId))
        return GroupMove::Failed;
    // The checks run in order. A missing book or group is Failed, then a target too deep, then a
    // target that already holds a group of the moved group's stored name. Only after these is the
    // store asked to move, and its own failure is also Failed.
    if (!MayHoldSubgroups(target))
        return GroupMove::TargetTooDeep;
    if (db->FindGroup(target, group.GroupName) > 0)
        return GroupMove::NameTaken;
    return db->MoveGroup(groupId, target) ? GroupMove::Moved : GroupMove::Failed;
}

int AddressBookControl::CountGroupPeople(int groupId) const
{
    CObjAddressBookDB* db = Book();
    return db != nullptr ? db->CountGroupPeople(groupId) : 0;
}

std::vector<BOOK_PEOPLE_INFO> AddressBookControl::GroupPeople(int groupId,
                                                              const BookPeoplePage& page) const
{
    std::vector<BOOK_PEOPLE_INFO> people;
    if (CObjAddressBookDB* db = Book())
        db->LoadGroupPeople(groupId, &CollectPeople, &people, page);
    return people;
}

int AddressBookControl::CountPeopleContaining(const QString& text) const
{
    CObjAddressBookDB* db = Book();
    return db != nullptr ? db->CountPeopleContaining(GbkCodec::FromUnicode(text)) : 0;
}

std::vector<BOOK_PEOPLE_INFO> AddressBookControl::PeopleContaining(const QString& text,
                                                                   const BookPeoplePage& page) const
{
    std::vector<BOOK_PEOPLE_INFO> people;
    if (CObjAddressBookDB* db = Book())
        db->FindPeopleContaining(GbkCodec::FromUnicode(text), &CollectPeople, &people, page);
    return people;
}

std::optional<BOOK_PEOPLE_INFO> AddressBookControl::People(int peopleId) const
{
    CObjAddressBookDB* db = Book();
    BOOK_PEOPLE_INFO people;
    // Ids below 1 are refused before the store is asked.
    if (db == nullptr || peopleId < 1 || !db->GetPeople(peopleId, &people))
        return std::nullopt;
    return people;
}

bool AddressBookControl::AddPeople(BOOK_PEOPLE_INFO people, int groupId)
{
    CObjAddressBookDB* db = Book();
    if (db == nullptr)
        return false;
    // The caller's id, group, book and flags are overwritten: a fresh personal id is drawn and the
    // contact is marked local.
    people.PeopleID = db->NewPeopleID(BOOK_PERSONAL);
    people.GroupID = groupId;
    people.BookType = BOOK_PERSONAL;
    people.Flags = PEOPLE_LOCAL;
    return db->AddPeople(people);
}

bool AddressBookControl::UpdatePeople(const BOOK_PEOPLE_INFO& people)
{
    CObjAddressBookDB* db = Book();
    if (db == nullptr)
        return false;
    // The update is written first and checked after. If more than one contact then matches it, the
    // transaction is rolled back and the old row stays.
    db->BeginTransaction();
    db->UpdatePeople(people.PeopleID, people);
    if (db->CountSameContact(people) > 1)
    {
        db->RollbackTransaction();
        return false;
    }
    db->CommitTransaction();
    return true;
}

void AddressBookControl::DeletePeople(const QList<int>& peopleIds)
{
    InOneTransaction(Book(),
                     [&](CObjAddressBookDB& db)
                     {
                         for (int peopleId : peopleIds)
                             db.DeletePeople(peopleId);
                     });
}

void AddressBookControl::MovePeople(const QList<int>& peopleIds, int groupId)
{
    InOneTransaction(Book(),
                     [&](CObjAddressBookDB& db)
                     {
                         // The first failed move ends the loop, and the moves made before it are
                         // still committed.
                         for (int peopleId : peopleIds)
                             if (!db.MovePeople(peopleId, groupId))
                                 return;
                     });
}

void AddressBookControl::CopyPeople(const QList<int>& peopleIds, int groupId)
{
    InOneTransaction(Book(),
                     [&](CObjAddressBookDB& db)
                     {
                         BOOK_PEOPLE_INFO people;
                         for (int peopleId : peopleIds)
                         {
                             // One struct is reused for every id. Each copy gets a fresh personal
                             // id and local flags, and the original row is left as it was.
                             db.GetPeople(peopleId, &people);
                             people.GroupID = groupId;
                             people.Flags = PEOPLE_LOCAL;
                             people.BookType = BOOK_PERSONAL;
                             people.PeopleID = db.NewPeopleID(BOOK_PERSONAL);
                             if (!db.AddPeople(people))
                                 return;
                         }
                     });
}

std::vector<std::string> AddressBookControl::FaxNumbersNamed(const std::string& utf8Word) const
{
    CObjAddressBookDB* db = Book();
    if (db == nullptr)
        return {};
    return db->FaxNumbersNamed(utf8Word);
}

std::unique_ptr<ContactImportJob> AddressBookControl::StartImport(const QString& path,
                                                                  int groupId) const
{
    CObjAddressBookDB* db = Book();
    if (db == nullptr)
        return nullptr;
    // The job is given the book's file path, not the open book object.
    return std::make_unique<ContactImportJob>(db->GetPath(), path, groupId);
}

AddressBookControl::Export AddressBookControl::ExportContacts(const QString& path,
                                                              int groupId) const
{
    Export result;
    CObjAddressBookDB* db = Book();
    if (db == nullptr)
        return result;
    // groupId 0 selects the whole personal book. The reported count is the number of contacts
    // gathered, whether or not the write succeeds.
    const QList<BOOK_PEOPLE_INFO> people = groupId == 0
                                               ? ContactFileExport::AllPeople(*db)
                                               : ContactFileExport::GroupPeople(*db, groupId);
    result.contacts = people.size();
    result.written = ContactFileExport::Write(path, people, &result.error);
    return result;
}
