/*
 * Checks the import of an older XML address book into the address book database, and the XML
 * reader that import relies on. Each test gets a throwaway TempUserFolder and writes
 * Data/AddressBook.xml with small helpers: BookXml wraps personal and public groups, and Group and
 * ContactXml build the elements. The test then either opens the file with CObjAddressBookXml and
 * walks it through a cursor, or runs CObjOldContactsImport::ImportOldContacts against a
 * CObjAddressBookDB in the same folder. Import tests check the returned OLD_CONTACTS_RESULT, the
 * rows left in tb_Group and tb_People, and whether the XML file was removed, left byte for byte,
 * or kept under a .bak name.
 */
#include "CObjAddressBookDB.h"
#include "CObjAddressBookXml.h"
#include "CObjOldContactsImport.h"
#include "Constants.h"
#include "TempUserFolder.h"

#include <QtTest>

namespace
{

// Returns the raw bytes as a std::string, so GBK expectations compare directly with the database
// structs' string fields.
std::string Hex(const char* hex)
{
    return QByteArray::fromHex(hex).toStdString();
}

// Written before UTF-8 import files, and expected at the very start of a skeleton that Open writes
// itself.
const QByteArray kBom = QByteArray::fromHex("efbbbf");
// GBK: 旧版联系人, 默认分组, 张三, and 乗亅 (second bytes '\' and '|').
const char* const kOldContactsGbk = "bec9b0e6c1aacfb5c8cb";
// UTF-8 bytes of the group name that Open puts into a freshly written skeleton.
const char* const kDefaultGroupUtf8 = "e9bb98e8aea4e58886e7bb84";
// The same contact name in both encodings: the UTF-8 form goes into the file, and the GBK form is
// what the database must hold after import from either encoding.
const char* const kNameGbk = "d5c5c8fd";
const char* const kNameUtf8 = "e5bca0e4b889";
// A group name in both encodings; the GBK variant of the import file swaps the UTF-8 bytes for
// these, and the stored person's GroupName must come back as the GBK bytes.
const char* const kTrickyGbk = "815c817c";
const char* const kTrickyUtf8 = "e4b997e4ba85";

// Relative path used with TempUserFolder's file helpers; it must name the same file that XmlPath
// builds from DIR_DATA and FILE_ADDRESS_BOOK_XML, because tests write through one and open through
// the other.
const QString kXmlFile = QStringLiteral("Data/AddressBook.xml");

// name, fax and extra are pasted in verbatim with no escaping, and extra must begin with a space,
// as in " Flags=\"1\"".
QByteArray ContactXml(const QByteArray& name, const QByteArray& fax, const QByteArray& extra = {})
{
    return "<Contact Name=\"" + name + "\" FaxNum=\"" + fax + "\"" + extra + "/>";
}

// An older address book: the personal book's groups, then the public book's.
QByteArray BookXml(const QByteArray& personalGroups, const QByteArray& publicGroups = {})
{
    // The GBK test row rewrites the exact text encoding="UTF-8", so the declaration must keep this
    // spelling.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Root><AddressBook>" + personalGroups +
           "</AddressBook><PublicBook>" + publicGroups + "</PublicBook></Root>";
}

// An empty contacts argument gives a group with no Contact children.
QByteArray Group(const QByteArray& name, const QByteArray& contacts)
{
    return "<Group GpName=\"" + name + "\">" + contacts + "</Group>";
}

// The database file the importer fills, in the same data directory as the XML file.
std::string BookDbPath(const TempUserFolder& folder)
{
    return folder.Dir() + DIR_DATA + FILE_ADDRESS_BOOK_DB;
}

std::string XmlPath(const TempUserFolder& folder)
{
    return folder.Dir() + DIR_DATA + FILE_ADDRESS_BOOK_XML;
}

// Drains the cursor into "group/contact" strings for every contact ReadNext yields under kind,
// taking the group part from the contact record the cursor filled in.
QStringList ReadNames(CObjAddressBookXmlCursor* cursor, int kind)
{
    QStringList names;
    XML_CONTACT_INFO contact;
    while (cursor->ReadNext(&contact, kind))
        names << QString::fromStdString(contact.GetGroupName() + "/" + contact.GetName());
    return names;
}

} // namespace

