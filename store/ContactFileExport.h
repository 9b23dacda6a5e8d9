#pragma once

#include "BookTypes.h"

#include <QList>
#include <QString>

class CObjAddressBookDB;

// Writes contacts of the personal book to a file others can read: a vCard
// 3.0 file (.vcf) or a CSV file in UTF-8 with byte-order mark whose titles
// (姓名, 传真, 手机, 公司 ...) the contact import reads back.
class ContactFileExport
{
public:
    // The contacts of a group and of its subgroups.
    static QList<BOOK_PEOPLE_INFO> GroupPeople(CObjAddressBookDB& db, int groupID);
    // Every contact of the personal book.
    static QList<BOOK_PEOPLE_INFO> AllPeople(CObjAddressBookDB& db);

    // Writes people to path, as vCard when its suffix is .vcf or .vcard,
    // else as CSV. The file appears only whole; false with the reason in
    // *error when it could not be written.
    static bool Write(const QString& path, const QList<BOOK_PEOPLE_INFO>& people, QString* error);

    static QByteArray ToCsv(const QList<BOOK_PEOPLE_INFO>& people);
    static QByteArray ToVCard(const QList<BOOK_PEOPLE_INFO>& people);
};
