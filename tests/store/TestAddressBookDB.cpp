/*
 * Drives the address-book store against a real database file in a throwaway user folder. Each slot
 * opens CObjAddressBookDB on the path BookPath builds, works it through its public calls, and
 * checks the results through the store and, where the stored form matters, through a second RawDb
 * connection that reads the tables directly. The helpers in the anonymous namespace build contacts
 * (Contact, FullContact), compare every field (ComparePeople), and gather what the callback
 * readers deliver (Collect into Collected). Each callback read is expected to pass its rows and
 * then exactly one end call. Each data-driven slot is paired with a _data slot that QtTest runs
 * first to supply its rows.
 */
#include "CObjAddressBookDB.h"
#include "Constants.h"
#include "TempUserFolder.h"

#include <QtTest>
#include <sqlite3.h>

namespace
{

// Turns a hex literal into raw bytes, so GBK and UTF-8 texts can be written without depending on
// how this source file is encoded.
std::string Hex(const char* hex)
{
    return QByteArray::fromHex(hex).toStdString();
}

// GBK: 张三 and four characters whose second byte is '\' or '|'
// (乗 81 5C, 亅 81 7C, 癨 B0 5C, 皘 B0 7C).
const char* const kNameGbk = "d5c5c8fd";
// The name above in UTF-8: the raw connection reads this form back from the Name column, while the
// store is given and returns the GBK form.
const char* const kNameUtf8 = "e5bca0e4b889";
// The four GBK characters as one byte run, used where a byte equal to '\' or '|' must not be taken
// for that character.
const char* const kTrickyGbk = "815c817cb05cb07c";
const char* const kTrickyUtf8 = "e4b997e4ba85e799a8e79a98";

// Dir() already ends with '/', so the data folder and the file name are simply appended.
std::string BookPath(const TempUserFolder& folder)
{
    return folder.Dir() + DIR_DATA + FILE_ADDRESS_BOOK_DB;
}

// Builds a minimal local contact. By default it goes to the personal book and group 10, the first
// id AddGroup hands out. Its name comes from the id, so id 3 gives "name3" and two contacts differ
// by name.
BOOK_PEOPLE_INFO Contact(int id, const std::string& fax, int book = BOOK_PERSONAL, int group = 10)
{
    BOOK_PEOPLE_INFO people;
    people.PeopleID = id;
    people.GroupID = group;
    people.BookType = book;
    people.Name = "name" + std::to_string(id);
    people.GroupName = "group";
    people.FaxNum = fax;
    people.Flags = PEOPLE_LOCAL;
    return people;
}

// Every text field a different value, so a swapped column shows.
BOOK_PEOPLE_INFO FullContact(int id)
{
    BOOK_PEOPLE_INFO people = Contact(id, "01012345678");
    int n = 0;
    // Appends "-0", "-1", and so on in the order TextFields lists the members, so each text field
    // holds a distinct value; the member pointers let one loop reach every text member.
    for (auto field : BOOK_PEOPLE_INFO::TextFields())
        people.*field += "-" + std::to_string(n++);
    // FaxNum is then reset to a plain number, and Name and Remarks get the GBK texts whose UTF-8
    // form the raw checks expect.
    people.FaxNum = "01012345678";
    people.Name = Hex(kNameGbk);
    people.Remarks = Hex(kTrickyGbk);
    return people;
}

// Compares field by field; text fields are wrapped in QByteArray so a mismatch is printed as
// bytes, which shows a GBK difference.
void ComparePeople(const BOOK_PEOPLE_INFO& actual, const BOOK_PEOPLE_INFO& expected)
{
    QCOMPARE(actual.PeopleID, expected.PeopleID);
    QCOMPARE(actual.GroupID, expected.GroupID);
    QCOMPARE(actual.BookType, expected.BookType);
    QCOMPARE(actual.Flags, expected.Flags);
    for (auto field : BOOK_PEOPLE_INFO::TextFields())
        QCOMPARE(QByteArray::fromStdString(actual.*field),
                 QByteArray::fromStdString(expected.*field));
}

// What one callback read delivered: the rows seen before the first end call, and how many end
// calls came in all.
struct Collected
{
    std::vector<BOOK_PEOPLE_INFO> rows;
    int ends = 0;
};

// Callback given to the store's readers: each call passes either a row or the end signal. Rows
// that arrive after an end are not kept, so reusing one Collected for a second read counts that
// read's end but none of its rows.
void Collect(BOOK_PEOPLE_INFO* record, bool end, void* user)
{
    auto* collected = static_cast<Collected*>(user);
    if (end)
        ++collected->ends;
    else if (collected->ends == 0)
        collected->rows.push_back(*record);
}

// Contacts the searches look through: 2 with a plain name, 3 with a
// Chinese one, 4 whose company holds a quote and whose remarks a number,
// 5 without a fax number.
bool AddSearchedContacts(CObjAddressBookDB& book)
{
    BOOK_PEOPLE_INFO chinese = Contact(3, "0202");
    chinese.Name = Hex(kNameGbk);
    BOOK_PEOPLE_INFO quoted = Contact(4, "0303");
    quoted.CorpName = "O'Brien & Sons";
    quoted.Remarks = "8888";
    BOOK_PEOPLE_INFO noFax = Contact(5, "");
    noFax.Name = "nofax";
    noFax.CellPhone = "13900000000";
    // Contact 2's fax number and contact 4's remarks both hold 8888, which the number rows of the
    // search tests rely on; the && chain stops at the first add that fails.
    return book.AddPeople(Contact(2, "01088881111")) && book.AddPeople(chinese) &&
           book.AddPeople(quoted) && book.AddPeople(noFax);
}

// The delivered ids in ascending order, so the checks do not depend on the order in which a search
// returns its rows.
QList<int> SortedIds(const Collected& collected)
{
    QList<int> ids;
    for (const BOOK_PEOPLE_INFO& people : collected.rows)
        ids << people.PeopleID;
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

// Each slot makes its own TempUserFolder, so no rows carry over between slots.
class TestAddressBookDB : public QObject
{
    Q_OBJECT
private slots:
    void newFileGetsTablesAndReopeningKeepsRows();
    void fileThatIsNoDatabaseIsLeftAlone();
    void peopleIdsTakeTheLowestFreeFromTheLastHandedOut_data();
    void peopleIdsTakeTheLowestFreeFromTheLastHandedOut();
    void publicIdsStartHighAndMoveThePersonalOnes();
    void duplicateNumbersAreRefusedWithinOneBook();
    void takenPeopleIdFailsTheInsert();
    void faxNumbersWithQuotesAreExactAndHarmless_data();
    void faxNumbersWithQuotesAreExactAndHarmless();
    void gbkTextsRoundTripThroughEveryRead();
    void updateRewritesTheRowAndMissingIdChangesNothing();
    void deleteOneAndDeleteAGroupsContacts();
    void missingContactIsNotFound();
    void groupWithoutContactsCallsBackOnceWithTheEnd_data();
    void groupWithoutContactsCallsBackOnceWithTheEnd();
    void searchBindsTheKeyword_data();
    void searchBindsTheKeyword();
    void namesStandForTheirFaxNumbers_data();
    void namesStandForTheirFaxNumbers();
    void findContainingMatchesTheTextAsTyped_data();
    void findContainingMatchesTheTextAsTyped();
    void groupPagesFollowTheChosenOrder_data();
    void groupPagesFollowTheChosenOrder();
    void contactsAndGroupsMove();
    void uploadWalksTheWaitingPersonalContacts();
    void callerStatementsTakeBoundValues();
    void queryIntTellsNoRowFromBadSql();
    void rollbackUndoesAndCommitKeeps();
};

void TestAddressBookDB::newFileGetsTablesAndReopeningKeepsRows()
{
    TempUserFolder folder;
    {
        // The inner scope closes this connection before the raw connection and the second store
        // open the same file.
        CObjAddressBookDB book(BookPath(folder));
        QVERIFY(book.IsOpen());
        QVERIFY(book.AddPeople(Contact(2, "123")));
        // AddGroup returns the new group's id, and 10 is the first one it hands out.
        QCOMPARE(book.AddGroup(ROOT_GROUP_PERSONAL, "friends", BOOK_PERSONAL), 10);
    }
    RawDb raw(BookPath(folder));
    QCOMPARE(raw.Column("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
             (QList<QByteArray>{"tb_Group", "tb_People"}));
    // The duplicate test of every insert looks up (book, number) by index.
    QCOMPARE(raw.Int("SELECT count(*) FROM sqlite_master WHERE type='index' AND "
                     "tbl_name='tb_People' AND sql LIKE '%BookType%FaxNum%'"),
             1);

    // Opening an existing file keeps its rows and its group instead of creating the tables afresh.
    CObjAddressBookDB again(BookPath(folder));
    QCOMPARE(again.QueryInt("SELECT count(*) FROM tb_People"), 1);
    QCOMPARE(again.QueryInt("SELECT count(*) FROM tb_Group"), 1);
    QCOMPARE(again.FindGroup(ROOT_GROUP_PERSONAL, "friends"), 10);
}

void TestAddressBookDB::fileThatIsNoDatabaseIsLeftAlone()
{
    TempUserFolder folder;
    const QByteArray garbage = "these are not the pages of a database\n";
    const QString relative = QString::fromStdString(DIR_DATA + FILE_ADDRESS_BOOK_DB);
    QVERIFY(folder.WriteFile(relative, garbage));
    {
        // A reader beside the client: the file is the client's to mend.
        CObjAddressBookDB book(BookPath(folder), CObjAddressBookDB::Access::ReadOnly);
        // In read-only access the damage is reported and the file is not opened, so every call
        // below fails without writing.
        QVERIFY(book.GetDamage().found);
        QVERIFY(!book.IsOpen());
        QVERIFY(!book.AddPeople(Contact(2, "123")));
        // Each call reports failure in its own way: NewPeopleID gives -1 and AddGroup gives 0.
        QCOMPARE(book.NewPeopleID(BOOK_PERSONAL), -1);
        QCOMPARE(book.AddGroup(ROOT_GROUP_PERSONAL, "g", BOOK_PERSONAL), 0);
        Collected collected;
        book.LoadGroupPeople(10, Collect, &collected);
        // The readers still send their single end call. The second read reuses collected, so its
        // end brings the count to 2, and any rows it delivered would not be kept.
        QCOMPARE(collected.ends, 1);
        book.FindPeopleContaining("1", Collect, &collected);
        QCOMPARE(collected.ends, 2);
        QVERIFY(collected.rows.empty());
        // The session's count tells a failed query (0) from no contact (-1).
        QCOMPARE(book.FirstPeopleWaitingForUpload(), 0);
        BOOK_PEOPLE_INFO people;
        QVERIFY(!book.NextPeopleWaitingForUpload(0, &people));
        QVERIFY(!book.MarkPeopleUploaded(2));
        QVERIFY(!book.MovePeople(2, 11));
        QVERIFY(!book.MoveGroup(11, ROOT_GROUP_PERSONAL));
    }
    // The file still holds exactly the bytes written before, so neither opening nor the failed
    // calls changed it.
    QCOMPARE(folder.ReadFile(relative), garbage);
}

void TestAddressBookDB::peopleIdsTakeTheLowestFreeFromTheLastHandedOut_data()
{
    QTest::addColumn<QList<int>>("inUse");
    QTest::addColumn<QList<int>>("handedOut");
    // On an empty book ids start at 2.
    QTest::newRow("empty book") << QList<int>{} << QList<int>{2, 3, 4};
    // Stored ids are skipped: after 2 and 3 the first free id is 4, then 5 is taken, so 6 and 7
    // follow.
    QTest::newRow("2, 3 and 5 in use") << QList<int>{2, 3, 5} << QList<int>{4, 6, 7};
    // An id below the start is neither taken into account nor moves it: 2 and 3 are handed out.
    QTest::newRow("1 in use is below the start") << QList<int>{1} << QList<int>{2, 3};
    // With only 3 stored, 2 is handed out first. The next search goes on from 2, finds 3 in use
    // and gives 4.
    QTest::newRow("gap below a later id is not revisited") << QList<int>{3} << QList<int>{2, 4};
    // Another connection (an import off the window's thread) took more
    // numbers than are probed.
    QList<int> imported;
    // Ids 2 to 65536 are stored, so the first free id is 65537 and then 65538.
    for (int id = 2; id <= 65536; ++id)
        imported << id;
    QTest::newRow("every number probed taken by another connection")
        << imported << QList<int>{65537, 65538};
}

void TestAddressBookDB::peopleIdsTakeTheLowestFreeFromTheLastHandedOut()
{
    QFETCH(QList<int>, inUse);
    QFETCH(QList<int>, handedOut);
    TempUserFolder folder;
    {
        CObjAddressBookDB book(BookPath(folder));
        QVERIFY(book.BeginTransaction());
        for (int id : inUse)
            QVERIFY(book.AddPeople(Contact(id, "n" + std::to_string(id))));
        QVERIFY(book.CommitTransaction());
    }
    CObjAddressBookDB book(BookPath(folder));
    for (int expected : handedOut)
    {
        const int id = book.NewPeopleID(BOOK_PERSONAL);
        QCOMPARE(id, expected);
        // Each id is stored before the next one is asked for, so the next search finds it taken.
        QVERIFY(book.AddPeople(Contact(id, "m" + std::to_string(id))));
    }
}

void TestAddressBookDB::publicIdsStartHighAndMoveThePersonalOnes()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    // The public book's ids start at 65535. The personal call that follows goes on from that last
    // id and gives 65536, although nothing has been stored yet.
    QCOMPARE(book.NewPeopleID(BOOK_PUBLIC), 65535);
    QCOMPARE(book.NewPeopleID(BOOK_PERSONAL), 65536);
    QVERIFY(book.AddPeople(Contact(65535, "1", BOOK_PUBLIC)));
    // 65535 is now stored, and 65536 was only handed out, not stored, so the public call gives it
    // again.
    QCOMPARE(book.NewPeopleID(BOOK_PUBLIC), 65536);
}

void TestAddressBookDB::duplicateNumbersAreRefusedWithinOneBook()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    QVERIFY(book.AddPeople(Contact(2, "01088886666")));
    BOOK_PEOPLE_INFO again = Contact(3, "01088886666");
    // With contact 2's name as well as its number, this is the same contact in the same book
    // again.
    again.Name = "name2";
    // AddPeopleChecked reports Duplicate and adds no row.
    QCOMPARE(book.AddPeopleChecked(again), CObjAddressBookDB::AddResult::Duplicate);
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_People"), 1);
    // Another person at the same office: one fax number, two contacts.
    QVERIFY(book.AddPeople(Contact(3, "01088886666")));
    QVERIFY(book.DeletePeople(3));
    // The same number in the public book belongs to another book and is accepted.
    QVERIFY(book.AddPeople(Contact(4, "01088886666", BOOK_PUBLIC)));
    // A number that only begins with the stored one is no match, so numbers are compared whole;
    // contacts 2, 4 and 5 remain.
    QVERIFY(book.AddPeople(Contact(5, "010888866660")));
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_People"), 3);
}

void TestAddressBookDB::takenPeopleIdFailsTheInsert()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    QVERIFY(book.AddPeople(Contact(2, "111")));
    // An insert that reuses a stored PeopleID fails instead of replacing the row, so contact 2
    // still has the number 111.
    QCOMPARE(book.AddPeopleChecked(Contact(2, "222")), CObjAddressBookDB::AddResult::Failed);
    BOOK_PEOPLE_INFO stored;
    QVERIFY(book.GetPeople(2, &stored));
    QCOMPARE(stored.FaxNum, std::string("111"));
}

