// A fax store with a damaged page, made in the test: it is found at opening,
// set aside as it is, and the new store holds every row that could be read,
// with the sync starting over so the server's lists bring back the rest.

#include "CObjFaxInfoDB.h"
#include "FaxBoxes.h"
#include "FaxStoreRescue.h"
#include "TempUserFolder.h"

#include <QFile>
#include <QtTest>

namespace
{
constexpr uint32_t kReceived = 300;
constexpr uint32_t kSent = 20;

// Rows long enough that the received pool spans many pages.
bool FillStore(const std::string& userDir)
{
    CObjFaxInfoDB db(userDir);
    bool ok = db.IsOpen();
    for (uint32_t id = 1; id <= kReceived; ++id)
    {
        FAX_INFO_RECV fax;
        fax.fax_seq_id = id;
        fax.time_up = 1700000000 + id;
        fax.fax_remarks = std::string(200, char('a' + id % 26));
        ok = ok && db.InsertRecvPool(fax);
    }
    for (uint32_t id = 1; id <= kSent; ++id)
    {
        FAX_INFO_SEND fax;
        fax.fax_seq_id = id;
        fax.time_up = 1700000000 + id;
        ok = ok && db.InsertSendPool(fax);
    }
    for (int pool = POOL_RECV; pool <= POOL_MARKET; ++pool)
        ok = ok && db.SetSyncAnchor(pool, 9000);
    return ok;
}

// Zeroes a page of the received pool's rows in the middle of the table.
bool ZeroMiddleLeaf(const std::string& path)
{
    qint64 offset = 0;
    int pageSize = 0;
    {
        RawDb raw(path);
        const QList<QByteArray> leaves =
            raw.Column("SELECT pageno FROM dbstat WHERE name='tb_RecvPool' AND pagetype='leaf' "
                       "ORDER BY pageno;");
        if (leaves.size() < 5)
            return false;
        pageSize = raw.Int("PRAGMA page_size;");
        offset = (leaves[leaves.size() / 2].toLongLong() - 1) * pageSize;
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset))
        return false;
    return file.write(QByteArray(pageSize, '\0')) == pageSize;
}

// The received faxes a lookup by id still finds in the file.
QSet<uint32_t> ReadableById(const std::string& path)
{
    RawDb raw(path);
    QSet<uint32_t> found;
    for (uint32_t id = 1; id <= kReceived; ++id)
        if (!raw.Column("SELECT fax_remarks FROM tb_RecvPool WHERE fax_seq_id=" +
                        std::to_string(id) + ";")
                 .isEmpty())
            found.insert(id);
    return found;
}

QByteArray Bytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestDamagedFaxStore : public QObject
{
    Q_OBJECT

private slots:
    void readerLeavesTheDamagedFileAlone();
    void rebuiltFromEveryReadableRow();
    void soundStoreIsLeftAsItIs();
    void damageOnlyTheFullCheckSeesIsMendedAtTheNextOpening();
};

void TestDamagedFaxStore::readerLeavesTheDamagedFileAlone()
{
    TempUserFolder folder;
    QVERIFY(FillStore(folder.Dir()));
    QVERIFY(ZeroMiddleLeaf(folder.FaxInfoDbPath()));
    const QByteArray damaged = Bytes(folder.FaxInfoDbPath());

    CObjFaxInfoDB reader(folder.Dir(), CObjFaxInfoDB::Access::ReadOnly);
    QVERIFY(reader.GetDamage().found);
    QVERIFY(reader.GetDamage().setAside.empty());
    QCOMPARE(Bytes(folder.FaxInfoDbPath()), damaged);
}