// Each _data slot supplies rows through QTest::addColumn and newRow, and QtTest runs the slot of
// the same name once per row, reading the columns with QFETCH.
class TestOldContactsImport : public QObject
{
    Q_OBJECT
private slots:
    void openingWithoutFileWritesTheSkeleton();
    void openingCompletesAMissingPublicBookOnly();
    void fileThatDoesNotLoadIsLeftAsItWas_data();
    void fileThatDoesNotLoadIsLeftAsItWas();
    void cursorWalksTheBooksGroupByGroup_data();
    void cursorWalksTheBooksGroupByGroup();
    void groupNamesOneAfterTheOther();
    void faxNumbersLoseTheirSeparators_data();
    void faxNumbersLoseTheirSeparators();
    void contactAttributesAreReadWhole();
    void importMovesThePersonalBookOnce_data();
    void importMovesThePersonalBookOnce();
    void importJoinsAnExistingOldContactsGroup();
    void brokenFileIsNotImportedAndStays();
    void contactsThatCannotBeStoredKeepTheFileAside();
    void contactsWithoutNumberAreNotTakenForEachOther();
    void keptAsideFileNeverReplacesAnEarlierOne();
};

// With no file present, Open still reports failure but writes a skeleton: byte-order mark, a
// personal book holding one empty default group, and an empty public book.
void TestOldContactsImport::openingWithoutFileWritesTheSkeleton()
{
    TempUserFolder folder;
    CObjAddressBookXml book;
    QVERIFY(!book.Open(XmlPath(folder)));
    const QByteArray written = folder.ReadFile(kXmlFile);
    QVERIFY(written.startsWith(kBom));
    QByteArray compact = written;
    // Tabs and line ends are stripped so the check does not depend on how the writer indents;
    // QVERIFY2 prints the compact text on failure.
    compact.replace("\t", "").replace("\r", "").replace("\n", "");
    QVERIFY2(compact.contains("<Root><AddressBook><Group GpName=\"" +
                              QByteArray::fromHex(kDefaultGroupUtf8) +
                              "\" /></AddressBook><PublicBook /></Root>"),
             compact.constData());
}

// A file that already has a personal book opens successfully and only gains an empty PublicBook;
// the existing empty AddressBook gets no default group, and endsWith tolerates any declaration
// before Root.
void TestOldContactsImport::openingCompletesAMissingPublicBookOnly()
{
    TempUserFolder folder;
    QVERIFY(folder.WriteFile(kXmlFile, "<Root><AddressBook/></Root>"));
    CObjAddressBookXml book;
    QVERIFY(book.Open(XmlPath(folder)));
    QByteArray compact = folder.ReadFile(kXmlFile);
    compact.replace("\t", "").replace("\r", "").replace("\n", "");
    QVERIFY2(compact.endsWith("<Root><AddressBook /><PublicBook /></Root>"), compact.constData());
}

void TestOldContactsImport::fileThatDoesNotLoadIsLeftAsItWas_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("cut short") << QByteArray("<Root><AddressBook><Group GpName=\"a\"><Contact Na");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("another kind of document") << QByteArray("<Config><Item/></Config>");
}

// Unlike the missing-file case, a file that exists but does not load must not be rewritten or
// replaced by a skeleton; the content is compared byte for byte afterwards.
void TestOldContactsImport::fileThatDoesNotLoadIsLeftAsItWas()
{
    QFETCH(QByteArray, content);
    TempUserFolder folder;
    QVERIFY(folder.WriteFile(kXmlFile, content));
    CObjAddressBookXml book;
    QVERIFY(!book.Open(XmlPath(folder)));
    QCOMPARE(folder.ReadFile(kXmlFile), content);
}

