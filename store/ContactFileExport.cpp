/*
 * Gathers personal-book contacts from a CObjAddressBookDB, either one group with every group below
 * it or every contact of BOOK_PERSONAL type, and turns them into file contents. ToCsv writes a
 * byte-order mark, a title row from kCsvColumns and one row per contact; each GBK field is
 * converted to Unicode and encoded by CsvCell. ToVCard hands each contact to VCardFile. Write
 * chooses the format from the path's suffix and writes through QSaveFile, so the target is
 * replaced only on commit.
 */
#include "ContactFileExport.h"

#include "CObjAddressBookDB.h"
#include "GbkCodec.h"
#include "PrivateFileMode.h"
#include "VCardFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <list>

namespace
{

QString Text(const std::string& gbk)
{
    return GbkCodec::ToUnicode(gbk);
}

// Callback for LoadGroupPeople, where user is the QList being filled; the call with end set adds
// nothing.
void CollectPeople(BOOK_PEOPLE_INFO* people, bool end, void* user)
{
    if (!end)
        static_cast<QList<BOOK_PEOPLE_INFO>*>(user)->append(*people);
}

// A cell as CSV writes it: quoted when it holds a separator, a quote or a
// line break. A text a spreadsheet would run as a formula (=, +, -, @ at
// its start) is kept as text by a leading apostrophe, which the import
// takes off again.
QByteArray CsvCell(const QString& text)
{
    QString cell = text;
    // For example, "=1+1" becomes "'=1+1", and a fax number "+8610..." becomes "'+8610...".
    if (!cell.isEmpty() && QStringLiteral("=+-@").contains(cell.at(0)))
        cell.prepend(QLatin1Char('\''));
    // The apostrophe is added before quoting, so it stays inside the quotes; for example, a"b
    // becomes "a""b".
    if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) ||
        cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r')))
        cell = QLatin1Char('"') + cell.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
               QLatin1Char('"');
    return cell.toUtf8();
}

using Field = std::string BOOK_PEOPLE_INFO::*;

// Pairs a title with the BOOK_PEOPLE_INFO member its cells read.
struct CsvColumn
{
    const char* title;
    Field field;
};

// This order is the column order of the title row and of every data row.
const CsvColumn kCsvColumns[] = {
    {"姓名", &BOOK_PEOPLE_INFO::Name},           {"传真", &BOOK_PEOPLE_INFO::FaxNum},
    {"手机", &BOOK_PEOPLE_INFO::CellPhone},      {"公司", &BOOK_PEOPLE_INFO::CorpName},
    {"部门", &BOOK_PEOPLE_INFO::Department},     {"职务", &BOOK_PEOPLE_INFO::Principalship},
    {"电话", &BOOK_PEOPLE_INFO::CorpPhone},      {"邮箱", &BOOK_PEOPLE_INFO::EMail},
    {"地址", &BOOK_PEOPLE_INFO::CorpAdrs},       {"邮编", &BOOK_PEOPLE_INFO::PostCode},
    {"主页", &BOOK_PEOPLE_INFO::Homepage},       {"备注", &BOOK_PEOPLE_INFO::Remarks},
};

} // namespace

QList<BOOK_PEOPLE_INFO> ContactFileExport::GroupPeople(CObjAddressBookDB& db, int groupID)
{
    // Each group once, however the stored tree loops.
    QList<BOOK_PEOPLE_INFO> people;
    // A breadth-first walk. seen holds every group already queued, including the start, so a child
    // pointing back to an earlier group is skipped.
    QList<int> groups{groupID};
    QSet<int> seen{groupID};
    while (!groups.isEmpty())
    {
        const int group = groups.takeFirst();
        db.LoadGroupPeople(group, &CollectPeople, &people);
        std::list<BOOK_GROUP_INFO> children;
        db.GetChildGroups(&children, group);
        for (const BOOK_GROUP_INFO& child : children)
            if (!seen.contains(child.GroupID))
            {
                seen.insert(child.GroupID);
                groups.append(child.GroupID);
            }
    }
    return people;
}

QList<BOOK_PEOPLE_INFO> ContactFileExport::AllPeople(CObjAddressBookDB& db)
{
    QList<BOOK_PEOPLE_INFO> people;
    // A raw cursor: after a non-null return it must be finalized through FinalizeQuery once
    // stepping ends.
    sqlite3_stmt* stmt = db.PrepareQuery("SELECT * FROM tb_People WHERE BookType=?;",
                                         {SqlValue::Int(BOOK_PERSONAL)});
    if (stmt == nullptr)
        return people;
    // row is reused across steps, and append stores a copy each time.
    BOOK_PEOPLE_INFO row;
    while (db.StepPeople(stmt, &row))
        people.append(row);
    db.FinalizeQuery(stmt);
    return people;
}

QByteArray ContactFileExport::ToCsv(const QList<BOOK_PEOPLE_INFO>& people)
{
    // The UTF-8 byte-order mark marks the file as UTF-8 for readers that look for it.
    QByteArray out("\xEF\xBB\xBF");
    QList<QByteArray> titles;
    for (const CsvColumn& column : kCsvColumns)
        titles << QByteArray(column.title);
    // Rows end in CRLF. The titles hold no separator, quote or line break, so they need no
    // quoting.
    out += titles.join(',') + "\r\n";
    for (const BOOK_PEOPLE_INFO& row : people)
    {
        QList<QByteArray> cells;
        for (const CsvColumn& column : kCsvColumns)
            cells << CsvCell(Text(row.*column.field));
        out += cells.join(',') + "\r\n";
    }
    return out;
}

QByteArray ContactFileExport::ToVCard(const QList<BOOK_PEOPLE_INFO>& people)
{
    QList<VCardContact> cards;
    for (const BOOK_PEOPLE_INFO& row : people)
        cards << VCardFile::FromPeople(row);
    return VCardFile::Write(cards);
}

bool ContactFileExport::Write(const QString& path, const QList<BOOK_PEOPLE_INFO>& people,
                              QString* error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix is compared in lowercase, so File.VCF counts as vCard; any other suffix, or none,
    // gives CSV.
    const bool vcard = suffix == QLatin1String("vcf") || suffix == QLatin1String("vcard");
    QSaveFile file(path);
    // A failed open, write or commit all lead to the error. Without commit, QSaveFile discards its
    // temporary file and leaves any existing file at path untouched.
    if (PrivateFileMode::Open(file) && file.write(vcard ? ToVCard(people) : ToCsv(people)) >= 0 &&
        file.commit())
        return true;
    *error = QStringLiteral("无法写入文件“%1”：%2")
                 .arg(QFileInfo(path).fileName(), file.errorString());
    return false;
}