void TestAddressBookDB::faxNumbersWithQuotesAreExactAndHarmless_data()
{
    QTest::addColumn<QByteArray>("fax");
    QTest::newRow("single quote") << QByteArray("010'8888");
    // Each row's quote would end a literal or start a new statement if the number were pasted into
    // the SQL text.
    QTest::newRow("closes the literal") << QByteArray("1' OR '1'='1");
    QTest::newRow("statement after it") << QByteArray("2'; DELETE FROM tb_People; --");
    QTest::newRow("double quotes") << QByteArray("\"3\"");
    // 81 5C is a single GBK character whose second byte equals '\', followed by a quote; the
    // number must come back byte for byte.
    QTest::newRow("backslash in GBK") << QByteArray::fromHex("815c27");
}

void TestAddressBookDB::faxNumbersWithQuotesAreExactAndHarmless()
{
    QFETCH(QByteArray, fax);
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    // Contacts 2 and 3 are there so that a number which widened a WHERE clause would reach rows
    // other than the one meant.
    QVERIFY(book.AddPeople(Contact(2, "1")));
    QVERIFY(book.AddPeople(Contact(3, "2")));
    QVERIFY(book.AddPeople(Contact(4, fax.toStdString())));
    BOOK_PEOPLE_INFO again = Contact(5, fax.toStdString());
    // Contact(4) is named "name4", so this is contact 4 again and must be found as a duplicate
    // despite the quotes.
    again.Name = "name4";
    QCOMPARE(book.AddPeopleChecked(again), CObjAddressBookDB::AddResult::Duplicate);
    // Still three rows: nothing was inserted and nothing deleted.
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_People"), 3);

    BOOK_PEOPLE_INFO stored;
    QVERIFY(book.GetPeople(4, &stored));
    QCOMPARE(QByteArray::fromStdString(stored.FaxNum), fax);
    // Contact 2 is untouched by any of the quoted numbers.
    QVERIFY(book.GetPeople(2, &stored));
    QCOMPARE(stored.FaxNum, std::string("1"));
    // The windows' own duplicate test before an edit, with the number bound.
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_People WHERE BookType=? AND FaxNum=?",
                           {SqlValue::Int(BOOK_PERSONAL), SqlValue::Text(fax.toStdString())}),
             1);
}

