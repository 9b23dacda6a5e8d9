/*
 * Tests CObjAddressBookXml against a real file in a fresh temporary user folder. init creates the
 * folder and opens a new book, which writes a file holding only the skeleton. Each test then calls
 * the book's methods and checks the results twice: through the same object, and by reopening the
 * file with a second instance or reading its raw bytes, so it can tell what was saved from what is
 * only in memory. The int argument chooses the book: 1 is the personal book, stored as the
 * AddressBook element, and 2 is the public book, stored as PublicBook. The helpers build contacts
 * from GBK byte strings and flatten a contact into a list of hex fields that can be compared.
 */
#include "CObjAddressBookXml.h"
#include "Constants.h"
#include "TempUserFolder.h"

#include <QtTest>

namespace
{

// Must name the same file that Path() builds from DIR_DATA and FILE_ADDRESS_BOOK_XML, because
// tests write raw XML through this name and then call Open(Path()).
const QString kXmlFile = QStringLiteral("Data/AddressBook.xml");
// GBK: 张三 and 乗亅 (second bytes '\' and '|').
const std::string kNameGbk = QByteArray::fromHex("d5c5c8fd").toStdString();
// Used as a group name and as a remark, so a byte-exact round trip catches any code that treats
// these trail bytes as the ASCII characters they equal.
const std::string kTrickyGbk = QByteArray::fromHex("815c817c").toStdString();

// Sets only the group, the name and the fax; every other field keeps XML_CONTACT_INFO's default.
// The group and the name are the lookup keys that GetContact, ContactExists and DeleteContact work
// from.
XML_CONTACT_INFO Contact(const std::string& group, const std::string& name,
                         const std::string& fax = "1")
{
    XML_CONTACT_INFO contact;
    contact.SetGroupName(group);
    contact.SetName(name);
    contact.SetFaxNum(fax);
    return contact;
}

// Every field a value of its own, markup characters in one of them.
XML_CONTACT_INFO FullContact()
{
    XML_CONTACT_INFO c = Contact(kTrickyGbk, kNameGbk, "010-8888");
    c.SetCellPhone("139");
    c.SetEMail("a@b.cn");
    c.SetCorpName("<Corp & \"Sons\">");
    c.SetCorpAdrs("road");
    c.SetPostCode("100000");
    c.SetCorpPhone("020");
    c.SetRemarks(kTrickyGbk);
    c.SetDepartment("dept");
    c.SetHomepage("http://x");
    c.SetPrincipalship("boss");
    // Attrib and Flags get different nonzero values, so a swap between them would show in Fields.
    c.SetAttrib(1);
    c.SetFlags(2);
    return c;
}

// Hex-encodes every string so that comparisons are byte-exact and a failure prints readable bytes
// instead of GBK misread as Latin-1. The order is fixed, so two lists compare field by field, and
// Attrib and Flags come last as decimal numbers.
QStringList Fields(const XML_CONTACT_INFO& c)
{
    QStringList fields;
    for (const std::string& text :
         {c.GetName(), c.GetFaxNum(), c.GetCellPhone(), c.GetEMail(), c.GetCorpName(),
          c.GetCorpAdrs(), c.GetPostCode(), c.GetCorpPhone(), c.GetRemarks(), c.GetGroupName(),
          c.GetDepartment(), c.GetHomepage(), c.GetPrincipalship()})
        fields << QString::fromLatin1(QByteArray::fromStdString(text).toHex());
    fields << QString::number(c.GetAttrib()) << QString::number(c.GetFlags());
    return fields;
}

} // namespace

class TestAddressBookXml : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void setContactWritesEveryAttributeInOrderAndReadsBack();
    void setContactRewritesTheContactOfTheSameName();
    void modifyNeedsTheContactAndTheSkeleton();
    void appendGoesToTheFirstGroup();
    void deleteContactsFollowsTheirBook();
    void deleteOneContactDoesNotSave();
    void groups();
    void clearBookKeepsItsPlace_data();
    void clearBookKeepsItsPlace();