void TestOldContactsImport::cursorWalksTheBooksGroupByGroup_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("names");
    // Kind 1 yields personal contacts, 2 public ones, and 4 both in file order (personal first);
    // kind 3 matches nothing. The empty G2 contributes no entries.
    QTest::newRow("personal") << 1 << QStringList{"G1/a", "G1/b", "G3/c"};
    QTest::newRow("public") << 2 << QStringList{"P/p"};
    QTest::newRow("both") << 4 << QStringList{"G1/a", "G1/b", "G3/c", "P/p"};
    QTest::newRow("no such kind") << 3 << QStringList{};
}

void TestOldContactsImport::cursorWalksTheBooksGroupByGroup()
{
    QFETCH(int, kind);
    QFETCH(QStringList, names);
    TempUserFolder folder;
    // G2 has no contacts; the contacts carry a GroupName of their own that
    // the enclosing group's name overrides.
    QVERIFY(folder.WriteFile(
        kXmlFile,
        BookXml(Group("G1", ContactXml("a", "1", " GroupName=\"x\"") + ContactXml("b", "2")) +
                    Group("G2", "") + Group("G3", ContactXml("c", "3")),
                Group("P", ContactXml("p", "9")))));
    CObjAddressBookXml book;
    QVERIFY(book.Open(XmlPath(folder)));
    // Kinds are passed per ReadNext call, so one cursor from BeginRead serves every row.
    CObjAddressBookXmlCursor* cursor = book.BeginRead();
    QCOMPARE(ReadNames(cursor, kind), names);
    XML_CONTACT_INFO contact;
    QVERIFY(!cursor->ReadNext(&contact, kind)); // stays at the end
    // A fresh BeginRead restarts the walk from the first group, even after the earlier cursor
    // reached the end.
    QCOMPARE(ReadNames(book.BeginRead(), kind), names);
}

void TestOldContactsImport::groupNamesOneAfterTheOther()
{
    TempUserFolder folder;
    QVERIFY(folder.WriteFile(kXmlFile, BookXml(Group("A", "") + Group("B", ""), Group("P", ""))));
    CObjAddressBookXml book;
    QVERIFY(book.Open(XmlPath(folder)));
    CObjAddressBookXmlCursor* cursor = book.BeginRead();
    std::string name;
    QStringList names;
    // Personal groups come out including empty ones, in file order, until NextGroupName returns
    // false.
    while (cursor->NextGroupName(&name, 1))
        names << QString::fromStdString(name);
    QCOMPARE(names, (QStringList{"A", "B"}));
    // Reaching the end of the personal groups does not end the public walk on the same cursor.
    QVERIFY(cursor->NextGroupName(&name, 2));
    QCOMPARE(name, std::string("P"));
}

void TestOldContactsImport::faxNumbersLoseTheirSeparators_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("read");
    QTest::newRow("hyphens and blanks")
        << QByteArray("010 - 8888 6666") << QByteArray("01088886666");
    QTest::newRow("parentheses and tab")
        << QByteArray("(010)\t88886666") << QByteArray("01088886666");
    // The full-width space is given as its GBK bytes; the expected value drops them without
    // leaving a blank.
    QTest::newRow("full-width space")
        << QByteArray("010") + QByteArray::fromHex("a1a1") + "8888" << QByteArray("0108888");
    // B0 A1 A1 A2 is two characters, not a full-width space between them.
    QTest::newRow("A1 A1 across two characters")
        << QByteArray::fromHex("b0a1a1a2") << QByteArray::fromHex("b0a1a1a2");
    QTest::newRow("plain digits") << QByteArray("88886666") << QByteArray("88886666");
}

// No file is involved: SetFaxNum alone strips the separators, and GetFaxNum returns the stripped
// value.
void TestOldContactsImport::faxNumbersLoseTheirSeparators()
{
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, read);
    XML_CONTACT_INFO contact;
    contact.SetFaxNum(written.toStdString());
    QCOMPARE(QByteArray::fromStdString(contact.GetFaxNum()), read);
}

