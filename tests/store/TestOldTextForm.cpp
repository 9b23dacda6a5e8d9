/*
 * Checks that text stored by the older client, where some characters below U+0800 were written as
 * three-byte sequences, is rewritten to standard UTF-8 and can still be found through the GBK
 * strings the client works with. StandardUtf8 is first checked alone on rows of bytes. The address
 * book and fax databases are then filled through RawDb with text in the older form, marked
 * unconverted by user_version 0, and opened through CObjAddressBookDB or CObjFaxInfoDB. After
 * that, both the GBK lookups and the raw stored bytes are compared.
 * CSqliteConn::ConvertOldTextForm is also called directly, to show that it counts what it
 * rewrites, marks the file with user_version 1, does not run a second time, and rolls back every
 * change when one update fails.
 */
#include "CObjAddressBookDB.h"
#include "CObjFaxInfoDB.h"
#include "CSqliteConn.h"
#include "Constants.h"
#include "OldUtf8Form.h"
#include "TempUserFolder.h"

#include <QtTest>

namespace
{
// 张·三 (the middle dot is GBK A1A4, U+00B7) as the older client stored it,
// with the dot in three bytes, and in standard UTF-8.
const char* const kOldName = "e5bca0e082b7e4b889";
// Only the dot differs from kOldName: it takes three bytes there and two here, and this is the
// value the converted rows are compared against.
const char* const kNewName = "e5bca0c2b7e4b889";
// 30° as the older client stored it.
const char* const kOldDegrees = "3330e082b0";

// Turns a hex string into its raw bytes, so the GBK byte strings can be written here by their hex.
std::string Gbk(const char* utf8)
{
    return QByteArray::fromHex(utf8).toStdString();
}

// The GBK text the client works with: 张·三 and ·.
const std::string kNameGbk = Gbk("d5c5a1a4c8fd");
const std::string kDotGbk = Gbk("a1a4");

// Builds an SQL expression that stores the bytes exactly as given, with the TEXT storage class, so
// nothing converts them on the way in and hex() later shows the exact bytes.
std::string OldText(const char* hex)
{
    return std::string("CAST(X'") + hex + "' AS TEXT)";
}

// The address book path inside the temporary user folder; the class under test and RawDb both open
// this same path.
std::string BookPath(const TempUserFolder& folder)
{
    return folder.Dir() + DIR_DATA + FILE_ADDRESS_BOOK_DB;
}

// An address book as the older client left it: a group and a contact whose
// texts hold the three-byte form.
void WriteOldAddressBook(const std::string& path)
{
    {
        // Opened and closed in its own scope only to lay out the tables that the inserts below
        // fill, before RawDb opens the same file.
        CObjAddressBookDB schema(path);
    }
    RawDb raw(path);
    // Version 0 marks the file as not yet converted; convertedOnceAndNotAgain shows that the
    // conversion sets it to 1 and then skips the file.
    QVERIFY(raw.Exec("PRAGMA user_version=0;")); // as the older client left its files
    // Group id 10 is the value FindGroup must return later; its name is stored in the older form.
    QVERIFY(raw.Exec("INSERT INTO tb_Group VALUES(10, 1, 1, " + OldText(kOldName) + ", -1);"));
    // One contact with the older form in two name fields, the degrees text in the remarks and an
    // ASCII fax number: together with the group name that makes four values in the older form,
    // which matches the 4 that ConvertOldTextForm reports.
    QVERIFY(raw.Exec("INSERT INTO tb_People VALUES(1, 10, 1, " + OldText(kOldName) + ", " +
                     OldText(kOldName) + ", '01012345678', '', '', '', '', '', '', " +
                     OldText(kOldDegrees) + ", '', '', '', 2);"));
}

// Counts the contacts that SearchPeople reports; the call made with end set is not counted, so one
// match gives 1.
int CountFound(CObjAddressBookDB& book, const std::string& keyword)
{
    int found = 0;
    book.SearchPeople(
        keyword,
        [](BOOK_PEOPLE_INFO*, bool end, void* user) { *static_cast<int*>(user) += end ? 0 : 1; },
        &found);
    return found;
}
} // namespace

class TestOldTextForm : public QObject
{
    Q_OBJECT
private slots:
    void standardForm_data();
    void standardForm();
    void addressBookOfTheOlderClient();
    void faxBoxesOfTheOlderClient();
    void convertedOnceAndNotAgain();
    void failureLeavesEverythingAsItWas();
};