private:
    std::string Path() const { return m_folder->Dir() + DIR_DATA + FILE_ADDRESS_BOOK_XML; }
    // m_folder is declared before m_book, so it is destroyed after it and the folder outlives the
    // book that uses its file.
    std::unique_ptr<TempUserFolder> m_folder;
    std::unique_ptr<CObjAddressBookXml> m_book;
};

void TestAddressBookXml::init()
{
    m_folder = std::make_unique<TempUserFolder>();
    m_book = std::make_unique<CObjAddressBookXml>();
    // init runs before every test function, so each test starts from an empty book in its own
    // folder. Open returns true for an existing file, as the reopen checks below rely on.
    QVERIFY(!m_book->Open(Path())); // a new file with the skeleton
}

void TestAddressBookXml::setContactWritesEveryAttributeInOrderAndReadsBack()
{
    const XML_CONTACT_INFO written = FullContact();
    QVERIFY(m_book->SetContact(written, 1));

    const QByteArray file = m_folder->ReadFile(kXmlFile);
    // The lazy capture takes the attribute text of the first self-closing Contact element. The
    // expected list that follows is the writer's own attribute order, which is not alphabetical
    // (Remarks comes before PostCode), so reordering the writer breaks this test.
    const QRegularExpression names(QStringLiteral("<Contact (.*?) />"));
    const QString contact = names.match(QString::fromUtf8(file)).captured(1);
    QStringList order;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("(\\w+)=")).globalMatch(contact);
    while (it.hasNext())
        order << it.next().captured(1);
    QCOMPARE(order, (QStringList{"CellPhone", "CorpAdrs", "CorpName", "CorpPhone", "EMail",
                                 "FaxNum", "GroupName", "Name", "Remarks", "PostCode", "Department",
                                 "Homepage", "Principalship", "Attrib", "Flags"}));

    CObjAddressBookXml reopened;
    QVERIFY(reopened.Open(Path()));
    // Only the group and the name are primed, as lookup keys; GetContact must fill in every other
    // field from the file.
    XML_CONTACT_INFO read = Contact(kTrickyGbk, kNameGbk);
    QVERIFY(reopened.GetContact(&read, 1));
    QCOMPARE(Fields(read), Fields(written));
    QVERIFY(reopened.ContactExists(kTrickyGbk, kNameGbk, 1));
    // The same group and name do not exist in book 2, so ContactExists keys on the book as well.
    QVERIFY(!reopened.ContactExists(kTrickyGbk, kNameGbk, 2));
}

void TestAddressBookXml::setContactRewritesTheContactOfTheSameName()
{
    QVERIFY(m_book->SetContact(Contact("G", "a", "1"), 1));
    // A contact with the same group and name replaces the first one instead of adding a second,
    // which is why the count below is 2 (a and b) and a's fax reads "2".
    QVERIFY(m_book->SetContact(Contact("G", "a", "2"), 1));
    QVERIFY(m_book->SetContact(Contact("G", "b", "3"), 1));
    // SetContact refuses an empty group or an empty name.
    QVERIFY(!m_book->SetContact(Contact("", "c"), 1));
    QVERIFY(!m_book->SetContact(Contact("G", ""), 1));
    QCOMPARE(m_book->GetGroupContactCount("G", 1), 2);
    XML_CONTACT_INFO a = Contact("G", "a");
    QVERIFY(m_book->GetContact(&a, 1));
    QCOMPARE(a.GetFaxNum(), std::string("2"));
}

