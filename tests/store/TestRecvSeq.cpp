/*
 * Checks CObjRecvSeq::NewRecvSeq, which hands out receive sequence numbers within its range, saves
 * the last one in user.xml as RecvCreateSeq under Root.UserData, and skips numbers already held by
 * rows of tb_RecvPool in CObjFaxInfoDB. Each test gets a fresh TempUserFolder from init. The tests
 * seed numbers through the stored counter and inserted rows, then compare the result code, the
 * number handed out and the saved counter. Further tests cover a full range, a missing store or
 * user folder, a counter that cannot be written, two threads taking numbers at once, and a
 * settings write from a list callback while the modem thread takes numbers.
 */
#include "CObjFaxInfoDB.h"
#include "CObjRecvSeq.h"
#include "CXmlSettingsFile.h"
#include "Constants.h"
#include "ReadOnlyFolder.h"
#include "TempUserFolder.h"

#include <QtTest>
#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

using Ids = std::vector<uint>;
// Registers the vector with Qt's meta-type system, so QTest data columns and QFETCH can carry it.
Q_DECLARE_METATYPE(Ids)

class TestRecvSeq : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void numbers_data();
    void numbers();
    void consecutiveFaxesGetConsecutiveNumbers();
    void fullRangeEndsTheSearch();
    void noStoreOrUserYet();
    void counterThatCannotBeSavedGivesNoNumber();
    void twoThreadsNeverShareANumber();
    void listCallbackMayWriteSettingsWhileTheModemNumbers();

private:
    // Path of the settings file that holds the counter; m_folder must already be set by init.
    std::string UserXml() const { return m_folder->Dir() + FILE_USER_CONFIG; }
    std::string StoredCounter() const;
    void SetCounter(const QString& value) const;
    static FAX_INFO_RECV Recv(uint32_t id);

    // Replaced by init before each test, so no test sees another test's database or settings.
    std::unique_ptr<TempUserFolder> m_folder;
};

std::string TestRecvSeq::StoredCounter() const
{
    std::string value;
    // value stays empty when the attribute is missing or cannot be read.
    CXmlSettingsFile::ReadAttrib(UserXml(), "Root.UserData", "RecvCreateSeq", value);
    return value;
}

void TestRecvSeq::SetCounter(const QString& value) const
{
    QVERIFY(CXmlSettingsFile::WriteAttrib(UserXml(), "Root.UserData", "RecvCreateSeq",
                                          value.toStdString()));
}

// A received fax with only its sequence id set, which is enough to hold that number in
// tb_RecvPool.
FAX_INFO_RECV TestRecvSeq::Recv(uint32_t id)
{
    FAX_INFO_RECV fax;
    fax.fax_seq_id = id;
    return fax;
}

void TestRecvSeq::init()
{
    // QtTest calls init before each test function.
    m_folder = std::make_unique<TempUserFolder>();
    QVERIFY(m_folder->IsValid());
}

// stored seeds the counter (a null QString leaves user.xml without it), held lists the ids already
// in tb_RecvPool, and expected is the number handed out and then saved.
void TestRecvSeq::numbers_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<Ids>("held");
    QTest::addColumn<uint>("expected");
    QTest::newRow("first fax of the user") << QString() << Ids{} << 99950000u;
    QTest::newRow("the one after the last") << "99950010" << Ids{} << 99950011u;
    // 99950011 follows the stored 99950010 but is held, so the next number tried is 5 further on:
    // 99950016.
    QTest::newRow("held: 5 further") << "99950010" << Ids{99950011} << 99950016u;
    QTest::newRow("end of the range wraps") << "99999999" << Ids{} << 99950000u;
    // 99999999 is held, so the search wraps to 99950000, which is held too, and then goes 5
    // further to 99950005.
    QTest::newRow("held at the end, wrap, held again")
        << "99999998" << Ids{99999999, 99950000} << 99950005u;
    QTest::newRow("not a number") << "abc" << Ids{} << 99950000u;
    QTest::newRow("past the range") << "100000000" << Ids{} << 99950000u;
    // 12 is below the range, so numbering restarts at 99950000, which is held, giving 99950005.
    QTest::newRow("below the range") << "12" << Ids{99950000} << 99950005u;
}

