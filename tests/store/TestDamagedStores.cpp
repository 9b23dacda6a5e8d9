// Both stores, every damage their files meet: found where it is looked for
// (at opening; after a session that ended without closing the store; by the
// full check in the background; by a statement that meets it), set aside as
// it is, and the store made anew with every row that can still be read. A
// file that cannot be written, or a connection that is not the store's
// owner, leaves the file as it is.

#include "CObjAddressBookDB.h"
#include "CObjFaxInfoDB.h"
#include "Constants.h"
#include "DamagedStoreFile.h"
#include "FaxBoxes.h"
#include "StoreRescue.h"
#include "TempUserFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
enum class StoreKind
{
    FaxStore,
    AddressBook,
};

constexpr int kReceived = 300;
constexpr int kSent = 20;
constexpr int kContacts = 400;
constexpr int kGroups = 2;
constexpr int kFirstGroup = 10;

// One of the two stores, opened, seen the same way: the rows of its large
// table as its lists show them, and the reads and writes a user's work
// makes.
class OpenedStore
{
public:
    virtual ~OpenedStore() = default;
    virtual bool IsOpen() const = 0;
    virtual const StoreDamage& Damage() const = 0;
    virtual bool DamageMet() const = 0;
    // The keys of the large table's rows its list shows, read in table order.
    virtual QSet<int> Listed() = 0;
    // Reads the large table through its index, as a page of the list or a
    // count does.
    virtual void ReadThroughIndex() = 0;
    // Stores one more row; true when it was stored.
    virtual bool AddRow() = 0;
};

class OpenedFaxStore : public OpenedStore
{
public:
    OpenedFaxStore(const std::string& userDir, CObjFaxInfoDB::Access access) : m_db(userDir, access)
    {
    }
    bool IsOpen() const override { return m_db.IsOpen(); }
    const StoreDamage& Damage() const override { return m_db.GetDamage(); }
    bool DamageMet() const override { return m_db.DamageMet(); }
    QSet<int> Listed() override
    {
        QSet<int> listed;
        for (const FAX_INFO_RECV& fax : m_db.BoxRows<FAX_INFO_RECV>(FaxBoxCatalogue::Inbox))
            listed.insert(int(fax.fax_seq_id));
        return listed;
    }
    void ReadThroughIndex() override
    {
        for (int page = 1; page <= kReceived / 50 + 1; ++page)
            m_db.LoadInboxPage(
                page, 50, [](FAX_INFO_RECV*, int, bool, void*) {}, nullptr);
    }
    bool AddRow() override
    {
        FAX_INFO_RECV fax;
        fax.fax_seq_id = 90000;
        return m_db.InsertRecvPool(fax);
    }
    CObjFaxInfoDB& Db() { return m_db; }

private:
    CObjFaxInfoDB m_db;
};

class OpenedAddressBook : public OpenedStore
{
public:
    OpenedAddressBook(const std::string& path, CObjAddressBookDB::Access access)
        : m_db(path, access)
    {
    }
    bool IsOpen() const override { return m_db.IsOpen(); }
    const StoreDamage& Damage() const override { return m_db.GetDamage(); }
    bool DamageMet() const override { return m_db.DamageMet(); }
    QSet<int> Listed() override
    {
        QSet<int> listed;
        for (int group = kFirstGroup; group < kFirstGroup + kGroups; ++group)
            m_db.LoadGroupPeople(
                group,
                [](BOOK_PEOPLE_INFO* people, bool end, void* user)
                {
                    if (!end)
                        static_cast<QSet<int>*>(user)->insert(people->PeopleID);
                },
                &listed);
        return listed;
    }
    void ReadThroughIndex() override
    {
        // A count of one book walks the index by book and number.
        m_db.QueryInt("SELECT count(*) FROM tb_People WHERE BookType=?;",
                      {SqlValue::Int(BOOK_PERSONAL)});
    }
    bool AddRow() override
    {
        BOOK_PEOPLE_INFO people;
        people.PeopleID = 90000;
        people.GroupID = kFirstGroup;
        people.BookType = BOOK_PERSONAL;
        people.Name = "new";
        people.FaxNum = "01099999999";
        people.Flags = PEOPLE_LOCAL;
        return m_db.AddPeople(people);
    }

private:
    CObjAddressBookDB m_db;
};