void TestAddressBookDB::gbkTextsRoundTripThroughEveryRead()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    const BOOK_PEOPLE_INFO written = FullContact(7);
    QVERIFY(book.AddPeople(written));

    // The raw connection sees the columns in UTF-8, while each of the three reads below returns
    // the GBK that was written.
    RawDb raw(BookPath(folder));
    QCOMPARE(raw.Text("SELECT Name FROM tb_People").toHex(), QByteArray(kNameUtf8));
    QCOMPARE(raw.Text("SELECT Remarks FROM tb_People").toHex(), QByteArray(kTrickyUtf8));

    BOOK_PEOPLE_INFO got;
    QVERIFY(book.GetPeople(7, &got));
    ComparePeople(got, written);

    Collected collected;
    // LoadGroupPeople delivers the same fields as GetPeople, with one row and one end call.
    book.LoadGroupPeople(written.GroupID, Collect, &collected);
    QCOMPARE(collected.ends, 1);
    QCOMPARE(int(collected.rows.size()), 1);
    ComparePeople(collected.rows[0], written);

    // The bound name is in GBK, as callers pass it, and it still matches the UTF-8 column, so
    // bound text is converted as well.
    sqlite3_stmt* cursor =
        book.PrepareQuery("SELECT * FROM tb_People WHERE Name=?", {SqlValue::Text(Hex(kNameGbk))});
    QVERIFY(cursor != nullptr);
    BOOK_PEOPLE_INFO stepped;
    QVERIFY(book.StepPeople(cursor, &stepped));
    ComparePeople(stepped, written);
    // Stepping past the single row returns false; the cursor is then released with FinalizeQuery.
    QVERIFY(!book.StepPeople(cursor, &stepped));
    book.FinalizeQuery(cursor);
}