void TestRecvSeq::numbers()
{
    QFETCH(QString, stored);
    QFETCH(Ids, held);
    QFETCH(uint, expected);
    CObjFaxInfoDB db(m_folder->Dir());
    for (uint id : held)
        QVERIFY(db.InsertRecvPool(Recv(id)));
    if (!stored.isNull())
        SetCounter(stored);

    uint32_t seq = 0;
    QCOMPARE(CObjRecvSeq::NewRecvSeq(&db, m_folder->Dir(), &seq), CObjRecvSeq::RECV_SEQ_OK);
    QCOMPARE(uint(seq), expected);
    // The number handed out is saved in decimal as the new counter, so the next call starts after
    // it.
    QCOMPARE(StoredCounter(), std::to_string(expected));
}

void TestRecvSeq::consecutiveFaxesGetConsecutiveNumbers()
{
    CObjFaxInfoDB db(m_folder->Dir());
    uint32_t first = 0;
    uint32_t second = 0;
    QCOMPARE(CObjRecvSeq::NewRecvSeq(&db, m_folder->Dir(), &first), CObjRecvSeq::RECV_SEQ_OK);
    // The fax row comes later, on the GUI thread: the counter alone keeps
    // the second fax off the first one's number.
    QCOMPARE(CObjRecvSeq::NewRecvSeq(&db, m_folder->Dir(), &second), CObjRecvSeq::RECV_SEQ_OK);
    QCOMPARE(first, 99950000u);
    QCOMPARE(second, 99950001u);
}

void TestRecvSeq::fullRangeEndsTheSearch()
{
    CObjFaxInfoDB db(m_folder->Dir());
    QVERIFY(db.BeginTransaction());
    // Fills every number the search can reach, walking the whole range in steps of kStep.
    for (uint32_t id = CObjRecvSeq::kFirst; id <= CObjRecvSeq::kLast; id += CObjRecvSeq::kStep)
        QVERIFY(db.InsertRecvPool(Recv(id)));
    QVERIFY(db.CommitTransaction());
    // Starting at the end of the range makes the search wrap and try the whole range.
    SetCounter("99999999");

    uint32_t seq = 7;
    // With no number free, the result is RANGE_FULL, seq is zeroed and the stored counter stays as
    // it was.
    QCOMPARE(CObjRecvSeq::NewRecvSeq(&db, m_folder->Dir(), &seq), CObjRecvSeq::RECV_SEQ_RANGE_FULL);
    QCOMPARE(seq, 0u);
    QCOMPARE(StoredCounter(), std::string("99999999"));

    // One number free again: the search finds it.
    QVERIFY(db.DeleteByType(99999995, POOL_RECV));
    QCOMPARE(CObjRecvSeq::NewRecvSeq(&db, m_folder->Dir(), &seq), CObjRecvSeq::RECV_SEQ_OK);
    QCOMPARE(seq, 99999995u);
}

void TestRecvSeq::noStoreOrUserYet()
{
    uint32_t seq = 7;
    // A null store is refused, and seq is zeroed even on failure.
    QCOMPARE(CObjRecvSeq::NewRecvSeq(nullptr, m_folder->Dir(), &seq),
             CObjRecvSeq::RECV_SEQ_NO_STORE);
    QCOMPARE(seq, 0u);
    // A database in a folder that does not exist cannot be opened, and it also counts as no store.
    CObjFaxInfoDB closed(m_folder->Dir() + "missing/");
    QCOMPARE(CObjRecvSeq::NewRecvSeq(&closed, m_folder->Dir(), &seq),
             CObjRecvSeq::RECV_SEQ_NO_STORE);
    CObjFaxInfoDB db(m_folder->Dir());
    // An empty user folder gives NO_USER, and no user.xml is created.
    QCOMPARE(CObjRecvSeq::NewRecvSeq(&db, std::string(), &seq), CObjRecvSeq::RECV_SEQ_NO_USER);
    QVERIFY(!QFile::exists(QString::fromStdString(UserXml())));
}

