/*
 * Checks the group tree of the address book, each slot on a fresh database. The slots cover adding
 * groups under a father with the ids they receive, name and length rules, renaming, deleting whole
 * subtrees with their contacts, depth and dotted paths such as Root.Private.A, and resolving such
 * paths back into groups, creating the levels that are missing. Groups hang from the two book
 * roots, personal id 1 and public id 2, and new group ids start at 10. The last slots import one
 * contact from a server XML element into the group its path names.
 */
#include "CObjAddressBookDB.h"
#include "Constants.h"
#include "TempUserFolder.h"

#include <QtTest>

namespace
{

// Turns a hex literal into raw bytes, so GBK texts do not depend on how this source file is
// encoded.
std::string Hex(const char* hex)
{
    return QByteArray::fromHex(hex).toStdString();
}

// 旧版联系人 in GBK.
const char* const kOldContactsGbk = "bec9b0e6c1aacfb5c8cb";

// Dir() already ends with '/', so the data folder and the file name are simply appended.
std::string BookPath(const TempUserFolder& folder)
{
    return folder.Dir() + DIR_DATA + FILE_ADDRESS_BOOK_DB;
}

// A minimal personal contact in the given group. Its fax number is its id as text, so the contacts
// never clash as duplicates although they all share the name n.
BOOK_PEOPLE_INFO Contact(int id, int group)
{
    BOOK_PEOPLE_INFO people;
    people.PeopleID = id;
    people.GroupID = group;
    people.BookType = BOOK_PERSONAL;
    people.Name = "n";
    people.FaxNum = std::to_string(id);
    people.Flags = PEOPLE_LOCAL;
    return people;
}

} // namespace

class TestAddressBookGroups : public QObject
{
    Q_OBJECT
private slots:
    void addGroupRules_data();
    void addGroupRules();
    void groupIdsAreTheLowestFreeFrom10();
    void allHundredIdsUsedRefusesTheGroup();
    void groupNamesWithQuotesAreExactAndHarmless_data();
    void groupNamesWithQuotesAreExactAndHarmless();
    void deleteRemovesTheSubtreeWithItsContacts();
    void renameRules();
    void childrenAndDepth();
    void resolvePaths_data();
    void resolvePaths();
    void resolvingTwiceCreatesNothingNew();
    void pathsOfGroupsResolveBackToThem();
    void loopingFatherChainsEnd();
    void contactFromTheServerLandsInItsGroup();
    void contactXmlThatCannotBeStored_data();
    void contactXmlThatCannotBeStored();
};

void TestAddressBookGroups::addGroupRules_data()
{
    QTest::addColumn<QByteArray>("firstName");
    QTest::addColumn<int>("secondFather");
    QTest::addColumn<QByteArray>("secondName");
    QTest::addColumn<bool>("secondAdded");
    // A name of 40 bytes is accepted and one of 41 refused, so the limit counts bytes.
    QTest::newRow("40 bytes") << QByteArray("a") << 1 << QByteArray(40, 'x') << true;
    QTest::newRow("41 bytes") << QByteArray("a") << 1 << QByteArray(41, 'x') << false;
    // Twenty two-byte GBK characters come to exactly 40 bytes and pass.
    QTest::newRow("20 GBK characters are 40 bytes")
        << QByteArray("a") << 1 << QByteArray::fromHex("d5c5").repeated(20) << true;
    // A second group of the same name under the same father is refused.
    QTest::newRow("same name, same father") << QByteArray("dup") << 1 << QByteArray("dup") << false;
    // Father 2 is the public root, where the same name is still free.
    QTest::newRow("same name, other book") << QByteArray("dup") << 2 << QByteArray("dup") << true;
    // Names are compared with case, so DUP is not dup.
    QTest::newRow("name differing in case") << QByteArray("dup") << 1 << QByteArray("DUP") << true;
}

void TestAddressBookGroups::addGroupRules()
{
    QFETCH(QByteArray, firstName);
    QFETCH(int, secondFather);
    QFETCH(QByteArray, secondName);
    QFETCH(bool, secondAdded);
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    QCOMPARE(book.AddGroup(ROOT_GROUP_PERSONAL, firstName.toStdString(), BOOK_PERSONAL), 10);
    // The second group's father and its book type both come from secondFather: root 1 goes with
    // the personal book and root 2 with the public one.
    const int id = book.AddGroup(secondFather, secondName.toStdString(), secondFather);
    // A refused group returns 0 and adds no row; an added one gets the next id, 11.
    QCOMPARE(id, secondAdded ? 11 : 0);
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_Group"), secondAdded ? 2 : 1);
}