void TestAddressBookDB::updateRewritesTheRowAndMissingIdChangesNothing()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    QVERIFY(book.AddPeople(Contact(2, "111")));
    QVERIFY(book.AddPeople(Contact(3, "222")));

    BOOK_PEOPLE_INFO renumbered = FullContact(9);
    // UpdatePeople takes the old id and a full record, and the record's id 9 replaces 2, so the
    // row is found only under 9 afterwards.
    QVERIFY(book.UpdatePeople(2, renumbered));
    BOOK_PEOPLE_INFO got;
    QVERIFY(!book.GetPeople(2, &got));
    QVERIFY(book.GetPeople(9, &got));
    ComparePeople(got, renumbered);

    // An id with no row still reports success, but no row is added and contact 3 keeps its number.
    QVERIFY(book.UpdatePeople(42, Contact(42, "333")));
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_People"), 2);
    QVERIFY(book.GetPeople(3, &got));
    QCOMPARE(got.FaxNum, std::string("222"));
}

void TestAddressBookDB::deleteOneAndDeleteAGroupsContacts()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    QVERIFY(book.AddPeople(Contact(2, "1", BOOK_PERSONAL, 10)));
    QVERIFY(book.AddPeople(Contact(3, "2", BOOK_PERSONAL, 10)));
    QVERIFY(book.AddPeople(Contact(4, "3", BOOK_PERSONAL, 11)));
    QVERIFY(book.DeletePeople(2));
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_People"), 2);
    // DeletePeopleOfGroup removes contact 3, the one left in group 10, so only contact 4 of group
    // 11 remains.
    QVERIFY(book.DeletePeopleOfGroup(10));
    QCOMPARE(book.QueryInt("SELECT PeopleID FROM tb_People"), 4);
}

