#include "ContactFileImport.h"

#include "BookTypes.h"
#include "CObjAddressBookDB.h"
#include "CObjContactImport.h"
#include "GbkCodec.h"
#include "NormalizeFaxNumber.h"
#include "VCardFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace
{

// Larger than any address book a person keeps; a bigger file is no vCard
// export and is not read whole into memory.
constexpr qint64 kMaxVCardBytes = 64 * 1024 * 1024;

// One contact as the file gives it, before it is checked.
struct Candidate
{
    int row = 0;
    BOOK_PEOPLE_INFO people; // GBK texts; FaxNum as written
    // Empty when FaxNum is marked as a fax number (a table's 传真 column, a
    // card's fax); else what the number is ("工作电话"), for the report.
    QString otherKind;
};

std::string Gbk(const QString& text)
{
    return GbkCodec::FromUnicode(text);
}

bool IsVCardFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("vcf") || suffix == QLatin1String("vcard"))
        return true;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && VCardFile::LooksLikeVCard(file.read(512));
}

// What a card's number that is not typed fax is, by its TYPE words.
QString NumberKindText(const QString& faxKind)
{
    const QStringList types = faxKind.split(QLatin1Char(','));
    if (types.contains(QLatin1String("cell")))
        return QStringLiteral("手机");
    if (types.contains(QLatin1String("work")))
        return QStringLiteral("工作电话");
    if (types.contains(QLatin1String("home")))
        return QStringLiteral("住宅电话");
    return QStringLiteral("电话");
}

// Hands each contact of the file to take, in file order, until take says
// stop (false); report->failure says why when the file gives nothing.
using TakeCandidate = std::function<bool(const Candidate&)>;

void ReadVCards(const QString& path, ContactImportReport* report, const TakeCandidate& take)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxVCardBytes)
    {
        report->failure = GbkCodec::ToUnicode(
            CObjContactImport::ResultText(CObjContactImport::IMPORT_UNREADABLE));
        return;
    }
    const QList<VCardContact> cards = VCardFile::Read(file.readAll());
    if (cards.isEmpty())
        report->failure = QStringLiteral("文件中没有vCard名片（BEGIN:VCARD）");
    for (const VCardContact& card : cards)
    {
        const QString otherKind = card.FaxMarked() ? QString() : NumberKindText(card.faxKind);
        if (!take({card.line, VCardFile::ToPeople(card), otherKind}))
            return;
    }
}

void ReadTable(const QString& path, ContactImportReport* report, const TakeCandidate& take)
{
    CObjContactImport importer;
    report->openResult = importer.Open(GbkCodec::PathToGbk(path));
    if (report->openResult != CObjContactImport::IMPORT_READY)
    {
        report->failure = GbkCodec::ToUnicode(CObjContactImport::ResultText(report->openResult));
        return;
    }
    BOOK_PEOPLE_INFO row;
    while (importer.ReadNext(&row))
        if (!take({importer.GetRowNumber(), row, QString()}))
            return;
    for (const CObjContactImport::SkippedRow& skipped : importer.GetSkippedRows())
        report->refused.append(
            {skipped.row, QString(), QString(),
             GbkCodec::ToUnicode(CObjContactImport::ProblemText(skipped.problem))});
}

// Fills the empty texts of into from from; true when one was filled.
bool FillEmpty(BOOK_PEOPLE_INFO* into, const BOOK_PEOPLE_INFO& from)
{
    bool filled = false;
    for (BOOK_PEOPLE_INFO::TextField field : BOOK_PEOPLE_INFO::TextFields())
        if ((into->*field).empty() && !(from.*field).empty())
        {
            into->*field = from.*field;
            filled = true;
        }
    return filled;
}

class Importer
{
public:
    Importer(CObjAddressBookDB& db, int groupID, ContactImportReport* report)
        : m_db(db), m_groupID(groupID), m_report(report)
    {
    }