void TestAddressBookGroups::groupIdsAreTheLowestFreeFrom10()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    QCOMPARE(book.AddGroup(ROOT_GROUP_PERSONAL, "a", BOOK_PERSONAL), 10);
    QCOMPARE(book.AddGroup(ROOT_GROUP_PERSONAL, "b", BOOK_PERSONAL), 11);
    QVERIFY(book.DeleteGroup(10));
    // Once 10 is deleted it is again the lowest free id, whichever book the new group belongs to.
    QCOMPARE(book.AddGroup(ROOT_GROUP_PUBLIC, "c", BOOK_PUBLIC), 10);
    BOOK_GROUP_INFO group;
    QVERIFY(book.GetGroup(&group, 10));
    QCOMPARE(group.FatherGroupID, int(ROOT_GROUP_PUBLIC));
    QCOMPARE(group.BookType, int(BOOK_PUBLIC));
    QCOMPARE(group.GroupName, std::string("c"));
}

void TestAddressBookGroups::allHundredIdsUsedRefusesTheGroup()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    // Ids 10 to 109 are handed out in turn.
    for (int i = 0; i < 100; ++i)
        QCOMPARE(book.AddGroup(ROOT_GROUP_PERSONAL, "g" + std::to_string(i), BOOK_PERSONAL),
                 10 + i);
    // With all hundred in use, NewGroupID gives -1 and AddGroup gives 0 without adding a row.
    QCOMPARE(book.NewGroupID(), -1);
    QCOMPARE(book.AddGroup(ROOT_GROUP_PERSONAL, "one more", BOOK_PERSONAL), 0);
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_Group"), 100);
}

void TestAddressBookGroups::groupNamesWithQuotesAreExactAndHarmless_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("apostrophe") << QByteArray("Tom's");
    QTest::newRow("closes the literal") << QByteArray("x' OR '1'='1");
    QTest::newRow("statement after it") << QByteArray("y'; DROP TABLE tb_People; --");
    QTest::newRow("double quotes") << QByteArray("\"vip\"");
    // GBK bytes whose second bytes equal '\' and '|', with a quote between them.
    QTest::newRow("GBK with backslash and bar") << QByteArray::fromHex("815c27817c");
}

void TestAddressBookGroups::groupNamesWithQuotesAreExactAndHarmless()
{
    QFETCH(QByteArray, name);
    const std::string text = name.toStdString();
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    QCOMPARE(book.AddGroup(ROOT_GROUP_PERSONAL, "other", BOOK_PERSONAL), 10);
    // A contact in the other group shows that none of the names reaches tb_People.
    QVERIFY(book.AddPeople(Contact(2, 10)));

    const int id = book.AddGroup(ROOT_GROUP_PERSONAL, text, BOOK_PERSONAL);
    QCOMPARE(id, 11);
    // The name is found exactly as stored, and one extra byte makes it a different name.
    QVERIFY(book.GroupNameExists(ROOT_GROUP_PERSONAL, text));
    QVERIFY(!book.GroupNameExists(ROOT_GROUP_PERSONAL, text + "x"));
    QCOMPARE(book.FindGroup(ROOT_GROUP_PERSONAL, text), id);
    // Adding the same name under the same father again returns 0.
    QCOMPARE(book.AddGroup(ROOT_GROUP_PERSONAL, text, BOOK_PERSONAL), 0);
    BOOK_GROUP_INFO group;
    QVERIFY(book.GetGroup(&group, id));
    QCOMPARE(QByteArray::fromStdString(group.GroupName), name);

    // Renaming group 10 to a free name works, but the name group 11 holds under the same father is
    // refused.
    QVERIFY(book.RenameGroup(10, text + "2"));
    QVERIFY(!book.RenameGroup(10, text));
    QCOMPARE(book.FindGroup(ROOT_GROUP_PERSONAL, text + "2"), 10);
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_Group"), 2);
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_People"), 1);
}