// A user folder with one of the stores filled, and what the tests ask of it.
struct StoreFixture
{
    explicit StoreFixture(StoreKind kind) : kind(kind) {}

    StoreKind kind;
    TempUserFolder folder;

    bool IsBook() const { return kind == StoreKind::AddressBook; }
    std::string Path() const
    {
        return IsBook() ? folder.FilePath(QString::fromStdString(DIR_DATA + FILE_ADDRESS_BOOK_DB))
                              .toStdString()
                        : folder.FaxInfoDbPath();
    }
    std::string Table() const { return IsBook() ? "tb_People" : "tb_RecvPool"; }
    std::string Index() const { return IsBook() ? "ix_People_BookFax" : "idx_RecvPool_time_up"; }
    // The rows of the other tables, which no damage here touches.
    int OtherRows() const { return IsBook() ? kGroups : kSent; }
    int LargeTableRows() const { return IsBook() ? kContacts : kReceived; }

    std::unique_ptr<OpenedStore> Open(bool readOnly = false) const
    {
        if (IsBook())
            return std::make_unique<OpenedAddressBook>(
                Path(), readOnly ? CObjAddressBookDB::Access::ReadOnly
                                 : CObjAddressBookDB::Access::ReadWrite);
        return std::make_unique<OpenedFaxStore>(folder.Dir(),
                                                readOnly ? CObjFaxInfoDB::Access::ReadOnly
                                                         : CObjFaxInfoDB::Access::ReadWrite);
    }

    // Rows long enough that the large table spans many pages.
    bool Fill() const
    {
        if (IsBook())
            return FillBook();
        CObjFaxInfoDB db(folder.Dir());
        bool ok = db.IsOpen() && db.BeginTransaction();
        for (int id = 1; id <= kReceived; ++id)
        {
            FAX_INFO_RECV fax;
            fax.fax_seq_id = uint32_t(id);
            fax.time_up = uint32_t(1700000000 + id);
            fax.fax_remarks = std::string(200, char('a' + id % 26));
            ok = ok && db.InsertRecvPool(fax);
        }
        for (int id = 1; id <= kSent; ++id)
        {
            FAX_INFO_SEND fax;
            fax.fax_seq_id = uint32_t(id);
            fax.time_up = uint32_t(1700000000 + id);
            ok = ok && db.InsertSendPool(fax);
        }
        for (int pool = POOL_RECV; pool <= POOL_MARKET; ++pool)
            ok = ok && db.SetSyncAnchor(pool, 9000);
        return ok && db.CommitTransaction();
    }

    bool FillBook() const
    {
        CObjAddressBookDB db(Path());
        bool ok = db.IsOpen() && db.BeginTransaction();
        for (int group = 0; group < kGroups; ++group)
            ok = ok && db.AddGroup(BOOK_PERSONAL, "group " + std::to_string(group),
                                   BOOK_PERSONAL) == kFirstGroup + group;
        for (int id = 1; id <= kContacts; ++id)
        {
            BOOK_PEOPLE_INFO people;
            people.PeopleID = id;
            people.GroupID = kFirstGroup + id % kGroups;
            people.BookType = BOOK_PERSONAL;
            people.Name = "contact " + std::to_string(id);
            people.FaxNum = "0755" + std::to_string(10000000 + id * 7);
            people.Remarks = std::string(100, char('a' + id % 26));
            people.Flags = PEOPLE_LOCAL;
            ok = ok && db.AddPeople(people);
        }
        return ok && db.CommitTransaction();
    }