// Each row gives stored bytes and their standard form, both in hex; an empty standard form means
// StandardUtf8 must return false and leave its output alone.
void TestOldTextForm::standardForm_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("standard"); // empty: nothing to change
    QTest::newRow("middle dot in three bytes") << QByteArray(kOldName) << QByteArray(kNewName);
    QTest::newRow("several, and at the end")
        << QByteArray("e082b0e082b7") << QByteArray("c2b0c2b7");
    QTest::newRow("Greek alpha (U+03B1)") << QByteArray("e08eb1") << QByteArray("ceb1");
    // A three-byte form of ASCII shrinks to one byte: e08181 becomes 41, and the 2d after it is
    // copied as it is.
    QTest::newRow("ASCII in three bytes") << QByteArray("e081812d") << QByteArray("412d");
    QTest::newRow("Chinese is three bytes anyway") << QByteArray("e4b8ade69687") << QByteArray();
    // A three-byte sequence that is already standard, with a second byte of A0 or more after E0,
    // is left as it is.
    QTest::newRow("U+0800 and above stay") << QByteArray("e0a080") << QByteArray();
    QTest::newRow("an encoded zero stays") << QByteArray("e08080") << QByteArray();
    QTest::newRow("cut off at the end") << QByteArray("41e082") << QByteArray();
    QTest::newRow("plain ASCII") << QByteArray("414243") << QByteArray();
}

void TestOldTextForm::standardForm()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, standard);
    // Preset so the test can see that a false return leaves the output untouched.
    std::string out = "untouched";
    // The return value says whether anything changed: it is true exactly for the rows that have a
    // standard form.
    QCOMPARE(StandardUtf8(QByteArray::fromHex(stored).toStdString(), &out), !standard.isEmpty());
    QCOMPARE(QByteArray::fromStdString(out).toHex(),
             standard.isEmpty() ? QByteArray("untouched").toHex() : standard);
}

void TestOldTextForm::addressBookOfTheOlderClient()
{
    TempUserFolder folder;
    WriteOldAddressBook(BookPath(folder));
    // Judging by the raw checks below, opening the book through this class is what rewrites the
    // older texts on disk.
    CObjAddressBookDB book(BookPath(folder));
    // Group names and searches typed today find the older texts.
    QCOMPARE(book.FindGroup(1, kNameGbk), 10);
    // The keyword is GBK and the stored name is now standard UTF-8, so this match shows that the
    // search converts between the two.
    QCOMPARE(CountFound(book, kNameGbk), 1);
    QCOMPARE(CountFound(book, Gbk("a1e3")), 1); // ° in the remarks
    // Gives 0 instead of a new group id, because the converted name already matches the GBK name.
    QCOMPARE(book.AddGroup(1, kNameGbk, 1), 0); // the same name, not a second group
    BOOK_PEOPLE_INFO people;
    QVERIFY(book.GetPeople(1, &people));
    QCOMPARE(people.Name, kNameGbk);
    RawDb raw(BookPath(folder));
    // hex() of the stored value, lowered to match the lowercase constant, shows that the rewrite
    // reached the file and not only the values the class hands out.
    QCOMPARE(raw.Text("SELECT hex(Name) FROM tb_People;").toLower(), QByteArray(kNewName));
    QCOMPARE(raw.Text("SELECT hex(GroupName) FROM tb_Group;").toLower(), QByteArray(kNewName));
    // ASCII values pass through the conversion unchanged.
    QCOMPARE(raw.Text("SELECT FaxNum FROM tb_People;"), QByteArray("01012345678"));
}

