#pragma once

#include <QList>
#include <QString>

#include <functional>

class CObjAddressBookDB;

// A row (a card) of a contact file that was left out, and why; or one that
// was added with a remark the user should check.
struct ContactImportRefusal
{
    int row = 0;     // the file's row (a vCard: the line of its BEGIN:VCARD)
    QString name;    // as written, empty when the row had none
    QString written; // the fax number as written, empty when none
    QString reason;
};

struct ContactImportReport
{
    // Why nothing could be read (the file, its columns); empty when it was.
    QString failure;
    int openResult = 0; // CObjContactImport's result for tables, 0 for vCards
    int added = 0;
    // Contacts already in the book (or earlier in the file), same name and
    // number: their empty fields are filled from the row, nothing doubled.
    int merged = 0;
    QList<ContactImportRefusal> refused; // in file order
    // Added with a number the file does not mark as a fax (a card's work,
    // other or mobile number, which many cards give for a firm's one
    // line): each named, in file order, for the user to check.
    QList<ContactImportRefusal> notMarkedFax;
};

// Puts the contacts of a file into one group of the personal book: a CSV
// file or a spreadsheet (CObjContactImport) or a vCard file (VCardFile),
// told apart by content as well as by name. Every row is accounted for in
// the report: added, merged, or refused with its reason. Rows are taken as
// they are read, so a table of any length costs no more than its rows as
// text. Runs on any one thread, with a book opened on that thread.
class ContactFileImport
{
public:
    // Told the rows taken so far, every kProgressRows rows; false stops the
    // import, which then leaves the book as it was.
    using Progress = std::function<bool(int rowsTaken)>;
    static constexpr int kProgressRows = 500;

    static ContactImportReport Import(CObjAddressBookDB& db, const QString& path, int groupID,
                                      const Progress& progress = {});
    // The failure of an import stopped by its caller.
    static QString StoppedText();

    // "添加3个，合并重复1个，未导入2个" for the user; "添加3个（其中1个的号码
    // 没有标为传真），..." when some numbers were not marked as faxes.
    static QString SummaryText(const ContactImportReport& report);
    // One line per refused (or remarked) row: "第4行 张三 “abc”：不是传真号码".
    static QString RefusalText(const ContactImportRefusal& refusal);
};