    // The rows of the large table a lookup by key still finds in the file
    // (in one cut short too).
    QSet<int> ReadableByKey() const
    {
        RawDb raw(Path());
        raw.Exec("PRAGMA writable_schema=ON;");
        QSet<int> found;
        for (int id = 1; id <= LargeTableRows(); ++id)
        {
            const std::string sql =
                IsBook()
                    ? "SELECT Remarks FROM tb_People WHERE PeopleID=" + std::to_string(id)
                    : "SELECT fax_remarks FROM tb_RecvPool WHERE fax_seq_id=" + std::to_string(id);
            if (!raw.Column(sql + ";").isEmpty())
                found.insert(id);
        }
        return found;
    }

    bool Damage(FileDamage damage) const
    {
        return DamageStoreFile(Path(), damage, Table(), Index());
    }

    // A session of the store's owner that ends without closing it.
    bool EndWithoutClosing() const
    {
        const pid_t child = fork();
        if (child < 0)
            return false;
        if (child == 0)
        {
            const auto store = Open().release();
            _exit(store->IsOpen() ? 0 : 1);
        }
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

QString Native(const std::string& path)
{
    return QString::fromStdString(path);
}
} // namespace

Q_DECLARE_METATYPE(StoreKind)

class TestDamagedStores : public QObject
{
    Q_OBJECT

private slots:
    void damageFoundAtOpening_data();
    void damageFoundAtOpening();
    void emptyFileOfAnOpeningThatDiedIsMadeAStore_data();
    void emptyFileOfAnOpeningThatDiedIsMadeAStore();
    void damageFoundAfterOpening_data();
    void damageFoundAfterOpening();
    void fileThatCannotBeWrittenIsLeftAsItIs_data();
    void fileThatCannotBeWrittenIsLeftAsItIs();
    void readerLeavesTheDamagedFileAlone_data();
    void readerLeavesTheDamagedFileAlone();
    void connectionBesideTheOwnerLeavesTheFileToIt();
    void soundStoreIsLeftAsItIs();
    void damageOnlyTheFullCheckSeesIsMendedAtTheNextOpening();
};

void TestDamagedStores::damageFoundAtOpening_data()
{
    QTest::addColumn<StoreKind>("kind");
    QTest::addColumn<FileDamage>("damage");
    for (const StoreKind kind : {StoreKind::FaxStore, StoreKind::AddressBook})
    {
        const char* store = kind == StoreKind::FaxStore ? "FaxInfo.db" : "AddressBook.db";
        QTest::addRow("%s truncated", store) << kind << FileDamage::Truncated;
        QTest::addRow("%s random bytes", store) << kind << FileDamage::RandomBytes;
        QTest::addRow("%s a folder", store) << kind << FileDamage::Folder;
        QTest::addRow("%s zero length", store) << kind << FileDamage::ZeroLength;
    }
}

// A file SQLite cannot take for a database is set aside as it is and a new
// store made: the rows of a truncated file's remaining pages are kept, a file
// of other bytes, an emptied file or a folder gives none.
void TestDamagedStores::damageFoundAtOpening()
{
    QFETCH(StoreKind, kind);
    QFETCH(FileDamage, damage);
    StoreFixture f(kind);
    QVERIFY(f.Fill());
    QVERIFY(f.Damage(damage));
    const QByteArray damaged = FileBytes(f.Path());
    const std::string aside = f.Path() + ".damaged";
    const QSet<int> readable = damage == FileDamage::Truncated ? f.ReadableByKey() : QSet<int>();
    {
        const auto store = f.Open();
        QVERIFY(store->IsOpen());
        QVERIFY(store->Damage().found);
        QCOMPARE(Native(store->Damage().setAside), Native(aside));
        if (damage == FileDamage::Folder)
            QVERIFY(QFileInfo(Native(aside) + "/inside").isDir());
        else
            QCOMPARE(FileBytes(aside), damaged);
        const int kept = store->Damage().rowsKept;
        if (damage == FileDamage::Truncated)
        {
            // What the pages left hold, whichever rows those are.
            QVERIFY(readable.size() < f.LargeTableRows());
            QCOMPARE(store->Listed(), readable);
            QVERIFY2(kept > 0 && kept >= readable.size(), qPrintable(QString::number(kept)));
        }
        else
            QCOMPARE(kept, 0);
        QVERIFY(store->AddRow());
    }
    const auto again = f.Open();
    QVERIFY(!again->Damage().found);
    QVERIFY(!QFileInfo::exists(Native(aside + "-2")));
}

void TestDamagedStores::emptyFileOfAnOpeningThatDiedIsMadeAStore_data()
{
    QTest::addColumn<StoreKind>("kind");
    QTest::newRow("FaxInfo.db") << StoreKind::FaxStore;
    QTest::newRow("AddressBook.db") << StoreKind::AddressBook;
}

// An opening killed before its first write leaves an empty file beside its
// in-use mark: a store not made yet, not one that lost its rows. Nothing is
// set aside and nobody is told; the tables are made in it.
void TestDamagedStores::emptyFileOfAnOpeningThatDiedIsMadeAStore()
{
    QFETCH(StoreKind, kind);
    StoreFixture f(kind);
    QVERIFY(QDir().mkpath(QFileInfo(Native(f.Path())).path()));
    QFile empty(Native(f.Path()));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QVERIFY(StoreRescue::MarkInUse(f.Path()));
    const auto store = f.Open();
    QVERIFY(store->IsOpen());
    QVERIFY(!store->Damage().found);
    QVERIFY(!QFileInfo::exists(Native(f.Path() + ".damaged")));
    QVERIFY(store->AddRow());
}

void TestDamagedStores::damageFoundAfterOpening_data()
{
    QTest::addColumn<StoreKind>("kind");
    QTest::addColumn<FileDamage>("damage");
    QTest::addColumn<QString>("foundBy");
    for (const StoreKind kind : {StoreKind::FaxStore, StoreKind::AddressBook})
        for (const FileDamage damage : {FileDamage::TablePage, FileDamage::IndexPage})
            for (const char* foundBy : {"unclean end", "full check", "a read"})
                QTest::addRow("%s, %s page, %s",
                              kind == StoreKind::FaxStore ? "FaxInfo.db" : "AddressBook.db",
                              damage == FileDamage::TablePage ? "table" : "index", foundBy)
                    << kind << damage << QString(foundBy);
}

// A damaged page of a file that opens: no opening reads the whole file after
// a session that closed the store, so the damage is found after a session
// that ended without closing it, by the full check in the background, or by
// the first read that meets it, which marks the file. The next opening sets
// it aside and keeps every row that can be read.
void TestDamagedStores::damageFoundAfterOpening()
{
    QFETCH(StoreKind, kind);
    QFETCH(FileDamage, damage);
    QFETCH(QString, foundBy);
    StoreFixture f(kind);
    QVERIFY(f.Fill());
    if (foundBy == "unclean end")
        QVERIFY(f.EndWithoutClosing());
    QVERIFY(f.Damage(damage));
    const QByteArray damaged = FileBytes(f.Path());
    const QSet<int> readable = f.ReadableByKey();
    if (damage == FileDamage::TablePage)
        QVERIFY(readable.size() > 0 && readable.size() < f.LargeTableRows());
    else
        QCOMPARE(readable.size(), f.LargeTableRows());

    if (foundBy == "full check")
    {
        QVERIFY(!StoreRescue::FullCheckIsSound(f.Path()));
        QVERIFY(StoreRescue::MarkForRescue(f.Path()));
    }
    if (foundBy == "a read")
    {
        const auto store = f.Open();
        QVERIFY(!store->Damage().found); // the last session closed it: not read whole
        if (damage == FileDamage::TablePage)
            store->Listed();
        else
            store->ReadThroughIndex();
        QVERIFY(store->DamageMet());
        QVERIFY(StoreRescue::IsMarkedForRescue(f.Path()));
    }

    {
        const auto store = f.Open();
        const StoreDamage& found = store->Damage();
        QVERIFY(found.found);
        QCOMPARE(Native(found.setAside), Native(f.Path() + ".damaged"));
        QCOMPARE(FileBytes(found.setAside), damaged);
        QCOMPARE(found.rowsKept, readable.size() + f.OtherRows());
        QCOMPARE(store->Listed(), readable);
        QVERIFY(!store->DamageMet());
        if (kind == StoreKind::FaxStore)
        {
            // The server's lists are fetched from the start.
            auto& faxes = static_cast<OpenedFaxStore&>(*store).Db();
            for (int pool = POOL_RECV; pool <= POOL_MARKET; ++pool)
            {
                uint32_t anchor = 1;
                QVERIFY(faxes.GetSyncAnchor(pool, &anchor));
                QCOMPARE(anchor, 0u);
            }
        }
    }
    QVERIFY(!StoreRescue::IsMarkedForRescue(f.Path()));
    QVERIFY(StoreRescue::FullCheckIsSound(f.Path()));
    const auto again = f.Open();
    QVERIFY(!again->Damage().found);
}

void TestDamagedStores::fileThatCannotBeWrittenIsLeftAsItIs_data()
{
    QTest::addColumn<StoreKind>("kind");
    QTest::addColumn<FileDamage>("damage");
    for (const StoreKind kind : {StoreKind::FaxStore, StoreKind::AddressBook})
    {
        const char* store = kind == StoreKind::FaxStore ? "FaxInfo.db" : "AddressBook.db";
        QTest::addRow("%s, a damaged page", store) << kind << FileDamage::TablePage;
        QTest::addRow("%s, random bytes", store) << kind << FileDamage::RandomBytes;
    }
}

// A read-only file is never set aside, whatever its damage: the store reads
// what it can (nothing from a file that is no database) and the file keeps
// every byte.
void TestDamagedStores::fileThatCannotBeWrittenIsLeftAsItIs()
{
    QFETCH(StoreKind, kind);
    QFETCH(FileDamage, damage);
    StoreFixture f(kind);
    QVERIFY(f.Fill());
    QVERIFY(f.Damage(damage));
    QVERIFY(StoreRescue::MarkForRescue(f.Path())); // as the full check leaves it
    const QByteArray damaged = FileBytes(f.Path());
    const QSet<int> readable = f.ReadableByKey();
    ImmutableMark readOnly(Native(f.Path()));
    if (!readOnly.Set())
        QSKIP("no immutable mark here (chattr needs root and a file system that has it)");

    const auto store = f.Open();
    QVERIFY(store->Damage().found);
    QVERIFY(store->Damage().setAside.empty());
    QCOMPARE(store->IsOpen(), damage == FileDamage::TablePage);
    if (store->IsOpen())
        QVERIFY(readable.contains(store->Listed()));
    QVERIFY(!QFileInfo::exists(Native(f.Path() + ".damaged")));
    QCOMPARE(FileBytes(f.Path()), damaged);
}

void TestDamagedStores::readerLeavesTheDamagedFileAlone_data()
{
    QTest::addColumn<StoreKind>("kind");
    QTest::newRow("FaxInfo.db") << StoreKind::FaxStore;
    QTest::newRow("AddressBook.db") << StoreKind::AddressBook;
}

// A reader beside a running client (the command line) reads no file whole:
// it is told of damage its reads meet, and of damage found before, and
// leaves the file for the client to mend.
void TestDamagedStores::readerLeavesTheDamagedFileAlone()
{
    QFETCH(StoreKind, kind);
    StoreFixture f(kind);
    QVERIFY(f.Fill());
    QVERIFY(f.Damage(FileDamage::TablePage));
    const QByteArray damaged = FileBytes(f.Path());
    {
        const auto reader = f.Open(true);
        QVERIFY(!reader->Damage().found);
        reader->Listed();
        QVERIFY(reader->DamageMet());
    }
    QVERIFY(StoreRescue::IsMarkedForRescue(f.Path()));
    const auto reader = f.Open(true);
    QVERIFY(reader->Damage().found);
    QVERIFY(reader->Damage().setAside.empty());
    QCOMPARE(FileBytes(f.Path()), damaged);
    QVERIFY(!QFileInfo::exists(Native(f.Path() + ".damaged")));
}

// An import's connection beside the client's own: the damage is the
// owner's to mend (the file is in its hands), and the owner's mark of a
// store in use stays.
void TestDamagedStores::connectionBesideTheOwnerLeavesTheFileToIt()
{
    StoreFixture f(StoreKind::AddressBook);
    QVERIFY(f.Fill());
    CObjAddressBookDB owner(f.Path());
    QVERIFY(StoreRescue::MarkForRescue(f.Path()));
    const QByteArray before = FileBytes(f.Path());
    {
        CObjAddressBookDB beside(f.Path(), CObjAddressBookDB::Access::Beside);
        QVERIFY(beside.IsOpen());
        QVERIFY(beside.GetDamage().setAside.empty());
    }
    QVERIFY(!QFileInfo::exists(Native(f.Path() + ".damaged")));
    QCOMPARE(FileBytes(f.Path()), before);
    QVERIFY(StoreRescue::WasInUse(f.Path()));
    QCOMPARE(owner.QueryInt("SELECT count(*) FROM tb_People;"), kContacts);
}

void TestDamagedStores::soundStoreIsLeftAsItIs()
{
    StoreFixture f(StoreKind::FaxStore);
    QVERIFY(f.Fill());
    CObjFaxInfoDB db(f.folder.Dir());
    QVERIFY(!db.GetDamage().found);
    QVERIFY(StoreRescue::FullCheckIsSound(f.Path()));
    QVERIFY(!QFile::exists(Native(f.Path() + ".damaged")));
    QCOMPARE(int(db.BoxRows<FAX_INFO_RECV>(FaxBoxCatalogue::Inbox).size()), kReceived);
    uint32_t anchor = 0;
    QVERIFY(db.GetSyncAnchor(POOL_RECV, &anchor));
    QCOMPARE(anchor, 9000u);
}

void TestDamagedStores::damageOnlyTheFullCheckSeesIsMendedAtTheNextOpening()
{
    StoreFixture f(StoreKind::FaxStore);
    const std::string path = f.Path();
    QVERIFY(f.Fill());
    QVERIFY(StaleIndexEntries(path));
    {
        CObjFaxInfoDB db(f.folder.Dir());
        QVERIFY(!db.GetDamage().found);
        // Checked beside the open store, as the client does off its window.
        QVERIFY(!StoreRescue::FullCheckIsSound(path));
        QVERIFY(StoreRescue::MarkForRescue(path));
    }
    {
        CObjFaxInfoDB db(f.folder.Dir());
        const CObjFaxInfoDB::Damage& damage = db.GetDamage();
        QVERIFY(damage.found);
        QVERIFY(!damage.setAside.empty());
        QCOMPARE(damage.rowsKept, kReceived + kSent);
        QCOMPARE(int(db.BoxRows<FAX_INFO_RECV>(FaxBoxCatalogue::Inbox).size()), kReceived);
    }
    QVERIFY(!StoreRescue::IsMarkedForRescue(path));
    QVERIFY(StoreRescue::FullCheckIsSound(path));
    CObjFaxInfoDB again(f.folder.Dir());
    QVERIFY(!again.GetDamage().found);
}

QTEST_GUILESS_MAIN(TestDamagedStores)
#include "TestDamagedStores.moc"