void TestRecvSeq::counterThatCannotBeSavedGivesNoNumber()
{
    CObjFaxInfoDB db(m_folder->Dir());
    SetCounter("99950004");
    // Making the folder read-only keeps the counter from being written.
    ReadOnlyFolder locked(m_folder->FilePath(QString()));
    // Skipped where the lock has no effect, since the save would then succeed.
    if (!locked.IsActive())
        QSKIP("the file system cannot lock the folder here");
    uint32_t seq = 7;
    // A number is handed out only once the counter is saved; otherwise seq is 0 and the stored
    // counter is unchanged.
    QCOMPARE(CObjRecvSeq::NewRecvSeq(&db, m_folder->Dir(), &seq), CObjRecvSeq::RECV_SEQ_NOT_SAVED);
    QCOMPARE(seq, 0u);
    QCOMPARE(StoredCounter(), std::string("99950004"));
}

void TestRecvSeq::twoThreadsNeverShareANumber()
{
    CObjFaxInfoDB db(m_folder->Dir());
    // Results are not checked one by one: a failed call leaves 0, and the final check catches
    // that.
    std::vector<uint32_t> modem(40);
    std::vector<uint32_t> other(40);
    auto take = [&](std::vector<uint32_t>& out)
    {
        for (uint32_t& seq : out)
            CObjRecvSeq::NewRecvSeq(&db, m_folder->Dir(), &seq);
    };
    std::thread first(take, std::ref(modem));
    std::thread second(take, std::ref(other));
    first.join();
    second.join();
    std::set<uint32_t> all(modem.begin(), modem.end());
    all.insert(other.begin(), other.end());
    // 80 distinct values from 80 calls mean that no number went to both threads.
    QCOMPARE(all.size(), size_t(80));
    QVERIFY(all.count(0) == 0);
}

// The GUI thread's list callback writes "user.xml" (as the fax list does
// with its anchors) while the modem thread holds the settings lock and asks
// the store: neither may wait for the other.
static void WriteAnchorPerRow(FAX_INFO_RECV* fax, int, bool end, void* user)
{
    // Writes only for rows, not for the closing call with end set.
    if (!end)
        CXmlSettingsFile::WriteAttrib(*static_cast<std::string*>(user), "Root.UserData", "RecvSync",
                                      std::to_string(fax->fax_seq_id));
}

void TestRecvSeq::listCallbackMayWriteSettingsWhileTheModemNumbers()
{
    CObjFaxInfoDB db(m_folder->Dir());
    // Twenty rows give the list callback something to write for each row.
    for (uint32_t id = 1; id <= 20; ++id)
        QVERIFY(db.InsertRecvPool(Recv(id)));
    std::atomic<bool> done{false};
    // Keeps asking for numbers, and so keeps taking the settings lock, for the whole time the list
    // is being loaded.
    std::thread modem(
        [&]
        {
            uint32_t seq = 0;
            while (!done)
                CObjRecvSeq::NewRecvSeq(&db, m_folder->Dir(), &seq);
        });
    std::string userXml = UserXml();
    // If the two threads waited on each other, the test would hang here rather than fail.
    for (int round = 0; round < 10; ++round)
        db.LoadRecvPoolList("SELECT * FROM tb_RecvPool", WriteAnchorPerRow, &userXml);
    done = true;
    modem.join();
    std::string anchor;
    QVERIFY(CXmlSettingsFile::ReadAttrib(userXml, "Root.UserData", "RecvSync", anchor));
    // The anchor of the last row delivered, id 20, is the final value written.
    QCOMPARE(anchor, std::string("20"));
}

QTEST_GUILESS_MAIN(TestRecvSeq)
#include "TestRecvSeq.moc"