// Every text attribute is read under its own XML attribute name, and the FaxNum "6-6" comes back
// as "66", so loading also goes through the stripping.
void TestOldContactsImport::contactAttributesAreReadWhole()
{
    TempUserFolder folder;
    QVERIFY(folder.WriteFile(
        kXmlFile, BookXml(Group("G", "<Contact CellPhone=\"1\" CorpAdrs=\"2\" CorpName=\"3\" "
                                     "CorpPhone=\"4\" EMail=\"5\" FaxNum=\"6-6\" Name=\"7\" "
                                     "Remarks=\"8\" PostCode=\"9\" Department=\"10\" "
                                     "Homepage=\"11\" Principalship=\"12\" Attrib=\"1\" "
                                     "Flags=\"x\"/>"))));
    CObjAddressBookXml book;
    QVERIFY(book.Open(XmlPath(folder)));
    XML_CONTACT_INFO c;
    QVERIFY(book.BeginRead()->ReadNext(&c, 1));
    const QStringList texts{
        QString::fromStdString(c.GetCellPhone()), QString::fromStdString(c.GetCorpAdrs()),
        QString::fromStdString(c.GetCorpName()),  QString::fromStdString(c.GetCorpPhone()),
        QString::fromStdString(c.GetEMail()),     QString::fromStdString(c.GetFaxNum()),
        QString::fromStdString(c.GetName()),      QString::fromStdString(c.GetRemarks()),
        QString::fromStdString(c.GetPostCode()),  QString::fromStdString(c.GetDepartment()),
        QString::fromStdString(c.GetHomepage()),  QString::fromStdString(c.GetPrincipalship())};
    QCOMPARE(texts, (QStringList{"1", "2", "3", "4", "5", "66", "7", "8", "9", "10", "11", "12"}));
    QCOMPARE(c.GetAttrib(), 1);
    // A non-numeric Flags value reads as 0, while the numeric Attrib is taken as written.
    QCOMPARE(c.GetFlags(), 0);
}

void TestOldContactsImport::importMovesThePersonalBookOnce_data()
{
    QTest::addColumn<QByteArray>("file");
    // Both rows carry the same book: a first group with two contacts whose fax numbers match once
    // stripped ("010-1111" becomes "0101111"), a group B with one contact, and a public group that
    // must not be imported.
    const QByteArray contacts =
        Group(QByteArray::fromHex(kTrickyUtf8),
              ContactXml(QByteArray::fromHex(kNameUtf8), "010-1111", " Flags=\"1\"") +
                  ContactXml("same number", "0101111", " Flags=\"2\"")) +
        Group("B", ContactXml("noflags", "(020)2222"));
    const QByteArray publicBook = Group("P", ContactXml("public one", "0303"));
    QTest::newRow("UTF-8 with byte-order mark") << kBom + BookXml(contacts, publicBook);
    QByteArray gbk = BookXml(contacts, publicBook);
    // The GBK row rewrites the declaration and both non-ASCII strings, so the two rows must
    // produce identical database rows.
    gbk.replace("encoding=\"UTF-8\"", "encoding=\"GBK\"");
    gbk.replace(QByteArray::fromHex(kTrickyUtf8), QByteArray::fromHex(kTrickyGbk));
    gbk.replace(QByteArray::fromHex(kNameUtf8), QByteArray::fromHex(kNameGbk));
    QTest::newRow("GBK") << gbk;
}

