#pragma once

#include <array>
#include <string>

// The records of the address book. Texts are GBK byte strings, as everywhere
// in the core; the database holds them in UTF-8.

// The two books. Each is also the pseudo group at the root of its group tree:
// a top-level group has its book's number as FatherGroupID.
enum BOOK_TYPE
{
    BOOK_PERSONAL = 1,
    BOOK_PUBLIC = 2,
};

enum ROOT_GROUP
{
    ROOT_GROUP_PERSONAL = BOOK_PERSONAL,
    ROOT_GROUP_PUBLIC = BOOK_PUBLIC,
};

// The Flags column of a contact.
enum PEOPLE_FLAGS
{
    PEOPLE_FROM_SERVER = 0, // received from the server
    PEOPLE_UPLOADED = 1,    // the server accepted its upload
    PEOPLE_LOCAL = 2,       // made on this computer
};

// One contact.
struct BOOK_PEOPLE_INFO
{
    int PeopleID = 0;
    int GroupID = 0;
    int BookType = 255; // no book yet
    std::string Name;
    // The name of a group as the writer gives it; nothing is decided by it.
    std::string GroupName;
    std::string FaxNum; // unique within one book
    std::string CellPhone;
    std::string EMail;
    std::string CorpName;
    std::string CorpAdrs;
    std::string PostCode;
    std::string CorpPhone;
    std::string Remarks;
    std::string Department;
    std::string Homepage;
    std::string Principalship;
    int Flags = -1; // PEOPLE_FLAGS; -1 until set

    // Back to the state of a new record.
    void Clear() { *this = BOOK_PEOPLE_INFO(); }

    // The thirteen texts in the order of their columns (3 to 15).
    using TextField = std::string BOOK_PEOPLE_INFO::*;
    static constexpr std::array<TextField, 13> TextFields()
    {
        return {&BOOK_PEOPLE_INFO::Name,         &BOOK_PEOPLE_INFO::GroupName,
                &BOOK_PEOPLE_INFO::FaxNum,       &BOOK_PEOPLE_INFO::CellPhone,
                &BOOK_PEOPLE_INFO::EMail,        &BOOK_PEOPLE_INFO::CorpName,
                &BOOK_PEOPLE_INFO::CorpAdrs,     &BOOK_PEOPLE_INFO::PostCode,
                &BOOK_PEOPLE_INFO::CorpPhone,    &BOOK_PEOPLE_INFO::Remarks,
                &BOOK_PEOPLE_INFO::Department,   &BOOK_PEOPLE_INFO::Homepage,
                &BOOK_PEOPLE_INFO::Principalship};
    }
};

// A copy with all thirteen texts converted GBK -> UTF-8, and back.
BOOK_PEOPLE_INFO PeopleToUtf8(const BOOK_PEOPLE_INFO& people);
BOOK_PEOPLE_INFO PeopleFromUtf8(const BOOK_PEOPLE_INFO& people);

// One group.
struct BOOK_GROUP_INFO
{
    int GroupID = 0;
    int FatherGroupID = 0; // the parent group, or the book's root (1 or 2)
    int BookType = 0;
    std::string GroupName;
};

// A stretch of a contact list, for a window that shows a long list a
// page at a time: limit rows (negative: all) from offset, in the order
// of a shown column (ties in PeopleID order, so pages never overlap).
struct BookPeoplePage
{
    enum class Order
    {
        None,
        Name,
        FaxNum,
        CorpName,
    };
    int offset = 0;
    int limit = -1;
    Order order = Order::None;
    bool descending = false;
};