    void Take(const Candidate& candidate)
    {
        const QString name = GbkCodec::ToUnicode(candidate.people.Name).trimmed();
        const QString written = GbkCodec::ToUnicode(candidate.people.FaxNum).trimmed();
        if (name.isEmpty())
            return Refuse(candidate.row, name, written, QStringLiteral("没有姓名"));
        if (written.isEmpty())
            return Refuse(candidate.row, name, written, QStringLiteral("没有传真号码"));
        QString number;
        const FaxNumberProblem problem = NormalizeFaxNumber(written, &number);
        if (problem != FaxNumberProblem::None)
            return Refuse(candidate.row, name, written, FaxNumberProblemText(problem));

        BOOK_PEOPLE_INFO people = candidate.people;
        people.Name = Gbk(name);
        people.FaxNum = Gbk(number);
        people.BookType = BOOK_PERSONAL;
        people.GroupID = m_groupID;
        people.Flags = PEOPLE_LOCAL;
        if (Merge(people))
            return;
        people.PeopleID = m_db.NewPeopleID(BOOK_PERSONAL);
        if (m_db.AddPeopleChecked(people) == CObjAddressBookDB::AddResult::Added)
        {
            ++m_report->added;
            if (!candidate.otherKind.isEmpty())
                m_report->notMarkedFax.append(
                    {candidate.row, name, written,
                     candidate.otherKind + QStringLiteral("，没有标为传真")});
        }
        else
            Refuse(candidate.row, name, written, QStringLiteral("无法写入通讯录"));
    }

private:
    void Refuse(int row, const QString& name, const QString& written, const QString& reason)
    {
        m_report->refused.append({row, name, written, reason});
    }

    // The contact of the book with the same name and number takes the
    // row's texts where it has none; true when there is one.
    bool Merge(const BOOK_PEOPLE_INFO& people)
    {
        const int existing = m_db.QueryInt(
            "SELECT PeopleID FROM tb_People WHERE BookType=? AND FaxNum=? AND Name=? LIMIT 1;",
            {SqlValue::Int(BOOK_PERSONAL), SqlValue::Text(people.FaxNum),
             SqlValue::Text(people.Name)});
        BOOK_PEOPLE_INFO kept;
        if (existing <= 0 || !m_db.GetPeople(existing, &kept))
            return false;
        if (FillEmpty(&kept, people))
            m_db.UpdatePeople(existing, kept);
        ++m_report->merged;
        return true;
    }

    CObjAddressBookDB& m_db;
    const int m_groupID;
    ContactImportReport* m_report;
};

} // namespace

ContactImportReport ContactFileImport::Import(CObjAddressBookDB& db, const QString& path,
                                              int groupID, const Progress& progress)
{
    ContactImportReport report;
    Importer importer(db, groupID, &report);
    int taken = 0;
    bool stopped = false;
    const TakeCandidate take = [&](const Candidate& candidate)
    {
        importer.Take(candidate);
        ++taken;
        stopped = progress && taken % kProgressRows == 0 && !progress(taken);
        return !stopped;
    };
    // One transaction: a file that fails or an import stopped half way
    // leaves the book as it was.
    db.BeginTransaction();
    if (IsVCardFile(path))
        ReadVCards(path, &report, take);
    else
        ReadTable(path, &report, take);
    if (stopped || !report.failure.isEmpty())
    {
        db.RollbackTransaction();
        if (stopped)
        {
            report = ContactImportReport();
            report.failure = StoppedText();
        }
        report.added = report.merged = 0;
        report.notMarkedFax.clear();
        return report;
    }
    db.CommitTransaction();
    std::stable_sort(report.refused.begin(), report.refused.end(),
                     [](const ContactImportRefusal& a, const ContactImportRefusal& b)
                     { return a.row < b.row; });
    return report;
}

QString ContactFileImport::StoppedText()
{
    return QStringLiteral("导入已取消，通讯录没有改变");
}