void TestOldContactsImport::importMovesThePersonalBookOnce()
{
    QFETCH(QByteArray, file);
    TempUserFolder folder;
    QVERIFY(folder.WriteFile(kXmlFile, file));
    CObjAddressBookDB db(BookDbPath(folder));
    QCOMPARE(CObjOldContactsImport::ImportOldContacts(db, folder.Dir()),
             OLD_CONTACTS_RESULT::Imported);
    // A successful import removes the XML file, which is what makes the second call below report
    // NoFile.
    QVERIFY(!QFile::exists(folder.FilePath(kXmlFile)));

    BOOK_GROUP_INFO group;
    // An empty database hands out group IDs from 10, as importJoinsAnExistingOldContactsGroup also
    // shows, so 10 is the single group the import creates under ROOT_GROUP_PERSONAL.
    QVERIFY(db.GetGroup(&group, 10));
    QCOMPARE(group.GroupName, Hex(kOldContactsGbk));
    QCOMPARE(group.FatherGroupID, int(ROOT_GROUP_PERSONAL));
    // "same number" shares the first contact's fax number: another person at
    // that office, kept.
    QCOMPARE(db.QueryInt("SELECT count(*) FROM tb_People"), 3);

    BOOK_PEOPLE_INFO first;
    // People get IDs 2, 3 and 4 in file order across the personal groups.
    QVERIFY(db.GetPeople(2, &first));
    QCOMPARE(first.Name, Hex(kNameGbk));
    // The person keeps the old group's name, converted to GBK, in GroupName, while GroupID points
    // at the import group.
    QCOMPARE(first.GroupName, Hex(kTrickyGbk));
    QCOMPARE(first.FaxNum, std::string("0101111"));
    QCOMPARE(first.Flags, 1);
    QCOMPARE(first.GroupID, 10);
    QCOMPARE(first.BookType, int(BOOK_PERSONAL));
    BOOK_PEOPLE_INFO shared;
    QVERIFY(db.GetPeople(3, &shared));
    QCOMPARE(shared.Name, std::string("same number"));
    QCOMPARE(shared.FaxNum, std::string("0101111"));
    BOOK_PEOPLE_INFO second;
    QVERIFY(db.GetPeople(4, &second));
    QCOMPARE(second.Name, std::string("noflags"));
    // "(020)2222" loses its parentheses, and a contact without a Flags attribute is stored with 0.
    QCOMPARE(second.FaxNum, std::string("0202222"));
    QCOMPARE(second.Flags, 0);

    QCOMPARE(CObjOldContactsImport::ImportOldContacts(db, folder.Dir()),
             OLD_CONTACTS_RESULT::NoFile);
    QCOMPARE(db.QueryInt("SELECT count(*) FROM tb_People"), 3);
    // The second call adds neither people nor a second import group.
    QCOMPARE(db.QueryInt("SELECT count(*) FROM tb_Group"), 1);
}

// A group already named like the import group (ID 11) is reused rather than a new one created.
// "known", whose name and stripped number "0101111" match the stored person, is not added again,
// so only "new" joins group 11.
void TestOldContactsImport::importJoinsAnExistingOldContactsGroup()
{
    TempUserFolder folder;
    CObjAddressBookDB db(BookDbPath(folder));
    QCOMPARE(db.AddGroup(ROOT_GROUP_PERSONAL, "first", BOOK_PERSONAL), 10);
    QCOMPARE(db.AddGroup(ROOT_GROUP_PERSONAL, Hex(kOldContactsGbk), BOOK_PERSONAL), 11);
    BOOK_PEOPLE_INFO existing;
    existing.PeopleID = 2;
    existing.GroupID = 10;
    existing.BookType = BOOK_PERSONAL;
    existing.Name = "known";
    existing.FaxNum = "0101111";
    existing.Flags = PEOPLE_LOCAL;
    QVERIFY(db.AddPeople(existing));
    QVERIFY(folder.WriteFile(kXmlFile, BookXml(Group("A", ContactXml("known", "010 1111") +
                                                              ContactXml("new", "0202")))));

    QCOMPARE(CObjOldContactsImport::ImportOldContacts(db, folder.Dir()),
             OLD_CONTACTS_RESULT::Imported);
    QCOMPARE(db.QueryInt("SELECT count(*) FROM tb_Group"), 2);
    QCOMPARE(db.QueryInt("SELECT GroupID FROM tb_People WHERE FaxNum=?", {SqlValue::Text("0202")}),
             11);
    QCOMPARE(db.QueryInt("SELECT count(*) FROM tb_People"), 2);
}