void TestAddressBookGroups::deleteRemovesTheSubtreeWithItsContacts()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    // Both subtrees hold a group named sub, so a delete that went by name would also hit the
    // sibling's subtree.
    const int top = book.AddGroup(ROOT_GROUP_PERSONAL, "top", BOOK_PERSONAL);
    const int sub = book.AddGroup(top, "sub", BOOK_PERSONAL);
    const int sibling = book.AddGroup(ROOT_GROUP_PERSONAL, "sibling", BOOK_PERSONAL);
    const int siblingSub = book.AddGroup(sibling, "sub", BOOK_PERSONAL);
    QVERIFY(book.AddPeople(Contact(2, top)));
    QVERIFY(book.AddPeople(Contact(3, sub)));
    QVERIFY(book.AddPeople(Contact(4, sibling)));
    QVERIFY(book.AddPeople(Contact(5, siblingSub)));

    // Deleting top removes sub and contacts 2 and 3 with it, while the sibling tree and contacts 4
    // and 5 stay.
    QVERIFY(book.DeleteGroup(top));
    BOOK_GROUP_INFO group;
    QVERIFY(!book.GetGroup(&group, top));
    QVERIFY(!book.GetGroup(&group, sub));
    QVERIFY(book.GetGroup(&group, sibling));
    QVERIFY(book.GetGroup(&group, siblingSub));
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_People"), 2);
    QCOMPARE(book.QueryInt("SELECT min(PeopleID) FROM tb_People"), 4);
}

void TestAddressBookGroups::renameRules()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    const int a = book.AddGroup(ROOT_GROUP_PERSONAL, "a", BOOK_PERSONAL);
    const int b = book.AddGroup(ROOT_GROUP_PERSONAL, "b", BOOK_PERSONAL);
    book.AddGroup(a, "c", BOOK_PERSONAL);
    QVERIFY(!book.RenameGroup(a, "a"));                 // its own name
    QVERIFY(!book.RenameGroup(a, "b"));                 // a sibling's
    QVERIFY(book.RenameGroup(b, "c"));                  // used under another father only
    QVERIFY(!book.RenameGroup(99, "z"));                // no such group
    QVERIFY(book.RenameGroup(a, std::string(60, 'y'))); // no length limit on renaming
    // FindGroup now finds b at the root under its new name c, apart from a's child of the same
    // name.
    QCOMPARE(book.FindGroup(ROOT_GROUP_PERSONAL, "c"), b);
}

void TestAddressBookGroups::childrenAndDepth()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    const int a = book.AddGroup(ROOT_GROUP_PERSONAL, "a", BOOK_PERSONAL);
    const int b = book.AddGroup(a, "b", BOOK_PERSONAL);
    const int c = book.AddGroup(a, "c", BOOK_PERSONAL);
    // Depth counts the levels below the book root, so a group directly under it is 1; an id with
    // no group gives -1.
    QCOMPARE(book.GetGroupDepth(a), 1);
    QCOMPARE(book.GetGroupDepth(b), 2);
    QCOMPARE(book.GetGroupDepth(77), -1);

    std::list<BOOK_GROUP_INFO> children;
    // The list holds b first and c last.
    QVERIFY(book.GetChildGroups(&children, a));
    QCOMPARE(int(children.size()), 2);
    QCOMPARE(children.front().GroupID, b);
    QCOMPARE(children.back().GroupID, c);
    // A negative id and a group without children both return false and leave the list as it was,
    // still two entries.
    QVERIFY(!book.GetChildGroups(&children, -1));
    QVERIFY(!book.GetChildGroups(&children, c));
    QCOMPARE(int(children.size()), 2);
    // An empty name gives 0 and a name that is not found gives -1.
    QCOMPARE(book.FindGroup(a, ""), 0);
    QCOMPARE(book.FindGroup(a, "zz"), -1);
}