void TestAddressBookDB::missingContactIsNotFound()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    BOOK_PEOPLE_INFO untouched = Contact(77, "keep");
    // A failed lookup leaves the passed record as it was, with its earlier id and number.
    QVERIFY(!book.GetPeople(5, &untouched));
    QCOMPARE(untouched.PeopleID, 77);
    QCOMPARE(untouched.FaxNum, std::string("keep"));
}

void TestAddressBookDB::groupWithoutContactsCallsBackOnceWithTheEnd_data()
{
    QTest::addColumn<int>("group");
    // Groups that hold no contacts, including ids 0 and below that no group has, all give just the
    // end call.
    QTest::newRow("group without contacts") << 12;
    QTest::newRow("group id 0") << 0;
    QTest::newRow("negative group id") << -3;
}

void TestAddressBookDB::groupWithoutContactsCallsBackOnceWithTheEnd()
{
    QFETCH(int, group);
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    QVERIFY(book.AddPeople(Contact(2, "1", BOOK_PERSONAL, 10)));
    Collected collected;
    book.LoadGroupPeople(group, Collect, &collected);
    QCOMPARE(collected.ends, 1);
    QVERIFY(collected.rows.empty());
}

void TestAddressBookDB::searchBindsTheKeyword_data()
{
    QTest::addColumn<QByteArray>("keyword");
    QTest::addColumn<QList<int>>("found");
    // 8888 lies inside contact 2's fax number and contact 4's remarks, so the search looks at more
    // than the number.
    QTest::newRow("part of a number") << QByteArray("8888") << QList<int>{2, 4};
    // The last two bytes of contact 3's GBK name are enough to find it.
    QTest::newRow("Chinese name") << QByteArray::fromHex("c8fd") << QList<int>{3};
    QTest::newRow("quote in the word") << QByteArray("O'Brien") << QList<int>{4};
    // Bound as data, the quote and the rest of the text match nothing.
    QTest::newRow("quote that would close the pattern")
        << QByteArray("' OR 1=1 --") << QList<int>{};
    // A 51-byte keyword, longer than any stored field, gives no rows but still the single end
    // call.
    QTest::newRow("longer than 50 bytes") << QByteArray(51, '8') << QList<int>{};
}

void TestAddressBookDB::searchBindsTheKeyword()
{
    QFETCH(QByteArray, keyword);
    QFETCH(QList<int>, found);
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    QVERIFY(AddSearchedContacts(book));

    Collected collected;
    book.SearchPeople(keyword.toStdString(), Collect, &collected);
    QCOMPARE(collected.ends, 1);
    QCOMPARE(SortedIds(collected), found);
}