// The file lacks its closing Group and Root tags. The import reports NotLoaded, leaves the file as
// it was, and writes nothing, not even the import group.
void TestOldContactsImport::brokenFileIsNotImportedAndStays()
{
    TempUserFolder folder;
    const QByteArray broken =
        kBom + "<Root><AddressBook><Group GpName=\"A\">" + ContactXml("a", "1") + "</AddressBook>";
    QVERIFY(folder.WriteFile(kXmlFile, broken));
    CObjAddressBookDB db(BookDbPath(folder));
    QCOMPARE(CObjOldContactsImport::ImportOldContacts(db, folder.Dir()),
             OLD_CONTACTS_RESULT::NotLoaded);
    QCOMPARE(folder.ReadFile(kXmlFile), broken);
    QCOMPARE(db.QueryInt("SELECT count(*) FROM tb_Group"), 0);
    QCOMPARE(db.QueryInt("SELECT count(*) FROM tb_People"), 0);
}

void TestOldContactsImport::contactsThatCannotBeStoredKeepTheFileAside()
{
    TempUserFolder folder;
    const QByteArray file = BookXml(Group(
        "A", ContactXml("ok", "1") + ContactXml("refused", "666") + ContactXml("ok too", "2")));
    QVERIFY(folder.WriteFile(kXmlFile, file));
    {
        CObjAddressBookDB db(BookDbPath(folder));
        RawDb raw(BookDbPath(folder));
        QVERIFY(raw.Exec("CREATE TRIGGER refuse BEFORE INSERT ON tb_People WHEN NEW.FaxNum='666' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    CObjAddressBookDB db(BookDbPath(folder));
    QCOMPARE(CObjOldContactsImport::ImportOldContacts(db, folder.Dir()),
             OLD_CONTACTS_RESULT::KeptAside);
    // The two accepted contacts stay stored although one insert failed; the result becomes
    // KeptAside instead of Imported.
    QCOMPARE(db.QueryInt("SELECT count(*) FROM tb_People"), 2);
    QVERIFY(!QFile::exists(folder.FilePath(kXmlFile)));
    CObjAddressBookXml kept;
    // The original is moved out of its place, but a full copy, including the refused contact,
    // stays readable as a .bak file beside it.
    QVERIFY(kept.Open(XmlPath(folder) + ".bak"));
    QCOMPARE(ReadNames(kept.BeginRead(), 1), (QStringList{"A/ok", "A/refused", "A/ok too"}));
}

// Both contacts have an empty fax number, and both are stored, so two empty numbers are not
// treated as the same person.
void TestOldContactsImport::contactsWithoutNumberAreNotTakenForEachOther()
{
    TempUserFolder folder;
    QVERIFY(folder.WriteFile(
        kXmlFile, BookXml(Group("A", ContactXml("first", "") + ContactXml("second", "")))));
    CObjAddressBookDB db(BookDbPath(folder));
    QCOMPARE(CObjOldContactsImport::ImportOldContacts(db, folder.Dir()),
             OLD_CONTACTS_RESULT::Imported);
    QCOMPARE(db.QueryInt("SELECT count(*) FROM tb_People"), 2);
}

// An existing .bak is left untouched; the file kept aside takes the next name, .bak1.
void TestOldContactsImport::keptAsideFileNeverReplacesAnEarlierOne()
{
    TempUserFolder folder;
    QVERIFY(folder.WriteFile(kXmlFile + ".bak", "earlier"));
    QVERIFY(folder.WriteFile(kXmlFile, BookXml(Group("A", ContactXml("refused", "666")))));
    CObjAddressBookDB db(BookDbPath(folder));
    RawDb raw(BookDbPath(folder));
    QVERIFY(raw.Exec("CREATE TRIGGER refuse BEFORE INSERT ON tb_People "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QCOMPARE(CObjOldContactsImport::ImportOldContacts(db, folder.Dir()),
             OLD_CONTACTS_RESULT::KeptAside);
    QCOMPARE(folder.ReadFile(kXmlFile + ".bak"), QByteArray("earlier"));
    QVERIFY(folder.ReadFile(kXmlFile + ".bak1").contains("refused"));
}

// Runs the tests without a GUI application; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestOldContactsImport)
#include "TestOldContactsImport.moc"