void TestOldTextForm::faxBoxesOfTheOlderClient()
{
    TempUserFolder folder;
    {
        // Constructed and destroyed only so that the fax database exists in the folder before
        // RawDb fills it.
        CObjFaxInfoDB schema(folder.Dir());
    }
    {
        RawDb raw(folder.FaxInfoDbPath());
        // Marks the fax database as unconverted, so the next opening rewrites it.
        QVERIFY(raw.Exec("PRAGMA user_version=0;"));
        // A created fax whose subject holds the older name and whose AccessorySum holds the older
        // degrees text.
        QVERIFY(raw.Exec("INSERT INTO tb_CreatePool (fax_seq_id, time_up, time_fix, fax_size, "
                         "fax_pages, total_num, secret_ind, Flags, fax_subject, AccessoryMd5, "
                         "AccessorySum, CalledSum, country_info, province_info, city_info, "
                         "vocation_info) VALUES (1, 0, 0, 0, 1, 1, 0, 1, " +
                         OldText(kOldName) + ", '', " + OldText(kOldDegrees) +
                         ", '<01012345678>;', '', '', '', '');"));
        // A received fax whose remarks hold the older name, for the LIKE search below.
        QVERIFY(raw.Exec("INSERT INTO tb_RecvPool (fax_seq_id, part_tag, time_up, time_begin, "
                         "time_end, fax_size, fax_pages, Flags, secret_ind, state_code, "
                         "user_name, caller, called, fax_remarks) VALUES (7, 0, 0, 0, 0, 0, 1, 0, "
                         "0, 0, '', '', '', " +
                         OldText(kOldName) + ");"));
    }
    CObjFaxInfoDB db(folder.Dir());
    // The GBK parameter finds the converted subject, so bound text values are converted before
    // they are compared.
    QCOMPARE(db.QueryInt("SELECT count(*) FROM tb_CreatePool WHERE fax_subject=?;",
                         {SqlValue::Text(kNameGbk)}),
             1);
    // A LIKE on the dot alone matches inside the converted remarks, which needs the stored dot to
    // be in the same two bytes the parameter is converted to.
    QCOMPARE(db.QueryInt("SELECT count(*) FROM tb_RecvPool WHERE fax_remarks LIKE '%'||?||'%';",
                         {SqlValue::Text(kDotGbk)}),
             1);
    FAX_INFO_CREATE fax;
    QVERIFY(db.SelectCreatePool(1, &fax));
    QCOMPARE(fax.fax_subject, kNameGbk);
    RawDb raw(folder.FaxInfoDbPath());
    // AccessorySum is rewritten as well: e082b0 became c2b0, as in the standardForm rows, and the
    // 3330 before it is kept.
    QCOMPARE(raw.Text("SELECT hex(AccessorySum) FROM tb_CreatePool;").toLower(),
             QByteArray("3330c2b0"));
}

void TestOldTextForm::convertedOnceAndNotAgain()
{
    TempUserFolder folder;
    WriteOldAddressBook(BookPath(folder));
    CSqliteConn conn;
    // Opened without the address book class, so the conversion runs only when it is called here.
    QVERIFY(conn.Open(BookPath(folder)));
    // 4 counts the group name, the two contact name fields and the remarks that
    // WriteOldAddressBook stored in the older form.
    QCOMPARE(conn.ConvertOldTextForm("AddressBook.db"), 4);
    // A successful conversion commits and leaves no transaction open.
    QVERIFY(!conn.InTransaction());
    conn.Close();
    // Marked done: later openings do not look through the tables again,
    // even for text of the older form written since.
    {
        RawDb raw(BookPath(folder));
        QCOMPARE(raw.Int("PRAGMA user_version;"), 1);
        // Text in the older form written after the marking, which the next call must leave alone.
        QVERIFY(raw.Exec("UPDATE tb_People SET Remarks=" + OldText(kOldDegrees) + ";"));
    }
    QVERIFY(conn.Open(BookPath(folder)));
    // Gives 0 because nothing is looked through once user_version is 1.
    QCOMPARE(conn.ConvertOldTextForm("AddressBook.db"), 0);
}

void TestOldTextForm::failureLeavesEverythingAsItWas()
{
    TempUserFolder folder;
    WriteOldAddressBook(BookPath(folder));
    {
        RawDb raw(BookPath(folder));
        // A trigger makes every update of tb_Group abort, so the conversion fails partway through.
        QVERIFY(raw.Exec("CREATE TRIGGER refuse BEFORE UPDATE ON tb_Group "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    }
    CSqliteConn conn;
    QVERIFY(conn.Open(BookPath(folder)));
    // -1 reports the failure, and the transaction was rolled back rather than left open.
    QCOMPARE(conn.ConvertOldTextForm("AddressBook.db"), -1);
    QVERIFY(!conn.InTransaction());
    conn.Close();
    // The contacts were rewritten before the groups failed: rolled back too.
    RawDb raw(BookPath(folder));
    QCOMPARE(raw.Text("SELECT hex(Name) FROM tb_People;").toLower(), QByteArray(kOldName));
    QCOMPARE(raw.Text("SELECT hex(GroupName) FROM tb_Group;").toLower(), QByteArray(kOldName));
    QCOMPARE(raw.Int("PRAGMA user_version;"), 0); // tried again next time
}

QTEST_GUILESS_MAIN(TestOldTextForm)
#include "TestOldTextForm.moc"
