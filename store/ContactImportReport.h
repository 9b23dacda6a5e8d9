#pragma once

#include <QList>
#include <QString>

// A row (a card) of a contact file that was left out, and why; or one that
// was added with a remark the user should check.
struct ContactImportRefusal
{
    int row = 0;     // the file's row (a vCard: the line of its BEGIN:VCARD)
    QString name;    // as written, empty when the row had none
    QString written; // the fax number as written, empty when none
    QString reason;

    // One line for the user: "第4行 张三 “abc”：不是传真号码".
    QString Text() const;
};

// What became of every row of a contact file imported into the address book
// (ContactFileImport): added, merged, or refused with its reason.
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

    // "添加3个，合并重复1个，未导入2个" for the user; "添加3个（其中1个的号码
    // 没有标为传真），..." when some numbers were not marked as faxes.
    QString SummaryText() const;
    // A table without its 传真 column: the user is best shown how one looks.
    bool LacksFaxColumn() const;
};
