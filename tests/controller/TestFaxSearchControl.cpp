// The search of every box as the main window asks it, over a fax store and
// an address book of the test's own: a contact's name finds the faxes of
// the contact's number, written in whatever form.

#include "AddressBookControl.h"
#include "CObjAddressBookDB.h"
#include "CObjFaxInfoDB.h"
#include "FaxSearchControl.h"
#include "LocalContact.h"
#include "TempUserFolder.h"

#include <QtTest>

#include <memory>

class TestFaxSearchControl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void contactsFindTheirFaxes_data();
    void contactsFindTheirFaxes();
    void nothingBeforeALogin();
    void foundFaxesShowTheirNumbers();

private:
    std::unique_ptr<TempUserFolder> m_folder;
    std::unique_ptr<CObjFaxInfoDB> m_store;
    std::unique_ptr<CObjAddressBookDB> m_db;
    std::unique_ptr<AddressBookControl> m_book;
};

// Each test starts with a new folder holding one received fax from "0755-8812 3456" and an address
// book in which 张三 has the same number written without the dash and space, while 李四 has a number
// that sent nothing.
void TestFaxSearchControl::init()
{
    m_folder = std::make_unique<TempUserFolder>();
    QVERIFY(m_folder->IsValid());
    m_store = std::make_unique<CObjFaxInfoDB>(m_folder->Dir());
    m_db = std::make_unique<CObjAddressBookDB>(m_folder->Dir() + "Data/AddressBook.db");
    QVERIFY(m_store->IsOpen() && m_db->IsOpen());
    // The book reaches its database through this getter, so it uses whatever m_db holds when it is
    // called.
    m_book = std::make_unique<AddressBookControl>([this] { return m_db.get(); });
    FAX_INFO_RECV fax;
    fax.fax_seq_id = 1;
    fax.time_up = 1709251200;
    fax.caller = "0755-8812 3456";
    QVERIFY(m_store->InsertRecvPool(fax));
    const int group = m_db->AddGroup(BOOK_PERSONAL, "g", BOOK_PERSONAL);
    QVERIFY(AddLocalContact(*m_db, group, "张三", "075588123456") > 0);
    QVERIFY(AddLocalContact(*m_db, group, "李四", "02012345678") > 0);
}

// Resets run in reverse order of creation: the book goes before the database its getter returns,
// and the folder goes last, after both stores that live in it.
void TestFaxSearchControl::cleanup()
{
    m_book.reset();
    m_db.reset();
    m_store.reset();
    m_folder.reset();
}

void TestFaxSearchControl::contactsFindTheirFaxes_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<int>("found");
    // The counts are of the single received fax: only a contact whose number matches the caller's,
    // once the number's form is set aside, finds it.
    QTest::newRow("the sender's name") << QStringLiteral("张三") << 1;
    QTest::newRow("a contact who sent nothing") << QStringLiteral("李四") << 0;
    QTest::newRow("nobody in the book") << QStringLiteral("王五") << 0;
}

void TestFaxSearchControl::contactsFindTheirFaxes()
{
    QFETCH(QString, words);
    QFETCH(int, found);
    const FaxSearchControl search([this] { return m_store.get(); }, *m_book);
    FaxSearchQuery query;
    query.words = words.toStdString();
    QCOMPARE(int(search.Run(query).size()), found);
}

void TestFaxSearchControl::nothingBeforeALogin()
{
    // A getter that returns no store means no user's stores are open, and the search then finds
    // nothing, even for an empty query.
    const FaxSearchControl search([] { return nullptr; }, *m_book);
    QVERIFY(search.Run(FaxSearchQuery()).empty());
}

// The sender of a received fax, every recipient of a sent one.
void TestFaxSearchControl::foundFaxesShowTheirNumbers()
{
    FAX_INFO_LOCAL received;
    received.pool_type = POOL_RECV;
    received.caller = "075588123456";
    QCOMPARE(FaxSearchControl::NumbersText(received), QStringLiteral("075588123456"));
    FAX_INFO_LOCAL sent;
    sent.pool_type = POOL_SEND;
    sent.called_nums = {"02012345678", "075588123456"};
    // A sent fax lists its recipients in stored order, joined by "; ".
    QCOMPARE(FaxSearchControl::NumbersText(sent), QStringLiteral("02012345678; 075588123456"));
}

QTEST_GUILESS_MAIN(TestFaxSearchControl)
#include "TestFaxSearchControl.moc"