void TestAddressBookXml::modifyNeedsTheContactAndTheSkeleton()
{
    QVERIFY(m_book->SetContact(Contact("G", "a", "1"), 1));
    // ModifyContact finds the contact by its old group and name, and fails when the contact is
    // missing or the group is empty.
    QVERIFY(!m_book->ModifyContact("G", "missing", Contact("G", "x"), 1));
    QVERIFY(!m_book->ModifyContact("", "a", Contact("G", "x"), 1));
    // A new group name in the record does not move the contact.
    QVERIFY(m_book->ModifyContact("G", "a", Contact("H", "renamed", "9"), 1));
    QVERIFY(m_book->ContactExists("G", "renamed", 1));
    QVERIFY(!m_book->GroupExists("H", 1));

    // This hand-written file has no PublicBook. Because the file exists, Open returns true and
    // adds the missing parts, and clearing the public book that Open just added leaves the
    // skeleton complete.
    QVERIFY(m_folder->WriteFile(kXmlFile, "<Root><AddressBook><Group GpName=\"G\">"
                                          "<Contact Name=\"a\"/></Group></AddressBook></Root>"));
    CObjAddressBookXml partial;
    QVERIFY(partial.Open(Path())); // completes the skeleton
    QVERIFY(partial.HasSkeleton());
    QVERIFY(partial.ClearBook(2));
    QVERIFY(partial.HasSkeleton());
}

void TestAddressBookXml::appendGoesToTheFirstGroup()
{
    QVERIFY(m_book->AddGroup("second", 1));
    // An empty group label is refused.
    QVERIFY(!m_book->AppendContacts({Contact("x", "a")}, "", 1));
    // The contact with an empty name is dropped, so 3 given gives 2 stored. Both land in book 1's
    // first group, the one the skeleton made, and are read back with the group name "label"; the
    // group "second", added later, stays empty.
    QVERIFY(m_book->AppendContacts({Contact("x", "a"), Contact("x", ""), Contact("y", "b")},
                                   "label", 1));
    std::vector<XML_CONTACT_INFO> contacts;
    // LoadBookContacts and GetContactNames are passed a string that matches nothing, and they
    // still return both appended contacts.
    QVERIFY(m_book->LoadBookContacts(&contacts, "anything", 1));
    QCOMPARE(int(contacts.size()), 2);
    QCOMPARE(contacts[0].GetGroupName(), std::string("label"));
    std::vector<std::string> names;
    QVERIFY(m_book->GetContactNames(&names, "anything", 1));
    QCOMPARE(names, (std::vector<std::string>{"a", "b"}));
    QCOMPARE(m_book->GetGroupContactCount("second", 1), 0);

    // A public book without groups gets its first group made.
    QVERIFY(m_book->AppendContacts({Contact("x", "p")}, "pub", 2));
    QCOMPARE(m_book->GetBookContactCount(2), 1);
    // The total counts both books: 2 personal plus 1 public gives 3.
    QCOMPARE(m_book->GetContactCount(), 3);
}

void TestAddressBookXml::deleteContactsFollowsTheirBook()
{
    // Two contacts "a" in the personal group G, one in the public one.
    QVERIFY(m_folder->WriteFile(kXmlFile, "<Root><AddressBook><Group GpName=\"G\">"
                                          "<Contact Name=\"a\"/><Contact Name=\"b\"/>"
                                          "<Contact Name=\"a\"/></Group></AddressBook>"
                                          "<PublicBook><Group GpName=\"G\"><Contact Name=\"a\"/>"
                                          "</Group></PublicBook></Root>"));
    QVERIFY(m_book->Open(Path()));
    // Duplicates are kept on load: 3 contacts in the personal book plus 1 in the public book gives
    // 4.
    QCOMPARE(m_book->GetContactCount(), 4);

    XML_CONTACT_INFO personal = Contact("G", "a");
    // Attrib 1 places this contact in the personal book. Both personal "a" entries go, while the
    // public "a" stays. noBook keeps its default Attrib and is not deleted, so the personal book
    // is left with b: 1 and 1, and 2 on disk.
    personal.SetAttrib(1);
    XML_CONTACT_INFO noBook = Contact("G", "b");
    QVERIFY(m_book->DeleteContacts({personal, noBook}));
    QCOMPARE(m_book->GetBookContactCount(1), 1);
    QCOMPARE(m_book->GetBookContactCount(2), 1);

    CObjAddressBookXml reopened;
    QVERIFY(reopened.Open(Path()));
    // DeleteContacts saves the file itself: the fresh instance sees 4 − 2 = 2.
    QCOMPARE(reopened.GetContactCount(), 2);
}