void TestAddressBookGroups::resolvePaths_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("resolved");
    QTest::addColumn<int>("groupID");
    QTest::addColumn<int>("fatherID");
    QTest::addColumn<int>("bookType");
    QTest::addColumn<QByteArray>("name");
    const QByteArray oldContacts = QByteArray::fromHex(kOldContactsGbk);
    // The missing group is created under personal root 1 with id 10, and its name is the last
    // piece of the path.
    QTest::newRow("new personal group")
        << "Root.Private." + oldContacts << true << 10 << 1 << 1 << oldContacts;
    // A root alone resolves to the root group itself, with father -1 and an empty name.
    QTest::newRow("personal root")
        << QByteArray("Root.Private") << true << 1 << -1 << 1 << QByteArray();
    QTest::newRow("public root") << QByteArray("Root.Public") << true << 2 << -1 << 2
                                 << QByteArray();
    // Root without a book names no group.
    QTest::newRow("book alone is no path")
        << QByteArray("Root") << false << 0 << 0 << 0 << QByteArray();
    // Only Private with a capital P names the personal book; another second piece, here private,
    // is taken as the public book, so X goes under root 2.
    QTest::newRow("small p is the public book")
        << QByteArray("Root.private.X") << true << 10 << 2 << 2 << QByteArray("X");
    // Both levels are created: A gets 10 and B gets 11 under it.
    QTest::newRow("two new levels")
        << QByteArray("Root.Private.A.B") << true << 11 << 10 << 1 << QByteArray("B");
    // Empty pieces between the dots are skipped, giving the same result as Root.Private.A.
    QTest::newRow("empty pieces ignored")
        << QByteArray("Root..Private..A.") << true << 10 << 1 << 1 << QByteArray("A");
}

void TestAddressBookGroups::resolvePaths()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, resolved);
    QFETCH(int, groupID);
    QFETCH(int, fatherID);
    QFETCH(int, bookType);
    QFETCH(QByteArray, name);
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    BOOK_GROUP_INFO group;
    QCOMPARE(book.ResolveGroupPath(&group, path.toStdString()), resolved);
    // When the path does not resolve, the record is not checked.
    if (!resolved)
        return;
    QCOMPARE(group.GroupID, groupID);
    QCOMPARE(group.FatherGroupID, fatherID);
    QCOMPARE(group.BookType, bookType);
    QCOMPARE(QByteArray::fromStdString(group.GroupName), name);
}

void TestAddressBookGroups::resolvingTwiceCreatesNothingNew()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    const std::string path = "Root.Private." + Hex(kOldContactsGbk);
    BOOK_GROUP_INFO first;
    BOOK_GROUP_INFO second;
    QVERIFY(book.ResolveGroupPath(&first, path));
    // The second call finds the group the first one created instead of adding another, so tb_Group
    // keeps a single row.
    QVERIFY(book.ResolveGroupPath(&second, path));
    QCOMPARE(second.GroupID, first.GroupID);
    QCOMPARE(second.FatherGroupID, int(ROOT_GROUP_PERSONAL));
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_Group"), 1);
}

void TestAddressBookGroups::pathsOfGroupsResolveBackToThem()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    const int a = book.AddGroup(ROOT_GROUP_PERSONAL, "A", BOOK_PERSONAL);
    // A name whose GBK bytes include 0x5C and 0x7C survives the trip into a path and back.
    const int b = book.AddGroup(a, Hex("815c817c"), BOOK_PERSONAL);
    const int c = book.AddGroup(ROOT_GROUP_PUBLIC, "C", BOOK_PUBLIC);
    QCOMPARE(QByteArray::fromStdString(book.GetGroupPath(b)),
             "Root.Private.A." + QByteArray::fromHex("815c817c"));
    QCOMPARE(book.GetGroupPath(c), std::string("Root.Public.C"));
    // An unknown id gives an empty path.
    QCOMPARE(book.GetGroupPath(99), std::string());
    BOOK_GROUP_INFO group;
    QVERIFY(book.ResolveGroupPath(&group, book.GetGroupPath(b)));
    QCOMPARE(group.GroupID, b);
    QCOMPARE(group.FatherGroupID, a);
    // Resolving an existing path added no group.
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_Group"), 3);
}