void TestDamagedFaxStore::rebuiltFromEveryReadableRow()
{
    TempUserFolder folder;
    QVERIFY(FillStore(folder.Dir()));
    QVERIFY(ZeroMiddleLeaf(folder.FaxInfoDbPath()));
    const QByteArray damaged = Bytes(folder.FaxInfoDbPath());
    const QSet<uint32_t> readable = ReadableById(folder.FaxInfoDbPath());
    QVERIFY(readable.size() > 0 && readable.size() < int(kReceived));

    {
        CObjFaxInfoDB db(folder.Dir());
        QVERIFY(db.IsOpen());
        const CObjFaxInfoDB::Damage& damage = db.GetDamage();
        QVERIFY(damage.found);
        QCOMPARE(QString::fromStdString(damage.setAside),
                 QString::fromStdString(folder.FaxInfoDbPath() + ".damaged"));
        QCOMPARE(Bytes(damage.setAside), damaged);
        QCOMPARE(damage.rowsKept, readable.size() + int(kSent));

        // Every row that could be read, and it is listed as well as found.
        const auto inbox = db.BoxRows<FAX_INFO_RECV>(FaxBoxCatalogue::Inbox);
        QSet<uint32_t> listed;
        for (const FAX_INFO_RECV& fax : inbox)
            listed.insert(fax.fax_seq_id);
        QCOMPARE(listed, readable);
        FAX_INFO_RECV one;
        QVERIFY(db.SelectRecvPool(*readable.begin(), &one));
        QCOMPARE(one.fax_remarks.size(), size_t(200));
        for (uint32_t id = 1; id <= kSent; ++id)
        {
            FAX_INFO_SEND sent;
            QVERIFY(db.SelectSendPool(id, &sent));
        }
        // The server's lists are fetched from the start.
        for (int pool = POOL_RECV; pool <= POOL_MARKET; ++pool)
        {
            uint32_t anchor = 1;
            QVERIFY(db.GetSyncAnchor(pool, &anchor));
            QCOMPARE(anchor, 0u);
        }
    }
    // The new store is sound: the next opening finds nothing.
    CObjFaxInfoDB again(folder.Dir());
    QVERIFY(!again.GetDamage().found);
    QVERIFY(!QFile::exists(QString::fromStdString(folder.FaxInfoDbPath() + ".damaged-2")));
}

void TestDamagedFaxStore::soundStoreIsLeftAsItIs()
{
    TempUserFolder folder;
    QVERIFY(FillStore(folder.Dir()));
    CObjFaxInfoDB db(folder.Dir());
    QVERIFY(!db.GetDamage().found);
    QVERIFY(FaxStoreRescue::FullCheckIsSound(folder.FaxInfoDbPath()));
    QVERIFY(!QFile::exists(QString::fromStdString(folder.FaxInfoDbPath() + ".damaged")));
    QCOMPARE(int(db.BoxRows<FAX_INFO_RECV>(FaxBoxCatalogue::Inbox).size()), int(kReceived));
    uint32_t anchor = 0;
    QVERIFY(db.GetSyncAnchor(POOL_RECV, &anchor));
    QCOMPARE(anchor, 9000u);
}

void TestDamagedFaxStore::damageOnlyTheFullCheckSeesIsMendedAtTheNextOpening()
{
    TempUserFolder folder;
    const std::string path = folder.FaxInfoDbPath();
    QVERIFY(FillStore(folder.Dir()));
    QVERIFY(StaleIndexEntries(path));
    {
        CObjFaxInfoDB db(folder.Dir());
        QVERIFY(!db.GetDamage().found);
        // Checked beside the open store, as the client does off its window.
        QVERIFY(!FaxStoreRescue::FullCheckIsSound(path));
        QVERIFY(FaxStoreRescue::MarkForRescue(path));
    }
    {
        CObjFaxInfoDB db(folder.Dir());
        const CObjFaxInfoDB::Damage& damage = db.GetDamage();
        QVERIFY(damage.found);
        QVERIFY(!damage.setAside.empty());
        QCOMPARE(damage.rowsKept, int(kReceived + kSent));
        QCOMPARE(int(db.BoxRows<FAX_INFO_RECV>(FaxBoxCatalogue::Inbox).size()), int(kReceived));
        for (int pool = POOL_RECV; pool <= POOL_MARKET; ++pool)
        {
            uint32_t anchor = 1;
            QVERIFY(db.GetSyncAnchor(pool, &anchor));
            QCOMPARE(anchor, 0u);
        }
    }
    QVERIFY(!FaxStoreRescue::IsMarkedForRescue(path));
    QVERIFY(FaxStoreRescue::FullCheckIsSound(path));
    CObjFaxInfoDB again(folder.Dir());
    QVERIFY(!again.GetDamage().found);
}

QTEST_GUILESS_MAIN(TestDamagedFaxStore)
#include "TestDamagedFaxStore.moc"