void TestAddressBookXml::deleteOneContactDoesNotSave()
{
    QVERIFY(m_book->SetContact(Contact("G", "a"), 1));
    // Fails because there is no group "missing"; a wrong group is not ignored.
    QVERIFY(!m_book->DeleteContact(Contact("missing", "a"), 1));
    QVERIFY(m_book->DeleteContact(Contact("G", "a"), 1));
    QCOMPARE(m_book->GetGroupContactCount("G", 1), 0);
    CObjAddressBookXml reopened;
    QVERIFY(reopened.Open(Path()));
    // DeleteContact changes only memory, so the file still holds the contact until Save. The
    // second Open on the same object then reloads from disk.
    QCOMPARE(reopened.GetGroupContactCount("G", 1), 1);
    QVERIFY(m_book->Save());
    QVERIFY(reopened.Open(Path()));
    QCOMPARE(reopened.GetGroupContactCount("G", 1), 0);
}

void TestAddressBookXml::groups()
{
    // The skeleton's default group of book 1. It cannot be added to book 1 again, but book 2
    // accepts it, so the skeleton gives book 2 no such group.
    const std::string defaultGroup = QByteArray::fromHex("c4acc8cfb7d6d7e9").toStdString();
    QVERIFY(m_book->GroupExists(defaultGroup, 1));
    QVERIFY(!m_book->AddGroup(defaultGroup, 1));
    QVERIFY(m_book->AddGroup(defaultGroup, 2));
    QVERIFY(m_book->SetContact(Contact("old", "a"), 1));
    QVERIFY(!m_book->RenameGroup("missing", "x", 1));
    QVERIFY(!m_book->RenameGroup("old", "", 1));
    QVERIFY(m_book->RenameGroup("old", kTrickyGbk, 1));
    QVERIFY(m_book->ContactExists(kTrickyGbk, "a", 1));
    QVERIFY(!m_book->DeleteGroup("", 1));
    // Deleting a group that does not exist counts as success; only an empty name fails.
    QVERIFY(m_book->DeleteGroup("missing", 1));
    QVERIFY(m_book->DeleteGroup(kTrickyGbk, 1));
    // Deleting the renamed group removes its contact along with it.
    QCOMPARE(m_book->GetContactCount(), 0);

    CObjAddressBookXml reopened;
    // The group operations reach the file without an explicit Save, as this reopen shows.
    QVERIFY(reopened.Open(Path()));
    QVERIFY(!reopened.GroupExists(kTrickyGbk, 1));
    QVERIFY(reopened.GroupExists(defaultGroup, 2));
    std::string name;
    // NextGroupName walks book 1's groups in file order, and the first one is the default group.
    QVERIFY(reopened.BeginRead()->NextGroupName(&name, 1));
    QCOMPARE(name, defaultGroup);
}

void TestAddressBookXml::clearBookKeepsItsPlace_data()
{
    QTest::addColumn<int>("book");
    QTest::newRow("personal book, first") << 1;
    QTest::newRow("public book, last") << 2;
}

void TestAddressBookXml::clearBookKeepsItsPlace()
{
    QFETCH(int, book);
    QVERIFY(m_book->SetContact(Contact("G", "a"), 1));
    QVERIFY(m_book->SetContact(Contact("P", "p"), 2));
    QVERIFY(m_book->ClearBook(book));
    QVERIFY(m_book->Save());
    QByteArray compact = m_folder->ReadFile(kXmlFile);
    // Strips the layout whitespace from the saved file before the two tags are located.
    compact.replace("\t", "").replace("\r", "").replace("\n", "");
    const int personal = compact.indexOf("<AddressBook");
    const int publicBook = compact.indexOf("<PublicBook");
    // Clearing either book must keep AddressBook ahead of PublicBook in the file.
    QVERIFY(personal >= 0 && publicBook > personal);
    QCOMPARE(m_book->GetBookContactCount(book), 0);
    // 3 − book selects the other book (1 gives 2, 2 gives 1), which must keep its one contact.
    QCOMPARE(m_book->GetBookContactCount(3 - book), 1);
}

QTEST_GUILESS_MAIN(TestAddressBookXml)
#include "TestAddressBookXml.moc"
