#pragma once

#include "BookTypes.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CObjAddressBookDB;
class ContactImportJob;

// A group of the book with the groups below it, as a tree shows them.
struct BookGroupNode
{
    int id = 0;
    QString name;
    std::vector<BookGroupNode> children;
};

// The user's address book as the windows use it: groups and contacts read
// as values and written by the book's rules (two levels of groups in the
// personal book, a contact once by its name and number), contact files
// imported and exported. The book is the hub's, open while a user is
// logged in: without it reads find nothing and writes are refused. GUI
// thread.
class AddressBookControl : public QObject
{
    Q_OBJECT

public:
    // The book as it is now: null before a login.
    using BookSource = std::function<CObjAddressBookDB*()>;

    explicit AddressBookControl(BookSource book, QObject* parent = nullptr);

    bool IsOpen() const;

    // ---- groups
    // The groups below a group (or a book's root), every level down.
    std::vector<BookGroupNode> GroupsBelow(int groupId) const;
    // BOOK_PERSONAL or BOOK_PUBLIC; 255 for no group.
    int BookOf(int groupId) const;
    // Whether a group may be made below this one: groups go two levels deep.
    bool MayHoldSubgroups(int groupId) const;
    bool HasSubgroups(int groupId) const;
    // A personal group under father (a group or the book's root): its id, or
    // 0 when father has a group of that name already.
    int AddGroup(int father, const QString& name);
    // False when father has a group of that name already.
    bool RenameGroup(int groupId, const QString& name);
    // The group with its subgroups and their contacts.
    bool DeleteGroup(int groupId);
    enum class GroupMove
    {
        Moved,
        TargetTooDeep, // the target is a subgroup
        NameTaken,     // the target has a group of the same name
        Failed,
    };
    GroupMove MoveGroup(int groupId, int target);

    // ---- contacts
    int CountGroupPeople(int groupId) const;
    std::vector<BOOK_PEOPLE_INFO> GroupPeople(int groupId, const BookPeoplePage& page) const;
    // Contacts whose name, fax number, mobile, company, address or remarks
    // hold the text as typed.
    int CountPeopleContaining(const QString& text) const;
    std::vector<BOOK_PEOPLE_INFO> PeopleContaining(const QString& text,
                                                   const BookPeoplePage& page) const;
    std::optional<BOOK_PEOPLE_INFO> People(int peopleId) const;
    // A contact made here, into a personal group; false when the book holds
    // it already (its name with its fax number).
    bool AddPeople(BOOK_PEOPLE_INFO people, int groupId);
    // Rewrites the contact; false, the book left as it was, when another
    // contact has its name and number.
    bool UpdatePeople(const BOOK_PEOPLE_INFO& people);
    void DeletePeople(const QList<int>& peopleIds);
    void MovePeople(const QList<int>& peopleIds, int groupId);
    // Copies become contacts of the personal book, made here.
    void CopyPeople(const QList<int>& peopleIds, int groupId);
    // The fax numbers (GBK) of the contacts whose name holds the word.
    std::vector<std::string> FaxNumbersNamed(const std::string& utf8Word) const;

    // ---- contact files
    // Imports the file into a personal group off the window's thread; null
    // without a book.
    std::unique_ptr<ContactImportJob> StartImport(const QString& path, int groupId) const;
    struct Export
    {
        bool written = false;
        int contacts = 0;
        QString error; // why the file was not written
    };
    // The contacts of a personal group with its subgroups, or of the whole
    // personal book (groupId 0), into a CSV or vCard file.
    Export ExportContacts(const QString& path, int groupId) const;

private:
    CObjAddressBookDB* Book() const { return m_book(); }

    BookSource m_book;
};
