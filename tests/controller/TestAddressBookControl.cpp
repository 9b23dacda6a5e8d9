// The address book as the windows ask it, on a book of the test's own:
// nothing before a login, copies made the user's own, a damaged group tree
// read to an end, the names that stand for fax numbers.

#include "AddressBookControl.h"
#include "CObjAddressBookDB.h"
#include "ContactImportJob.h"
#include "LocalContact.h"
#include "TempUserFolder.h"

#include <QtTest>

#include <memory>

namespace
{
int Depth(const std::vector<BookGroupNode>& groups)
{
    int deepest = 0;
    for (const BookGroupNode& group : groups)
        deepest = std::max(deepest, 1 + Depth(group.children));
    return deepest;
}
} // namespace

class TestAddressBookControl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nothingBeforeALogin();
    void copiesFromThePublicBookBecomeTheUsersOwn();
    void groupTreeOfLoopedFathersEnds();
    void namesStandForTheirFaxNumbers_data();
    void namesStandForTheirFaxNumbers();

private:
    std::unique_ptr<TempUserFolder> m_folder;
    std::unique_ptr<CObjAddressBookDB> m_db;
    std::unique_ptr<AddressBookControl> m_book;
};

void TestAddressBookControl::init()
{
    m_folder = std::make_unique<TempUserFolder>();
    QVERIFY(m_folder->IsValid());
    m_db = std::make_unique<CObjAddressBookDB>(m_folder->Dir() + "Data/AddressBook.db");
    QVERIFY(m_db->IsOpen());
    m_book = std::make_unique<AddressBookControl>([this] { return m_db.get(); });
}

void TestAddressBookControl::cleanup()
{
    m_book.reset();
    m_db.reset();
    m_folder.reset();
}

// Before a login the hub has no book: the windows find nothing in it and
// nothing they ask is written.
void TestAddressBookControl::nothingBeforeALogin()
{
    const AddressBookControl closed([] { return nullptr; });
    QVERIFY(!closed.IsOpen());
    QVERIFY(closed.GroupsBelow(BOOK_PERSONAL).empty());
    QCOMPARE(closed.BookOf(BOOK_PERSONAL), 255);
    QVERIFY(!closed.MayHoldSubgroups(BOOK_PERSONAL));
    QCOMPARE(closed.CountGroupPeople(BOOK_PERSONAL), 0);
    QVERIFY(closed.PeopleContaining(QStringLiteral("张"), BookPeoplePage()).empty());
    QVERIFY(!closed.People(1).has_value());
    QVERIFY(closed.FaxNumbersNamed("张三").empty());
    QVERIFY(closed.StartImport(m_folder->FilePath(QStringLiteral("a.csv")), 10) == nullptr);
    QVERIFY(!closed.ExportContacts(m_folder->FilePath(QStringLiteral("a.csv")), 0).written);
    AddressBookControl writer([] { return nullptr; });
    QCOMPARE(writer.AddGroup(BOOK_PERSONAL, QStringLiteral("客户")), 0);
    QVERIFY(!writer.AddPeople(BOOK_PEOPLE_INFO(), 10));
    QCOMPARE(writer.MoveGroup(10, BOOK_PERSONAL), AddressBookControl::GroupMove::Failed);
}

// A contact of the public book (the server's) copied into a personal group
// is a contact of the user's own making there; the public one stays.
void TestAddressBookControl::copiesFromThePublicBookBecomeTheUsersOwn()
{
    const int publicGroup = m_db->AddGroup(BOOK_PUBLIC, "pub", BOOK_PUBLIC);
    const int ownGroup = m_db->AddGroup(BOOK_PERSONAL, "own", BOOK_PERSONAL);
    const int shared = AddLocalContact(*m_db, publicGroup, "公共", "075587654321", "", BOOK_PUBLIC);
    QVERIFY(publicGroup > 0 && ownGroup > 0 && shared > 0);

    m_book->CopyPeople({shared}, ownGroup);

    const std::vector<BOOK_PEOPLE_INFO> copies = m_book->GroupPeople(ownGroup, BookPeoplePage());
    QCOMPARE(int(copies.size()), 1);
    QVERIFY(copies.front().PeopleID != shared);
    QCOMPARE(copies.front().BookType, int(BOOK_PERSONAL));
    QCOMPARE(copies.front().Flags, int(PEOPLE_LOCAL));
    QCOMPARE(copies.front().FaxNum, std::string("075587654321"));
    QCOMPARE(m_book->People(shared)->GroupID, publicGroup);
}

// A damaged file whose groups are each other's fathers gives a tree that
// ends: the windows never recurse for ever over it.
void TestAddressBookControl::groupTreeOfLoopedFathersEnds()
{
    const int a = m_db->AddGroup(BOOK_PERSONAL, "a", BOOK_PERSONAL);
    const int b = m_db->AddGroup(a, "b", BOOK_PERSONAL);
    QVERIFY(m_db->MoveGroup(a, b));
    const std::vector<BookGroupNode> tree = m_book->GroupsBelow(a);
    QCOMPARE(tree.front().id, b);
    QCOMPARE(tree.front().children.front().id, a);
    QCOMPARE(Depth(tree), 8);
}

void TestAddressBookControl::namesStandForTheirFaxNumbers_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("whole name") << QStringLiteral("张三") << QStringList{"075588123456"};
    QTest::newRow("part of two names")
        << QStringLiteral("张") << QStringList{"075588123456", "02012345678"};
    QTest::newRow("a company is no name") << QStringLiteral("远航") << QStringList();
    QTest::newRow("nobody") << QStringLiteral("王五") << QStringList();
}

void TestAddressBookControl::namesStandForTheirFaxNumbers()
{
    QFETCH(QString, word);
    QFETCH(QStringList, numbers);
    const int group = m_db->AddGroup(BOOK_PERSONAL, "g", BOOK_PERSONAL);
    QVERIFY(AddLocalContact(*m_db, group, "张三", "075588123456", "远航贸易") > 0);
    QVERIFY(AddLocalContact(*m_db, group, "张四", "02012345678") > 0);
    QStringList found;
    for (const std::string& number : m_book->FaxNumbersNamed(word.toStdString()))
        found << QString::fromStdString(number);
    found.sort();
    numbers.sort();
    QCOMPARE(found, numbers);
}

QTEST_GUILESS_MAIN(TestAddressBookControl)
#include "TestAddressBookControl.moc"
