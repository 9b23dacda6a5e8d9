// The XML of a personal contact waiting for upload, as the synchronisation
// session sends it, read back by the address book as the server's records are.

#include "BookTypes.h"
#include "CObjAddressBookDB.h"
#include "ContactExport.h"
#include "GbkCodec.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{
// Turns a UTF-8 literal into the GBK bytes the book stores, so the names and remarks compare equal
// to what the database and the export hold.
std::string Gbk(const char* utf8)
{
    return GbkCodec::FromUnicode(QString::fromUtf8(utf8));
}

// Each Book gets its own temporary directory and database, so the exporting book and the importing
// book share nothing.
struct Book
{
    Book() : db(GbkCodec::PathToGbk(dir.filePath(QStringLiteral("AddressBook.db")))) {}

    int AddContact(int groupId, int bookType, int flags, const std::string& name,
                   const std::string& fax)
    {
        BOOK_PEOPLE_INFO people;
        people.PeopleID = db.NewPeopleID(bookType);
        people.GroupID = groupId;
        people.BookType = bookType;
        people.Flags = flags;
        people.Name = name;
        people.FaxNum = fax;
        // Quotes and <&> in the remarks must be escaped in the XML, and the CRLF in the address
        // must survive the round trip.
        people.Remarks = Gbk("备注 \"<&>\"");
        people.CorpAdrs = "line1\r\nline2";
        // Yields 0 when AddPeople fails, which is why every caller checks for a value above 0.
        return db.AddPeople(people) ? people.PeopleID : 0;
    }

    // Members are built in declaration order, so dir must come before db, whose constructor takes
    // a path inside it.
    QTemporaryDir dir;
    CObjAddressBookDB db;
};
} // namespace

class TestContactExport : public QObject
{
    Q_OBJECT

private slots:
    void firstWaitingPersonalContactIsExported()
    {
        Book book;
        const int clients = book.db.AddGroup(1, Gbk("客户"), 1);
        const int partners = book.db.AddGroup(2, Gbk("伙伴"), 2);
        QVERIFY(clients > 0 && partners > 0);
        // Only the third contact is both book type 1 and PEOPLE_LOCAL; the export is expected to
        // skip the uploaded one and the type 2 one and return the third's ID.
        QVERIFY(book.AddContact(clients, 1, PEOPLE_UPLOADED, "done", "02000000001") > 0);
        QVERIFY(book.AddContact(partners, 2, PEOPLE_LOCAL, "public", "02000000002") > 0);
        const int waiting = book.AddContact(clients, 1, PEOPLE_LOCAL, Gbk("张三"), "02000000003");
        QVERIFY(waiting > 0);

        std::string xml;
        QCOMPARE(ExportContactsXml(book.db, xml), waiting);
        QVERIFY(QByteArray::fromStdString(xml).startsWith("<Contact GpPath=\""));
        QVERIFY(QByteArray::fromStdString(xml).contains("&quot;&lt;&amp;&gt;&quot;"));

        // Read back as the server's records are, into another book.
        Book other;
        QVERIFY(other.db.ImportContactXml(xml));
        const int group = other.db.FindGroup(1, Gbk("客户"));
        QVERIFY(group > 0);
        std::vector<BOOK_PEOPLE_INFO> found;
        // The callback copies each record through the user pointer and ignores calls where end is
        // true.
        other.db.LoadGroupPeople(
            group,
            [](BOOK_PEOPLE_INFO* people, bool end, void* user)
            {
                if (!end)
                    static_cast<std::vector<BOOK_PEOPLE_INFO>*>(user)->push_back(*people);
            },
            &found);
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found[0].Name, Gbk("张三"));
        QCOMPARE(found[0].FaxNum, std::string("02000000003"));
        QCOMPARE(found[0].Remarks, Gbk("备注 \"<&>\""));
        QCOMPARE(found[0].CorpAdrs, std::string("line1\r\nline2"));
    }

    // The book keeps 𠮷 whole (UTF-8); the server, which reads GBK alone,
    // gets "?" in its place.
    void charactersBeyondGbkAreKeptInTheBookAndReplacedOnTheWire()
    {
        Book book;
        const int clients = book.db.AddGroup(1, Gbk("客户"), 1);
        const int waiting =
            book.AddContact(clients, 1, PEOPLE_LOCAL,
                            GbkCodec::FromUnicode(QStringLiteral("\U00020BB7野家")), "02000000003");
        BOOK_PEOPLE_INFO stored;
        QVERIFY(book.db.GetPeople(waiting, &stored));
        QCOMPARE(GbkCodec::ToUnicode(stored.Name), QStringLiteral("\U00020BB7野家"));

        std::string xml;
        QCOMPARE(ExportContactsXml(book.db, xml), waiting);
        // The export writes "?" for the character outside GBK but keeps the rest of the name.
        QVERIFY(xml.find("Name=\"?" + Gbk("野家") + "\"") != std::string::npos);
    }

    void nothingWaitingOrNoGroupGivesZero()
    {
        Book book;
        // The export should leave a preset value unchanged when it returns 0.
        std::string xml = "untouched";
        QCOMPARE(ExportContactsXml(book.db, xml), 0);
        QCOMPARE(xml, std::string("untouched"));
        // Group 77 was never created, so a waiting contact in it still gives 0.
        QVERIFY(book.AddContact(77, 1, PEOPLE_LOCAL, "orphan", "02000000004") > 0);
        QCOMPARE(ExportContactsXml(book.db, xml), 0);
    }
};

QTEST_GUILESS_MAIN(TestContactExport)
#include "TestContactExport.moc"
