#pragma once

// A contact of the user's own making, written through the store as the
// contact editor writes one; names and companies given in UTF-8.

#include "CObjAddressBookDB.h"
#include "GbkCodec.h"

#include <QString>

// The new contact's id, or 0 when the store refused it.
inline int AddLocalContact(CObjAddressBookDB& db, int groupID, const char* name, const char* fax,
                           const char* company = "", int bookType = BOOK_PERSONAL)
{
    BOOK_PEOPLE_INFO p;
    p.PeopleID = db.NewPeopleID(bookType);
    p.GroupID = groupID;
    p.BookType = bookType;
    p.Flags = PEOPLE_LOCAL;
    p.Name = GbkCodec::FromUnicode(QString::fromUtf8(name));
    p.FaxNum = fax;
    p.CorpName = GbkCodec::FromUnicode(QString::fromUtf8(company));
    return db.AddPeople(p) ? p.PeopleID : 0;
}