void TestAddressBookGroups::loopingFatherChainsEnd()
{
    TempUserFolder folder;
    {
        // Opening and closing the store once creates the tables that the raw inserts below need.
        CObjAddressBookDB book(BookPath(folder));
    }
    {
        // A damaged file: 10 and 11 name each other as fathers, 12 itself.
        RawDb raw(BookPath(folder));
        QVERIFY(raw.Exec("INSERT INTO tb_Group VALUES (10, 11, 1, 'x', -1), (11, 10, 1, 'y', -1),"
                         " (12, 12, 1, 'z', -1), (13, 1, 1, 'ok', -1)"));
        // ... and refuses to let go of the first two.
        QVERIFY(raw.Exec("CREATE TRIGGER kept BEFORE DELETE ON tb_Group WHEN OLD.GroupID < 12 "
                         "BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    }
    CObjAddressBookDB book(BookPath(folder));
    // Depth and path stop on a loop and give -1 and an empty path, for two groups naming each
    // other and for one naming itself; 13 under the root is still 1.
    QCOMPARE(book.GetGroupDepth(10), -1);
    QCOMPARE(book.GetGroupDepth(12), -1);
    QCOMPARE(book.GetGroupPath(11), std::string());
    QCOMPARE(book.GetGroupDepth(13), 1);
    // Deleting 10 fails because the trigger aborts it, while 12, its own father, is deleted.
    QVERIFY(!book.DeleteGroup(10));
    QVERIFY(book.DeleteGroup(12));
    // 10, 11 and 13 remain, and nothing else.
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_Group WHERE GroupID IN (10, 11, 13)"), 3);
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_Group"), 3);
}

void TestAddressBookGroups::contactFromTheServerLandsInItsGroup()
{
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    // The attribute values use XML entities, which arrive decoded: &amp; as & and &quot; as a
    // double quote.
    const std::string xml = "<Contact GpPath=\"Root.Private.Work.Team\" Name=\"" + Hex("d5c5c8fd") +
                            "\" GroupName=\"Team\" FaxNum=\"0101&amp;'2\" CellPhone=\"139\" "
                            "EMail=\"a@b\" CorpName=\"C&quot;o\" CorpAdrs=\"road\" PostCode=\"1\" "
                            "CorpPhone=\"2\" Remarks=\"r\" Department=\"d\" Homepage=\"h\" "
                            "Principalship=\"p\"/>";
    // The contact gets id 2, the first id of an empty book, and the missing groups Work and Team
    // are created from GpPath.
    QVERIFY(book.ImportContactXml(xml));
    const int team = book.FindGroup(book.FindGroup(ROOT_GROUP_PERSONAL, "Work"), "Team");
    QVERIFY(team > 0);
    BOOK_PEOPLE_INFO people;
    QVERIFY(book.GetPeople(2, &people));
    QCOMPARE(people.GroupID, team);
    QCOMPARE(people.BookType, int(BOOK_PERSONAL));
    // Imported contacts carry PEOPLE_FROM_SERVER rather than PEOPLE_LOCAL.
    QCOMPARE(people.Flags, int(PEOPLE_FROM_SERVER));
    QCOMPARE(people.Name, Hex("d5c5c8fd"));
    QCOMPARE(people.FaxNum, std::string("0101&'2"));
    QCOMPARE(people.CorpName, std::string("C\"o"));
    QCOMPARE(people.Principalship, std::string("p"));

    // The same number again is that contact already.
    QVERIFY(!book.ImportContactXml(xml));
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_People"), 1);
}

void TestAddressBookGroups::contactXmlThatCannotBeStored_data()
{
    QTest::addColumn<QByteArray>("xml");
    // Cut-off markup, another element name and a path without a book each make the import return
    // false.
    QTest::newRow("not XML") << QByteArray("<Contact GpPath=");
    QTest::newRow("no Contact") << QByteArray("<Other GpPath=\"Root.Private.A\" FaxNum=\"1\"/>");
    QTest::newRow("path without book") << QByteArray("<Contact GpPath=\"Root\" FaxNum=\"1\"/>");
}

void TestAddressBookGroups::contactXmlThatCannotBeStored()
{
    QFETCH(QByteArray, xml);
    TempUserFolder folder;
    CObjAddressBookDB book(BookPath(folder));
    QVERIFY(!book.ImportContactXml(xml.toStdString()));
    // A failed import leaves no contact and creates no group.
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_People"), 0);
    QCOMPARE(book.QueryInt("SELECT count(*) FROM tb_Group"), 0);
}

// Builds a main without a GUI application; the .moc include supplies the Q_OBJECT code for a class
// declared in a .cpp file.
QTEST_GUILESS_MAIN(TestAddressBookGroups)
#include "TestAddressBookGroups.moc"