// A fax search may name a contact for its numbers: only the name counts,
// and a contact without a fax number gives none.
void TestAddressBookDB::namesStandForTheirFaxNumbers_data()
{
    QTest::addColumn<QByteArray>("utf8Word");
    QTest::addColumn<QStringList>("numbers");
    // This search takes its word in UTF-8; contact 3's name in that form yields its fax number
    // 0202.
    QTest::newRow("Chinese name, given in UTF-8")
        << QByteArray::fromHex(kNameUtf8) << QStringList{"0202"};
    // Contacts 2 and 4 keep the names name2 and name4 and give their numbers. Contact 3's name was
    // replaced, and contact 5 has no fax number.
    QTest::newRow("part of several names")
        << QByteArray("name") << QStringList{"01088881111", "0303"};
    // Brien occurs only in contact 4's company, which this search does not look at.
    QTest::newRow("only in the company") << QByteArray("Brien") << QStringList{};
    QTest::newRow("only in a number") << QByteArray("8888") << QStringList{};
    QTest::newRow("name of a contact without a fax number") << QByteArray("nofax") << QStringList{};
}

void TestAddressBookDB::namesStandForTheirFaxNumbers()
{
    QFETCH(QByteArray, utf8Word);
    QFETCH(QStringList, numbers);
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    QVERIFY(AddSearchedContacts(book));

    QStringList found;
    for (const std::string& number : book.FaxNumbersNamed(utf8Word.toStdString()))
        found << QString::fromStdString(number);
    // Sorted, so the comparison does not depend on the order in which the numbers come back.
    found.sort();
    QCOMPARE(found, numbers);
}

void TestAddressBookDB::findContainingMatchesTheTextAsTyped_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("found");
    // '%' finds only the name that holds it, so it does not act as a wildcard; the same holds for
    // '_' in the next two rows, which would otherwise also find axb.
    QTest::newRow("percent") << QByteArray("%") << QList<int>{2};
    QTest::newRow("underscore") << QByteArray("_") << QList<int>{3};
    QTest::newRow("underscore between letters") << QByteArray("a_b") << QList<int>{3};
    // Only contact 5's name holds a backslash.
    QTest::newRow("backslash") << QByteArray("\\") << QList<int>{5};
    // b occurs in the first three names, a%b, a_b and axb.
    QTest::newRow("letter of three") << QByteArray("b") << QList<int>{2, 3, 4};
    // 乗 is 81 5C in GBK: its second byte is no backslash to the search.
    QTest::newRow("GBK second byte 0x5C") << QByteArray::fromHex("815c") << QList<int>{6};
    // Sixty sevens are found inside contact 7's eighty-seven remarks, so a text of this length is
    // matched in full.
    QTest::newRow("longer than a keyword of the search") << QByteArray(60, '7') << QList<int>{7};
    QTest::newRow("quote that would close the pattern")
        << QByteArray("' OR 1=1 --") << QList<int>{};
}

void TestAddressBookDB::findContainingMatchesTheTextAsTyped()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, found);
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    // Ids 2 to 5 get these names in order, and their fax numbers are the ids as text.
    const char* const names[] = {"a%b", "a_b", "axb", "c\\d"};
    for (int id = 2; id <= 5; ++id)
    {
        BOOK_PEOPLE_INFO people = Contact(id, std::to_string(id));
        people.Name = names[id - 2];
        QVERIFY(book.AddPeople(people));
    }
    BOOK_PEOPLE_INFO tricky = Contact(6, "06");
    // Contact 6 carries the GBK bytes in its company address, so that field is searched too.
    tricky.CorpAdrs = Hex(kTrickyGbk);
    QVERIFY(book.AddPeople(tricky));
    BOOK_PEOPLE_INFO longRemarks = Contact(7, "07");
    longRemarks.Remarks = std::string(80, '7');
    QVERIFY(book.AddPeople(longRemarks));

    Collected collected;
    book.FindPeopleContaining(text.toStdString(), Collect, &collected);
    QCOMPARE(collected.ends, 1);
    QCOMPARE(SortedIds(collected), found);
    // The count must agree with the number of rows the search delivered.
    QCOMPARE(book.CountPeopleContaining(text.toStdString()), found.size());
}

void TestAddressBookDB::groupPagesFollowTheChosenOrder_data()
{
    using Order = BookPeoplePage::Order;
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QList<int>>("ids");
    // Equal names follow their ids, so a page boundary between them loses none.
    QTest::newRow("first page by name")
        << 0 << 3 << int(Order::Name) << false << QList<int>{3, 6, 2};
    QTest::newRow("second page by name") << 3 << 3 << int(Order::Name) << false << QList<int>{4, 5};
    // The fax numbers are 7 minus the id, 5 down to 1, so descending by fax gives ascending ids;
    // the limit of -1 returns all five.
    QTest::newRow("all by fax, descending")
        << 0 << -1 << int(Order::FaxNum) << true << QList<int>{2, 3, 4, 5, 6};
    // The companies are x, z, y, x, w, which gives 6, 2, 5, 4, 3. Skipping three leaves 4 and 3,
    // and the limit of 10 reaches past the end.
    QTest::newRow("tail by company")
        << 3 << 10 << int(Order::CorpName) << false << QList<int>{4, 3};
    // An offset equal to the five contacts gives no rows, but still the end call.
    QTest::newRow("past the end") << 5 << 10 << int(Order::Name) << false << QList<int>{};
}

void TestAddressBookDB::groupPagesFollowTheChosenOrder()
{
    QFETCH(int, offset);
    QFETCH(int, limit);
    QFETCH(int, order);
    QFETCH(bool, descending);
    QFETCH(QList<int>, ids);
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    const char* const names[] = {"b", "a", "b", "c", "a"};
    const char* const companies[] = {"x", "z", "y", "x", "w"};
    for (int id = 2; id <= 6; ++id)
    {
        BOOK_PEOPLE_INFO people = Contact(id, std::to_string(7 - id));
        people.Name = names[id - 2];
        people.CorpName = companies[id - 2];
        QVERIFY(book.AddPeople(people));
    }
    // Contact 7 sits in group 11, so the counts and pages must leave it out.
    QVERIFY(book.AddPeople(Contact(7, "9", BOOK_PERSONAL, 11)));
    QCOMPARE(book.CountGroupPeople(10), 5);

    BookPeoplePage page;
    page.offset = offset;
    page.limit = limit;
    page.order = BookPeoplePage::Order(order);
    page.descending = descending;
    Collected collected;
    book.LoadGroupPeople(10, Collect, &collected, page);
    QCOMPARE(collected.ends, 1);
    QList<int> delivered;
    for (const BOOK_PEOPLE_INFO& people : collected.rows)
        delivered << people.PeopleID;
    QCOMPARE(delivered, ids);
}

void TestAddressBookDB::contactsAndGroupsMove()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    // AddGroup returns the new id or 0, so both being above 0 shows both groups were added.
    const int friends = book.AddGroup(ROOT_GROUP_PERSONAL, "friends", BOOK_PERSONAL);
    const int work = book.AddGroup(ROOT_GROUP_PERSONAL, "work", BOOK_PERSONAL);
    QVERIFY(friends > 0 && work > 0);
    QVERIFY(book.AddPeople(Contact(2, "1", BOOK_PERSONAL, friends)));
    QVERIFY(book.AddPeople(Contact(3, "2", BOOK_PERSONAL, friends)));

    QVERIFY(book.MovePeople(3, work));
    BOOK_PEOPLE_INFO moved;
    QVERIFY(book.GetPeople(3, &moved));
    QCOMPARE(moved.GroupID, work);
    QVERIFY(book.GetPeople(2, &moved));
    QCOMPARE(moved.GroupID, friends);

    // Moving work under friends makes its depth 2 and its path run through friends, while friends
    // keeps the personal root as its father.
    QVERIFY(book.MoveGroup(work, friends));
    BOOK_GROUP_INFO group;
    QVERIFY(book.GetGroup(&group, work));
    QCOMPARE(group.FatherGroupID, friends);
    QCOMPARE(book.GetGroupDepth(work), 2);
    QCOMPARE(book.GetGroupPath(work), std::string("Root.Private.friends.work"));
    QVERIFY(book.GetGroup(&group, friends));
    QCOMPARE(group.FatherGroupID, int(ROOT_GROUP_PERSONAL));
}

void TestAddressBookDB::uploadWalksTheWaitingPersonalContacts()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    // An empty book returns -1, meaning no contact is waiting.
    QCOMPARE(book.FirstPeopleWaitingForUpload(), -1);
    BOOK_PEOPLE_INFO uploaded = Contact(3, "3");
    uploaded.Flags = PEOPLE_UPLOADED;
    BOOK_PEOPLE_INFO fromServer = Contact(4, "4");
    fromServer.Flags = PEOPLE_FROM_SERVER;
    // Contact 3 is already uploaded and contact 70000 is public, so only 4, 5 and 9 wait; 4 came
    // from the server and still waits.
    for (const BOOK_PEOPLE_INFO& people :
         {Contact(9, "9"), uploaded, Contact(70000, "7", BOOK_PUBLIC, 20), fromServer,
          Contact(5, "5")})
        QVERIFY(book.AddPeople(people));
    // Only that the first waiting id is one of the three is checked, not which one.
    QVERIFY((QList<int>{4, 5, 9}).contains(book.FirstPeopleWaitingForUpload()));

    // The walk goes up by id, not in the order the contacts were stored.
    QList<int> walked;
    BOOK_PEOPLE_INFO people;
    // Each call delivers the waiting contact with the next id above after, so feeding the last id
    // back walks them all until the call returns false.
    for (int after = 0; book.NextPeopleWaitingForUpload(after, &people); after = people.PeopleID)
        walked << people.PeopleID;
    QCOMPARE(walked, (QList<int>{4, 5, 9}));
    // After the final, failed call the record still holds the last contact delivered, 9.
    QCOMPARE(people.Name, std::string("name9"));

    // Marking sets the flags to PEOPLE_UPLOADED and takes the contact out of the walk: once 9 and
    // 4 are marked, only 5 is left.
    QVERIFY(book.MarkPeopleUploaded(9));
    QVERIFY(book.GetPeople(9, &people));
    QCOMPARE(people.Flags, int(PEOPLE_UPLOADED));
    QVERIFY(book.MarkPeopleUploaded(4));
    QCOMPARE(book.FirstPeopleWaitingForUpload(), 5);
    QVERIFY(book.MarkPeopleUploaded(5));
    QCOMPARE(book.FirstPeopleWaitingForUpload(), -1);
    QVERIFY(!book.NextPeopleWaitingForUpload(0, &people));
}

void TestAddressBookDB::callerStatementsTakeBoundValues()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    QVERIFY(book.AddPeople(Contact(2, "1", BOOK_PERSONAL, 10)));
    QVERIFY(book.AddPeople(Contact(3, "2", BOOK_PERSONAL, 10)));

    // A move of contacts to another group, as the windows make it.
    const std::string groupName = "it's \"new\"";
    // Values bind to the placeholders in order, and the quotes in the group name are stored as
    // they are; only contact 3 moves.
    QVERIFY(book.ExecSql("UPDATE tb_People SET GroupID=?, GroupName=? WHERE PeopleID=?",
                         {SqlValue::Int(11), SqlValue::Text(groupName), SqlValue::Int(3)}));
    BOOK_PEOPLE_INFO moved;
    QVERIFY(book.GetPeople(3, &moved));
    QCOMPARE(moved.GroupID, 11);
    QCOMPARE(moved.GroupName, groupName);
    QVERIFY(book.GetPeople(2, &moved));
    QCOMPARE(moved.GroupID, 10);

    QVERIFY(
        book.RowExists("SELECT 1 FROM tb_People WHERE GroupName=?", {SqlValue::Text(groupName)}));
    // The whole bound value must match, so a prefix of the stored name finds nothing.
    QVERIFY(!book.RowExists("SELECT 1 FROM tb_People WHERE GroupName=?", {SqlValue::Text("it")}));
    // A count of values that does not fit the statement runs nothing.
    QVERIFY(!book.ExecSql("DELETE FROM tb_People WHERE PeopleID=?", {}));
    // PrepareQuery likewise returns null when the values do not fit, and both rows are still
    // there.
    QVERIFY(book.PrepareQuery("SELECT * FROM tb_People WHERE PeopleID=?", {}) == nullptr);
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_People"), 2);
}

void TestAddressBookDB::queryIntTellsNoRowFromBadSql()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    QVERIFY(book.AddPeople(Contact(2, "1")));
    // QueryInt gives column 0 of the first row, here 2, and -1 when there is no row.
    QCOMPARE(book.QueryInt("SELECT PeopleID FROM tb_People WHERE PeopleID=?", {SqlValue::Int(2)}),
             2);
    QCOMPARE(book.QueryInt("SELECT PeopleID FROM tb_People WHERE PeopleID=?", {SqlValue::Int(3)}),
             -1);
    // A statement that fails gives 0, and ExecSql returns false for SQL naming a table that does
    // not exist.
    QCOMPARE(book.QueryInt("SELECT nonsense FROM nowhere"), 0);
    QVERIFY(!book.ExecSql("DELETE FROM nowhere"));
}

void TestAddressBookDB::rollbackUndoesAndCommitKeeps()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    QVERIFY(book.BeginTransaction());
    QVERIFY(book.AddPeople(Contact(2, "1")));
    // Rollback discards the add made inside the transaction.
    QVERIFY(book.RollbackTransaction());
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_People"), 0);

    QVERIFY(book.BeginTransaction());
    QVERIFY(book.AddPeople(Contact(2, "1")));
    QVERIFY(book.CommitTransaction());
    QVERIFY(!book.RollbackTransaction()); // nothing open any more
    // The raw connection confirms that the committed row reached the file.
    RawDb raw(BookPath(folder));
    QCOMPARE(raw.Int("SELECT count(*) FROM tb_People"), 1);
}

// Builds a main without a GUI application; the .moc include supplies the Q_OBJECT code for a class
// declared in a .cpp file.
QTEST_GUILESS_MAIN(TestAddressBookDB)
#include "TestAddressBookDB.moc"
