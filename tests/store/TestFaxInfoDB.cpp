/*
 * Tests CObjFaxInfoDB against real database files, using a fresh temporary user folder for each
 * test. Each test opens the store, drives its public calls, and checks the outcome two ways:
 * through the store and through a RawDb handle that reads the same file directly. Helpers build a
 * fully populated fax for each pool and render a record as one string of every field, so round
 * trips compare whole. Other helpers work out the box counts straight from the rows, using the
 * FaxBoxes conditions. Several tests first write tables, triggers or bytes the way an earlier
 * client did, then open the store to see it upgrade, recount, rebuild or leave the file alone.
 * After each test, cleanup runs SQLite's integrity check on the file left behind, except for the
 * two tests that break it on purpose.
 */
#include "CFaxInfoSchema.h"
#include "CObjFaxInfoDB.h"
#include "CObjRecvSeq.h"
#include "FaxBoxes.h"
#include "GbkCodec.h"
#include "TempUserFolder.h"

#include <QRegularExpression>
#include <QtTest>
#include <atomic>
#include <thread>

// Turns a hex literal into raw bytes, so GBK sequences are written exactly whatever encoding the
// source file is saved in.
static std::string Hex(const char* hex)
{
    return QByteArray::fromHex(hex).toStdString();
}

// Gives the UTF-8 bytes that GBK text should become in the store's converted text columns; the
// tests compare raw column text against this.
static QByteArray Utf8Of(const std::string& gbk)
{
    return GbkCodec::ToUnicode(gbk).toUtf8();
}

// Every field, so two records compare as a whole.
static QString Describe(const FAX_INFO_LOCAL& f)
{
    QStringList parts;
    parts << QString::number(f.fax_seq_id) << QString::number(f.part_tag)
          << QString::number(f.fax_size) << QString::number(f.time_up)
          << QString::number(f.time_fix) << QString::number(f.time_begin)
          << QString::number(f.time_end) << QString::number(f.fax_pages) << QString::number(f.Flags)
          << QString::number(f.fi_state_ind) << QString::number(f.secret_ind)
          << QString::number(f.rep) << QString::number(f.success_mark)
          << QString::number(f.is_send_end) << QString::number(f.total_num)
          << QString::number(f.send_num) << QString::number(f.success_num)
          << QString::number(f.bill_num) << QString::number(f.fax_charge)
          << QString::number(f.pool_type) << QString::number(f.if_money_total)
          << QString::number(f.if_success_total) << QString::number(f.server_cov_seq)
          << QString::number(f.cov_state);
    // Text fields go in as hex, so GBK bytes that are not valid UTF-8 still compare byte for byte,
    // and an empty field adds an empty part rather than vanishing.
    for (const std::string* text :
         {&f.caller, &f.called, &f.user_name, &f.fax_subject, &f.country_info, &f.province_info,
          &f.city_info, &f.vocation_info, &f.AccessoryMd5, &f.cover_name, &f.cover_note,
          &f.cover_to})
        parts << QString::fromLatin1(QByteArray::fromStdString(*text).toHex());
    // The "a:" and "c:" prefixes keep attachments and called numbers apart, so a value that moves
    // from one list to the other changes the string.
    for (const std::string& path : f.attachments)
        parts << "a:" + QString::fromLatin1(QByteArray::fromStdString(path).toHex());
    for (const std::string& number : f.called_nums)
        parts << "c:" + QString::fromStdString(number);
    // Each recipient adds its state, error code, retry count and number in that order, so
    // recipients that come back reordered or with one field lost no longer match.
    for (const FAX_INFO_NUMBER& n : f.numbers)
        parts << QString("n:%1/%2/%3/%4")
                     .arg(n.state_code)
                     .arg(n.error_code)
                     .arg(n.retrytime)
                     .arg(QString::fromStdString(n.num));
    return parts.join(' ');
}

// A fax of the pool with every field set, so a lost field shows.
static FAX_INFO_LOCAL FullFax(int pool, uint32_t id)
{
    // The pool decides which fields are set: created faxes return first, received faxes next, and
    // sent and marketing faxes share the rest.
    FAX_INFO_LOCAL f;
    f.pool_type = pool;
    f.fax_seq_id = id;
    // The time follows the id, e.g. id 50 gives 1700000050; serverFaxesAnUploadIsLookedForAmong
    // relies on this to place faxes before or after a time.
    f.time_up = 1700000000 + id;
    f.fax_size = 20480;
    f.fax_pages = 3;
    f.secret_ind = 1;
    f.fax_subject = Hex("b4abd5e6817c815c"); // 传真 with 0x7C and 0x5C second bytes
    // Created faxes have no part tag, caller or user name; their recipients mirror called_nums,
    // and total_num matches the two numbers.
    if (pool == POOL_CREATE)
    {
        f.Flags = LOCAL_BOX_DRAFT;
        f.time_fix = 1700003600;
        f.AccessoryMd5 = "0123456789ABCDEF0123456789ABCDEF";
        f.attachments = {"/home/u/" + Hex("b1a8b8e6") + ".doc", "/home/u/b.pdf"};
        f.called_nums = {"0755-1", "0755-2"};
        f.total_num = 2;
        f.country_info = Hex("d6d0b9fa");
        f.if_money_total = 12;
        f.if_success_total = 11;
        f.server_cov_seq = 77;
        f.cov_state = 1;
        f.cover_name = "business";
        f.cover_note = Hex("b1b8d7a20a") + "line 2"; // 备注, a line break
        f.cover_to = Hex("b6e0b8f6");                // 多个
        f.numbers = {{0, 0, 0, "0755-1"}, {0, 0, 0, "0755-2"}};
        return f;
    }
    // Every pool other than the created one carries a part tag, caller and user name.
    f.part_tag = 9;
    f.caller = "0755-88888888";
    f.user_name = Hex("d5c5c8fd"); // 张三
    if (pool == POOL_RECV)
    {
        f.Flags = FAX_FLAG_ON_SERVER;
        f.called = "0755-99999999";
        f.time_begin = 1;
        f.time_end = 2;
        // A received fax's single recipient is its own caller.
        f.numbers = {{3, 0, 0, f.caller}};
        return f;
    }
    // Sent and marketing faxes share the times, state and end marks below.
    f.time_fix = 1700003600;
    f.time_begin = 1700000100;
    f.time_end = 1700000200;
    f.fi_state_ind = 1;
    f.success_mark = 1;
    f.is_send_end = true;
    f.cov_state = 3;
    if (pool == POOL_SEND)
    {
        f.rep = 1;
        // Each recipient has a different state, error code and retry count, so a field read back
        // into the wrong place shows.
        f.numbers = {{2, 0, 1, "111"}, {3, 4, 2, "222"}};
        return f;
    }
    // Only marketing faxes reach this point; they take the totals and region fields.
    f.total_num = 100;
    f.send_num = 99;
    f.success_num = 90;
    f.bill_num = 88;
    f.fax_charge = 5000;
    f.country_info = Hex("d6d0b9fa");
    f.province_info = Hex("b9e3b6ab");
    f.city_info = Hex("c9eedbda");
    f.vocation_info = "IT";
    f.if_money_total = 500;
    f.if_success_total = 90;
    return f;
}

// Builds a minimal received fax whose caller follows its id, e.g. Recv(12) has caller "0755-12",
// so the caller tells which row came back. The default flags 8 are those of a fax the server
// holds, as the other tests treat that bit; flags 0 make a modem fax not yet uploaded.
static FAX_INFO_RECV Recv(uint32_t id, uint32_t timeUp = 1700000000, uint16_t flags = 8)
{
    FAX_INFO_RECV fax;
    fax.fax_seq_id = id;
    fax.time_up = timeUp;
    fax.Flags = flags;
    fax.caller = "0755-" + std::to_string(id);
    return fax;
}

// Shared with CollectIds and reset in init, so each test starts counting from nothing.
static std::vector<uint32_t> g_ids;
static int g_endCalls = 0;

// List callback for the received pool: each row appends its id and the end call is counted. A
// failed QCOMPARE here returns only from the callback; it marks the test failed but does not stop
// the list.
static void CollectIds(FAX_INFO_RECV* fax, int pool, bool end, void*)
{
    QCOMPARE(pool, int(POOL_RECV));
    if (end)
        ++g_endCalls;
    else
        g_ids.push_back(fax->fax_seq_id);
}

// Collects the subjects of created faxes into the vector passed as the user pointer; the end call
// is ignored.
static void CollectCreateSubjects(FAX_INFO_CREATE* fax, int, bool end, void* user)
{
    if (!end)
        static_cast<std::vector<std::string>*>(user)->push_back(fax->fax_subject);
}

// The table text of an earlier client: the current one without some columns.
static std::string OldTableSql(const QString& table, const QStringList& missing)
{
    // Starts from the current CREATE TABLE text and deletes each missing column's definition. The
    // schema writes each definition as four tabs, two spaces, the bracketed name, its type up to
    // the next comma, then ", ". A name that is not in the text leaves the text unchanged.
    QString sql = QString::fromStdString(CFaxInfoSchema::CreateTableSql(table.toStdString()));
    for (const QString& column : missing)
        sql.remove(QRegularExpression("\\t{4}  \\[" + column + "\\][^,]*, "));
    return sql.toStdString();
}

// The ids a list hands out, and how often it ended.
struct Listed
{
    QList<uint> ids;
    int ends = 0;
};

// One callback for all four record types. A single Listed can gather several lists in call order,
// and ends counts one per list call.
template <class R> static void ListIds(R* fax, int, bool end, void* user)
{
    auto* listed = static_cast<Listed*>(user);
    if (end)
        ++listed->ends;
    else
        listed->ids << fax->fax_seq_id;
}

// A fax of the pool in the box its flags, end and marks put it in.
static FAX_INFO_LOCAL BoxFax(int pool, uint32_t id, uint16_t flags, bool ended = false,
                             uint8_t mark = 0, uint8_t rep = 0)
{
    // Starts from FullFax so every other field stays set, then overrides only the fields that
    // decide the box.
    FAX_INFO_LOCAL fax = FullFax(pool, id);
    fax.Flags = flags;
    fax.is_send_end = ended;
    fax.success_mark = mark;
    fax.rep = rep;
    return fax;
}

// One fax in each box, three in the recycle box, the pools mixed.
static void OneFaxPerBox(CObjFaxInfoDB& db)
{
    // The tens digit tells the pool: 1-3 received, 11-15 sent, 21-22 marketing, 31-33 created. For
    // example, 12 ended with mark 1 is succeeded, 13 with mark 2 is failed, and 14 with rep 1 is
    // mass, as boxReadsTakeTheBoxRows expects.
    const FAX_INFO_LOCAL faxes[] = {
        BoxFax(POOL_RECV, 1, FAX_FLAG_ON_SERVER),
        BoxFax(POOL_RECV, 2, FAX_FLAG_ON_SERVER | FAX_FLAG_RECYCLE),
        BoxFax(POOL_RECV, 3, 0),
        BoxFax(POOL_SEND, 11, 0),
        BoxFax(POOL_SEND, 12, 0, true, 1, 0),
        BoxFax(POOL_SEND, 13, 0, true, 2, 0),
        BoxFax(POOL_SEND, 14, 0, true, 1, 1),
        BoxFax(POOL_SEND, 15, FAX_FLAG_RECYCLE),
        BoxFax(POOL_MARKET, 21, 0),
        BoxFax(POOL_MARKET, 22, 0, true, 1),
        BoxFax(POOL_CREATE, 31, LOCAL_BOX_DRAFT),
        BoxFax(POOL_CREATE, 32, LOCAL_BOX_WAIT_SEND),
        BoxFax(POOL_CREATE, 33, LOCAL_BOX_WAIT_SEND | FAX_FLAG_RECYCLE),
    };
    // Ids are unique within each pool, so every insert must succeed.
    for (const FAX_INFO_LOCAL& fax : faxes)
        QVERIFY(db.InsertByType(fax));
}

// Keeps the rows' order, so comparing against a list also checks the order the store returned.
template <class R> static QList<uint> IdsOf(const std::vector<R>& rows)
{
    QList<uint> ids;
    for (const R& row : rows)
        ids << row.fax_seq_id;
    return ids;
}

// Qt Test runs each private slot as a test, with init before and cleanup after; a slot named
// x_data supplies the rows that test x runs over.
class TestFaxInfoDB : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newStoreHasItsTablesAsWritten();
    void syncStateStaysWithTheRows();
    void syncProgressOfAnOlderStorePassesTheCheck();
    void reopeningChangesNothing();
    void olderDatabasesGainTheirColumns_data();
    void olderDatabasesGainTheirColumns();
    void secondInsertFailsAndUpdateRewrites();
    void syncWritesNewAndChangedRowsOnly();
    void boxCountsFollowEveryChange();
    void olderDatabaseIsCountedOnOpen();
    void countsOfOtherBoxConditionsAreRedone();
    void updateGivesANewId();
    void sentFaxKeepsItsRecipients();
    void sentFaxAndRecipientsChangeAsOne_data();
    void sentFaxAndRecipientsChangeAsOne();
    void deleteByPool_data();
    void deleteByPool();
    void recycleAndRestoreKeepEveryOtherField_data();
    void recycleAndRestoreKeepEveryOtherField();
    void conversionPoolReadsCreatedFaxes();
    void missingRowLeavesTheRecordAlone();
    void nextCreateSeq();
    void inboxPagesNewestFirst();
    void listCallsEndOnceWhenNothingMatches_data();
    void listCallsEndOnceWhenNothingMatches();
    void cursorOverModemFaxesNotUploaded();
    void boxReadsTakeTheBoxRows_data();
    void boxReadsTakeTheBoxRows();
    void boxPagesAreNewestFirst();
    void faxesThePartsWaitOn();
    void serverFaxesAnUploadIsLookedForAmong();
    void faxSetAsideKeepsItsRecipientsAndPageText_data();
    void faxSetAsideKeepsItsRecipientsAndPageText();
    void localIdsByPool_data();
    void localIdsByPool();
    void sendsEndedSince_data();
    void sendsEndedSince();
    void hasServerFaxes_data();
    void hasServerFaxes();
    void textsRoundTripAndAreStoredAsUtf8_data();
    void textsRoundTripAndAreStoredAsUtf8();
    void readsTheOlderThreeByteForm();
    void attachmentNamesOutsideGbk();
    void boundValuesAreNeverSql();
    void queryIntWithoutAnswerIsZero();
    void failedCommitRollsBack();
    void storeThatCouldNotOpenFailsEveryCall();
    void brokenFileIsLeftAlone();
    void modemThreadReadsWhileGuiThreadWrites();

private:
    // Created anew in init, so every test opens its store in an empty folder and finds the file
    // through it.
    std::unique_ptr<TempUserFolder> m_folder;
};

void TestFaxInfoDB::init()
{
    m_folder = std::make_unique<TempUserFolder>();
    // A folder that could not be made stops the test before any store is touched.
    QVERIFY(m_folder->IsValid());
    // Without these resets, rows and end calls from an earlier test would carry over into the next
    // one's counts.
    g_ids.clear();
    g_endCalls = 0;
}

// Every store a test leaves behind is sound to SQLite's own check, but for
// the files the tests break on purpose.
void TestFaxInfoDB::cleanup()
{
    // The current test's name decides whether the file is checked.
    const QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (name == "storeThatCouldNotOpenFailsEveryCall" || name == "brokenFileIsLeftAlone" ||
        !QFile::exists(m_folder->FilePath("Data/FaxInfo.db")))
        return;
    // RawDb opens the same file on its own, so the check sees what is on disk rather than what the
    // store reports.
    RawDb raw(m_folder->FaxInfoDbPath());
    QCOMPARE(raw.Column("PRAGMA integrity_check;"), QList<QByteArray>{"ok"});
}

static const QMap<QString, QStringList>& CurrentColumns()
{
    // Column names per table in declared order, as the current schema lays them out. A new store
    // must match the order exactly; an upgraded one is compared after sorting.
    static const QMap<QString, QStringList> columns = {
        {"tb_RecvPool",
         {"fax_seq_id", "part_tag", "time_up", "time_begin", "time_end", "fax_size", "fax_pages",
          "Flags", "secret_ind", "state_code", "user_name", "caller", "called", "fax_remarks",
          "upload_began"}},
        {"tb_SendPool",
         {"fax_seq_id", "part_tag", "time_up", "time_begin", "time_end", "time_fix", "fax_size",
          "fax_pages", "secret_ind", "fi_state_ind", "rep", "success_mark", "is_send_end", "Flags",
          "user_name", "caller", "fax_subject", "cov_status"}},
        {"tb_MarketPool",
         {"fax_seq_id",     "part_tag",         "time_up",       "time_begin", "time_end",
          "time_fix",       "fax_size",         "fax_pages",     "secret_ind", "fi_state_ind",
          "total_num",      "send_num",         "success_num",   "bill_num",   "fax_charge",
          "success_mark",   "is_send_end",      "Flags",         "user_name",  "caller",
          "fax_subject",    "country_info",     "province_info", "city_info",  "vocation_info",
          "if_money_total", "if_success_total", "cov_status"}},
        {"tb_Number", {"fax_seq_id", "state_code", "error_code", "retrytime", "num"}},
        {"tb_CreatePool",
         {"fax_seq_id",     "time_up",          "time_fix",       "fax_size",
          "fax_pages",      "total_num",        "secret_ind",     "Flags",
          "fax_subject",    "AccessoryMd5",     "AccessorySum",   "CalledSum",
          "country_info",   "province_info",    "city_info",      "vocation_info",
          "if_money_total", "if_success_total", "server_cov_seq", "server_cov_state",
          "cover_name",     "cover_note",       "cover_to",       "send_asked",
          "upload_began"}},
    };
    return columns;
}

static QStringList ColumnsOf(RawDb& raw, const QString& table)
{
    QStringList names;
    // table_info lists columns in declaration order. The table name is spliced into the text,
    // which only these fixed names ever reach.
    for (const QByteArray& name :
         raw.Column("SELECT name FROM pragma_table_info('" + table.toStdString() + "');"))
        names << QString::fromUtf8(name);
    return names;
}

// A box's position and the progress of its unfinished sync: the progress
// lasts while the position and the server's sequence stay, per box, and
// both survive the store being closed.
void TestFaxInfoDB::syncStateStaysWithTheRows()
{
    using Ids = std::vector<uint32_t>;
    {
        CObjFaxInfoDB db(m_folder->Dir());
        // Preset to 7 to show that a failed read leaves the out value untouched.
        uint32_t anchor = 7;
        QVERIFY(!db.GetSyncAnchor(POOL_SEND, &anchor)); // no record yet
        QCOMPARE(anchor, 7u);
        QVERIFY(db.SetSyncAnchor(POOL_SEND, 40));
        QVERIFY(db.AddSyncProgress(POOL_SEND, 500, {11, 12}));
        // Progress is kept per pool: the same server sequence 500 holds separate id lists for the
        // send and receive pools.
        QVERIFY(db.AddSyncProgress(POOL_RECV, 500, {13}));
        // Setting the position it already holds does not count as a move.
        QVERIFY(db.SetSyncAnchor(POOL_SEND, 40)); // the same position: progress kept
        QCOMPARE(db.SyncProgress(POOL_SEND, 500), (Ids{11, 12}));
    }
    // A second store on the same folder reads the state back from the file.
    CObjFaxInfoDB db(m_folder->Dir());
    uint32_t anchor = 0;
    QVERIFY(db.GetSyncAnchor(POOL_SEND, &anchor));
    QCOMPARE(anchor, 40u);
    QCOMPARE(db.SyncProgress(POOL_SEND, 500), (Ids{11, 12}));
    // Asking with a different server sequence returns nothing and drops what was stored for the
    // old one.
    QCOMPARE(db.SyncProgress(POOL_SEND, 600), Ids{}); // the server moved on...
    QCOMPARE(db.SyncProgress(POOL_SEND, 500), Ids{}); // ...and the old progress is gone
    // The receive pool had no position yet, so setting one is a move, and its progress for
    // sequence 500 goes.
    QVERIFY(db.SetSyncAnchor(POOL_RECV, 500));        // the position moved: progress done
    QCOMPARE(db.SyncProgress(POOL_RECV, 500), Ids{});
}

// Earlier clients made tb_SyncProgress WITHOUT ROWID, which SQLite 3.40's
// check reports as damaged: the table is made anew, its rows kept.
void TestFaxInfoDB::syncProgressOfAnOlderStorePassesTheCheck()
{
    {
        CObjFaxInfoDB db(m_folder->Dir());
        QVERIFY(db.SetSyncAnchor(POOL_SEND, 40));
    }
    {
        RawDb raw(m_folder->FaxInfoDbPath());
        // Rebuilds the table as an earlier client laid it out, with rows in it; pool 1 is the send
        // pool and 0 the receive pool, as the reads below show.
        QVERIFY(raw.Exec("DROP TABLE tb_SyncProgress;"));
        QVERIFY(raw.Exec("CREATE TABLE [tb_SyncProgress] (pool INTEGER NOT NULL, target_seq "
                         "INTEGER NOT NULL, fax_seq_id INTEGER NOT NULL, PRIMARY KEY (pool, "
                         "fax_seq_id)) WITHOUT ROWID;"));
        QVERIFY(raw.Exec("INSERT INTO tb_SyncProgress VALUES (1,500,11),(1,500,12),(0,70,3);"));
    }
    {
        // Opening rebuilds the table; every row must survive with its pool, sequence and id.
        CObjFaxInfoDB db(m_folder->Dir());
        QCOMPARE(db.SyncProgress(POOL_SEND, 500), (std::vector<uint32_t>{11, 12}));
        QCOMPARE(db.SyncProgress(POOL_RECV, 70), (std::vector<uint32_t>{3}));
        uint32_t anchor = 0;
        QVERIFY(db.GetSyncAnchor(POOL_SEND, &anchor));
        QCOMPARE(anchor, 40u);
    }
    RawDb raw(m_folder->FaxInfoDbPath());
    // The full-text index's own tables are SQLite's to lay out.
    QCOMPARE(raw.Int("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%WITHOUT ROWID%' AND "
                     "name NOT LIKE 'tb_FaxSearch_%';"),
             0);
    // The rebuilt file now passes the check that the older layout failed.
    QCOMPARE(raw.Column("PRAGMA integrity_check;"), QList<QByteArray>{"ok"});
}

void TestFaxInfoDB::newStoreHasItsTablesAsWritten()
{
    {
        CObjFaxInfoDB db(m_folder->Dir());
        QVERIFY(db.IsOpen());
    }
    RawDb raw(m_folder->FaxInfoDbPath());
    // Ordering by rowid gives creation order. The last four names are the full-text table's own
    // tables, made along with tb_FaxSearch.
    QCOMPARE(
        raw.Column("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid;"),
        (QList<QByteArray>{"tb_RecvPool", "tb_SendPool", "tb_MarketPool", "tb_Number",
                           "tb_CreatePool", "tb_SyncAnchor", "tb_SyncProgress", "tb_BoxCount",
                           "tb_SearchPending", "tb_FaxText", "tb_FaxSearch", "tb_FaxSearch_data",
                           "tb_FaxSearch_idx", "tb_FaxSearch_content", "tb_FaxSearch_config"}));
    // Every table's columns must appear in exactly the declared order.
    for (auto it = CurrentColumns().begin(); it != CurrentColumns().end(); ++it)
        QCOMPARE(ColumnsOf(raw, it.key()), it.value());

    // The texts themselves, tabs and all, as every client has written them.
    QCOMPARE(raw.Text("SELECT sql FROM sqlite_master WHERE name='tb_Number';"),
             QByteArray("CREATE TABLE [tb_Number] (\t\t\t\t  [fax_seq_id] INTEGER(4) NOT NULL, "
                        "\t\t\t\t  [state_code] TINYINT(1) NOT NULL, \t\t\t\t  [error_code] "
                        "TINYINT(1) NOT NULL, \t\t\t\t  [retrytime] INTEGER(4) NOT NULL, "
                        "\t\t\t\t  [num] CHAR(32) NOT NULL)"));
    // The created pool's text is checked only at its start and end; CurrentColumns covers the
    // columns in between.
    const QByteArray create = raw.Text("SELECT sql FROM sqlite_master WHERE name='tb_CreatePool';");
    QVERIFY(create.startsWith("CREATE TABLE [tb_CreatePool] (\t\t\t\t  [fax_seq_id] INTEGER(4) "
                              "NOT NULL ON CONFLICT FAIL, \t\t\t\t  [time_up]"));
    QVERIFY(create.endsWith(", \t\t\t\t  [send_asked] TINYINT(1) NOT NULL DEFAULT 0, "
                            "\t\t\t\t  [upload_began] INTEGER(4) NOT NULL DEFAULT 0, "
                            "\t\t\t\t  CONSTRAINT [sqlite_autoindex_tb_CreatePool_1] PRIMARY KEY "
                            "([fax_seq_id]))"));
    // The recipients are found by their fax without reading the whole table.
    QCOMPARE(raw.Text("SELECT sql FROM sqlite_master WHERE type='index' AND "
                      "tbl_name='tb_Number';"),
             QByteArray("CREATE INDEX [idx_Number_fax_seq_id] ON [tb_Number] ([fax_seq_id])"));
}

void TestFaxInfoDB::reopeningChangesNothing()
{
    {
        CObjFaxInfoDB db(m_folder->Dir());
        QVERIFY(db.InsertRecvPool(Recv(1)));
    }
    QList<QByteArray> before;
    {
        RawDb raw(m_folder->FaxInfoDbPath());
        // Captures the text of every table, index and trigger as the first open left them.
        before = raw.Column("SELECT sql FROM sqlite_master ORDER BY name;");
    }
    // A second open, plus a read, must not rewrite any of that text.
    CObjFaxInfoDB db(m_folder->Dir());
    FAX_INFO_RECV back;
    QVERIFY(db.SelectRecvPool(1, &back));
    RawDb raw(m_folder->FaxInfoDbPath());
    QCOMPARE(raw.Column("SELECT sql FROM sqlite_master ORDER BY name;"), before);
}

void TestFaxInfoDB::olderDatabasesGainTheirColumns_data()
{
    // Each column lists, per table, the columns an earlier client lacked; later rows lack fewer.
    QTest::addColumn<QStringList>("createMissing");
    QTest::addColumn<QStringList>("marketMissing");
    QTest::addColumn<QStringList>("sendMissing");
    QTest::addColumn<QStringList>("recvMissing");
    const QStringList modem{"upload_began"};
    const QStringList totals{"if_money_total", "if_success_total"};
    const QStringList conversion{"server_cov_seq", "server_cov_state"};
    const QStringList cover{"cover_name", "cover_note", "cover_to", "send_asked", "upload_began"};
    // The earliest layout: the created pool lacks nine columns (two totals, two conversion, five
    // cover and mark columns), and the marketing pool lacks both totals and cov_status.
    QTest::newRow("before the totals")
        << totals + conversion + cover << totals + QStringList{"cov_status"}
        << QStringList{"cov_status"} << modem;
    QTest::newRow("before the conversion columns")
        << conversion + cover << QStringList{"cov_status"} << QStringList{"cov_status"} << modem;
    // An earlier upgrade that stopped half-way: the marketing table has one
    // of the totals already. It still gets the other one.
    QTest::newRow("marketing table half upgraded")
        << totals + conversion + cover << QStringList{"if_success_total", "cov_status"}
        << QStringList{"cov_status"} << modem;
    QTest::newRow("before the cover page") << cover << QStringList() << QStringList() << modem;
    QTest::newRow("before the send mark")
        << QStringList{"send_asked", "upload_began"} << QStringList() << QStringList() << modem;
    QTest::newRow("before the upload mark")
        << QStringList{"upload_began"} << QStringList() << QStringList() << modem;
    QTest::newRow("before the modem upload mark")
        << QStringList() << QStringList() << QStringList() << modem;
}

void TestFaxInfoDB::olderDatabasesGainTheirColumns()
{
    QFETCH(QStringList, createMissing);
    QFETCH(QStringList, marketMissing);
    QFETCH(QStringList, sendMissing);
    QFETCH(QStringList, recvMissing);
    {
        // The tables are made through RawDb before any store opens, so the store finds them as it
        // would on an older file, and only upgrades.
        RawDb raw(m_folder->FaxInfoDbPath());
        // Tables not listed here are left for the store to create on open.
        QVERIFY(raw.Exec(OldTableSql("tb_CreatePool", createMissing)));
        QVERIFY(raw.Exec(OldTableSql("tb_MarketPool", marketMissing)));
        QVERIFY(raw.Exec(OldTableSql("tb_SendPool", sendMissing)));
        QVERIFY(raw.Exec(OldTableSql("tb_RecvPool", recvMissing)));
        // A modem fax not uploaded yet, and one the server holds.
        QVERIFY(raw.Exec("INSERT INTO tb_RecvPool (fax_seq_id,part_tag,time_up,time_begin,"
                         "time_end,fax_size,fax_pages,Flags,secret_ind,state_code,user_name,"
                         "caller,called,fax_remarks) VALUES (99950001,0,1,0,0,3000,2,0,0,0,'',"
                         "'075512345678','',''),(1001,0,1,0,0,100,1,8,0,0,'','c','','');"));
        // AccessorySum and CalledSum hold their lists in stored form; 'a.doc|' reads back as the
        // one attachment "a.doc".
        QVERIFY(raw.Exec("INSERT INTO tb_CreatePool (fax_seq_id,time_up,time_fix,fax_size,"
                         "fax_pages,total_num,secret_ind,Flags,fax_subject,AccessoryMd5,"
                         "AccessorySum,CalledSum,country_info,province_info,city_info,"
                         "vocation_info) VALUES (3,1,0,100,1,1,0,2,'old','','a.doc|',"
                         "'<1>;','','','','');"));
        // A sent fax written without cov_status, which the upgrade must supply.
        QVERIFY(raw.Exec("INSERT INTO tb_SendPool (fax_seq_id,part_tag,time_up,time_begin,"
                         "time_end,time_fix,fax_size,fax_pages,secret_ind,fi_state_ind,rep,"
                         "success_mark,is_send_end,Flags,user_name,caller,fax_subject) VALUES "
                         "(4,0,1,0,0,0,100,1,0,1,0,1,1,0,'u','c','s');"));
    }
    CObjFaxInfoDB db(m_folder->Dir());
    RawDb raw(m_folder->FaxInfoDbPath());
    for (const QString table : {"tb_CreatePool", "tb_MarketPool", "tb_SendPool", "tb_RecvPool"})
    {
        QStringList columns = ColumnsOf(raw, table);
        QStringList expected = CurrentColumns()[table];
        // Sizes are compared first so a duplicated column cannot hide behind the sorted
        // comparison.
        QCOMPARE(columns.size(), expected.size());
        std::sort(columns.begin(), columns.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(columns, expected);
    }
    // Appended at the end, in the order they were added over the years.
    const QStringList created = ColumnsOf(raw, "tb_CreatePool");
    // New columns go at the end in createMissing's order. For "before the send mark", the last two
    // columns must be send_asked then upload_began.
    QCOMPARE(created.mid(created.size() - createMissing.size()), createMissing);

    FAX_INFO_CREATE create;
    QVERIFY(db.SelectCreatePool(3, &create));
    QCOMPARE(create.fax_subject, std::string("old"));
    // The added columns give the old row their defaults: 0 totals, 0 sequence, and -1 for the
    // conversion state.
    QCOMPARE(create.if_money_total, 0);
    QCOMPARE(create.server_cov_seq, 0);
    QCOMPARE(int(create.server_cov_state), -1);
    QCOMPARE(create.attachments, std::vector<std::string>{"a.doc"});
    QVERIFY(create.cover_name.empty() && create.cover_note.empty() && create.cover_to.empty());
    // An outbox fax of an older client was never marked as asked to be sent:
    // a restart leaves it waiting, until a send marks it.
    QCOMPARE(db.OutboxIdsAskedToSend(), std::vector<uint32_t>{});
    QVERIFY(db.SetSendAsked(3, true));
    QCOMPARE(db.OutboxIdsAskedToSend(), std::vector<uint32_t>{3});
    // Nor did any upload of it reach the server unanswered.
    QCOMPARE(db.UploadBeganOf(POOL_CREATE, 3), 0u);
    QVERIFY(db.SetUploadBegan(POOL_CREATE, 3, 1700000123));
    QCOMPARE(db.UploadBeganOf(POOL_CREATE, 3), 1700000123u);
    FAX_INFO_SEND send;
    QVERIFY(db.SelectSendPool(4, &send));
    // The old sent row, lacking cov_status, reads back 3.
    QCOMPARE(int(send.cov_status), 3);
    // The received faxes stay as they were; the modem fax of an older
    // client still waits for its upload, which never reached the server.
    const QStringList received = ColumnsOf(raw, "tb_RecvPool");
    // All rows share the same receive layout: only upload_began is added at the end.
    QCOMPARE(received.mid(received.size() - recvMissing.size()), recvMissing);
    FAX_INFO_RECV modem;
    QVERIFY(db.SelectRecvPool(99950001, &modem));
    QCOMPARE(modem.caller, std::string("075512345678"));
    QCOMPARE(modem.fax_size, 3000u);
    QVERIFY(db.SelectRecvPool(1001, &modem));
    // Only the fax without the server bit counts as not on the server; 1001 carries flags 8.
    QCOMPARE(db.RecvIdsNotOnServer(), std::vector<uint32_t>{99950001});
    QCOMPARE(db.UploadBeganOf(POOL_RECV, 99950001), 0u);
    QVERIFY(db.SetUploadBegan(POOL_RECV, 99950001, 1700000123));
    QCOMPARE(db.UploadBeganOf(POOL_RECV, 99950001), 1700000123u);

    // Every pool takes new faxes whole after the upgrade.
    const FAX_INFO_LOCAL market = FullFax(POOL_MARKET, 6);
    QVERIFY(db.InsertByType(market));
    FAX_INFO_LOCAL back;
    QVERIFY(db.SelectByType(6, POOL_MARKET, &back));
    QCOMPARE(Describe(back), Describe(market));
}

// An upload cut before the server's answer is looked for among the server's
// faxes that came after it began: none of the local ranges (sent through
// the modem, set aside), none older.
void TestFaxInfoDB::serverFaxesAnUploadIsLookedForAmong()
{
    CObjFaxInfoDB db(m_folder->Dir());
    const uint32_t since = 1700000050; // FullFax's time_up is 1700000000 + id
    // Each id goes into both the send and marketing pools. The two ids from the local ranges must
    // be left out whatever their times.
    for (const uint32_t id :
         {49u, 50u, 60u, CObjFaxInfoDB::kLocalSendFirst, CObjFaxInfoDB::kSetAsideFirst})
    {
        QVERIFY(db.InsertByType(BoxFax(POOL_SEND, id, 0)));
        QVERIFY(db.InsertByType(BoxFax(POOL_MARKET, id, 0)));
    }
    const std::vector<FAX_INFO_SEND> sent = db.ServerSendsSince(since);
    // 49 lies before since (1700000049 < 1700000050), while 50 equals it and is kept, so the bound
    // is inclusive.
    QCOMPARE(IdsOf(sent), (QList<uint>{50, 60}));
    // The rows come back with their recipients loaded.
    QCOMPARE(sent.front().numbers.size(), size_t(2));
    QCOMPARE(IdsOf(db.ServerMarketSendsSince(since)), (QList<uint>{50, 60}));

    QVERIFY(db.InsertByType(BoxFax(POOL_CREATE, 5, LOCAL_BOX_WAIT_SEND)));
    QCOMPARE(db.UploadBeganOf(POOL_CREATE, 5), 0u);
    QVERIFY(db.SetUploadBegan(POOL_CREATE, 5, since));
    FAX_INFO_CREATE created;
    QVERIFY(db.SelectCreatePool(5, &created));
    QVERIFY(db.UpdateCreatePool(5, created)); // a rewrite of the row keeps the mark
    QCOMPARE(db.UploadBeganOf(POOL_CREATE, 5), since);
    QVERIFY(db.SetUploadBegan(POOL_CREATE, 5, 0));
    QCOMPARE(db.UploadBeganOf(POOL_CREATE, 5), 0u);
    // An id with no row reads 0, not a failure.
    QCOMPARE(db.UploadBeganOf(POOL_CREATE, 6), 0u);

    // A modem fax goes up from the received pool: looked for among the
    // received faxes the server took, not among those of the modem.
    const uint32_t modem = CObjRecvSeq::kFirst;
    for (const uint32_t id : {49u, 50u, 60u})
        QVERIFY(db.InsertRecvPool(Recv(id, 1700000000 + id)));
    // The modem fax's time, since + 100, would qualify on its own; its flags of 0 keep it out of
    // the server's faxes.
    QVERIFY(db.InsertRecvPool(Recv(modem, since + 100, 0)));
    QCOMPARE(IdsOf(db.ServerRecvsSince(since)), (QList<uint>{50, 60}));
    QVERIFY(db.SetUploadBegan(POOL_RECV, modem, since));
    FAX_INFO_RECV received;
    QVERIFY(db.SelectRecvPool(modem, &received));
    QVERIFY(db.UpdateRecvPool(modem, received)); // a rewrite of the row keeps the mark
    QCOMPARE(db.UploadBeganOf(POOL_RECV, modem), since);
    // The mark is per pool: the same id in the created pool reads 0.
    QCOMPARE(db.UploadBeganOf(POOL_CREATE, modem), 0u);
    // Once the server holds it, no upload of it is pending.
    QVERIFY(db.SetRecvOnServer(modem));
    // Marking the fax as on the server clears its pending upload time.
    QCOMPARE(db.UploadBeganOf(POOL_RECV, modem), 0u);
    // The other pools' faxes never go up.
    QVERIFY(!db.SetUploadBegan(POOL_SEND, 50, since));
    QCOMPARE(db.UploadBeganOf(POOL_SEND, 50), 0u);
}

void TestFaxInfoDB::faxSetAsideKeepsItsRecipientsAndPageText_data()
{
    QTest::addColumn<int>("pool");
    QTest::newRow("sent") << int(POOL_SEND);
    QTest::newRow("marketing") << int(POOL_MARKET);
}

// The server gave a stored fax's id to a new one: the stored fax moves to
// the set-aside range whole (its recipients, the text read off its pages,
// its search entry), one id after another, and the server's id is free.
void TestFaxInfoDB::faxSetAsideKeepsItsRecipientsAndPageText()
{
    QFETCH(int, pool);
    CObjFaxInfoDB db(m_folder->Dir());
    const FAX_INFO_LOCAL earlier = FullFax(pool, 1006);
    QVERIFY(db.InsertByType(earlier));
    // Page text is stored for page 1 in the search index under the fax's pool and id.
    QVERIFY(db.SearchIndex().SetPageText(pool, 1006, 1, "Angebot Nummer 17"));

    // The first fax set aside takes the start of the set-aside range.
    const uint32_t aside = db.SetAsideServerFax(pool, 1006);
    QCOMPARE(aside, CObjFaxInfoDB::kSetAsideFirst);
    QVERIFY(CObjFaxInfoDB::IsLocalId(pool, aside));
    FAX_INFO_LOCAL moved;
    // The old id no longer has a row.
    QVERIFY(!db.SelectByType(1006, pool, &moved));
    QVERIFY(db.SelectByType(aside, pool, &moved));
    FAX_INFO_LOCAL expected = earlier;
    expected.fax_seq_id = aside;
    // Every field but the id is unchanged, recipients included.
    QCOMPARE(Describe(moved), Describe(expected));
    QCOMPARE(db.SearchIndex().PageTexts(pool, aside),
             std::vector<std::string>{"Angebot Nummer 17"});
    // The page text moved with the fax rather than being copied.
    QVERIFY(db.SearchIndex().PageTexts(pool, 1006).empty());

    QVERIFY(db.InsertByType(FullFax(pool, 1006))); // the new fax takes the id
    // Set-aside ids go one after another: the second one takes kSetAsideFirst + 1.
    QCOMPARE(db.SetAsideServerFax(pool, 1006), CObjFaxInfoDB::kSetAsideFirst + 1);
    // Once set aside, the old id has no row, so there is nothing to move and 0 comes back.
    QCOMPARE(db.SetAsideServerFax(pool, 1006), 0u); // nothing stored under it now
    // The receive pool's faxes are never set aside.
    QCOMPARE(db.SetAsideServerFax(POOL_RECV, 1), 0u);
}

void TestFaxInfoDB::localIdsByPool_data()
{
    QTest::addColumn<int>("pool");
    QTest::addColumn<uint>("id");
    QTest::addColumn<bool>("local");
    const uint modemSent = CObjFaxInfoDB::kLocalSendFirst;
    const uint asideOrReceived = CObjFaxInfoDB::kSetAsideFirst;
    QTest::newRow("modem fax not uploaded yet") << int(POOL_RECV) << asideOrReceived << true;
    QTest::newRow("received fax of the server") << int(POOL_RECV) << 1017u << false;
    // In the receive pool, the modem send range is a server id: the ranges are judged per pool.
    QTest::newRow("received fax numbered like a modem send")
        << int(POOL_RECV) << modemSent << false;
    QTest::newRow("fax sent through the modem") << int(POOL_SEND) << modemSent << true;
    QTest::newRow("sent fax set aside") << int(POOL_SEND) << asideOrReceived << true;
    QTest::newRow("sent fax of the server") << int(POOL_SEND) << 3001u << false;
    QTest::newRow("marketing fax set aside") << int(POOL_MARKET) << asideOrReceived << true;
    // A created fax is never local by this test, even with an id in the set-aside range.
    QTest::newRow("created fax") << int(POOL_CREATE) << asideOrReceived << false;
}

// The local ranges of the pools share numbers: the pool tells an id the
// server never gave from one it did.
void TestFaxInfoDB::localIdsByPool()
{
    QFETCH(int, pool);
    QFETCH(uint, id);
    QFETCH(bool, local);
    QCOMPARE(CObjFaxInfoDB::IsLocalId(pool, id), local);
}

void TestFaxInfoDB::secondInsertFailsAndUpdateRewrites()
{
    CObjFaxInfoDB db(m_folder->Dir());
    FAX_INFO_RECV first = Recv(10);
    QVERIFY(db.InsertRecvPool(first));
    FAX_INFO_RECV second = Recv(10);
    second.fax_pages = 7;
    second.Flags = FAX_FLAG_ON_SERVER | FAX_FLAG_RECYCLE;
    // The duplicate insert is refused, and the stored row keeps its 0 pages.
    QVERIFY(!db.InsertRecvPool(second));
    FAX_INFO_RECV back;
    QVERIFY(db.SelectRecvPool(10, &back));
    QCOMPARE(int(back.fax_pages), 0);
    // The update rewrites every field, flags included.
    QVERIFY(db.UpdateRecvPool(10, second));
    QVERIFY(db.SelectRecvPool(10, &back));
    QCOMPARE(int(back.fax_pages), 7);
    QCOMPARE(int(back.Flags), FAX_FLAG_ON_SERVER | FAX_FLAG_RECYCLE);
    // No row of that id: nothing to change, and that is no failure.
    QVERIFY(db.UpdateRecvPool(11, Recv(11)));
    QVERIFY(!db.SelectRecvPool(11, &back));
}

// The rows a sync rewrites, as a trigger of the test logs them.
static QList<QByteArray> LoggedUpdates(RawDb& raw)
{
    // Rowid order gives the order in which the updates happened.
    return raw.Column("SELECT id FROM test_updates ORDER BY rowid;");
}

void TestFaxInfoDB::syncWritesNewAndChangedRowsOnly()
{
    CObjFaxInfoDB db(m_folder->Dir());
    // The first sync inserts all three rows.
    QVERIFY(db.SyncRecvRows({Recv(1), Recv(2), Recv(3)}));
    RawDb raw(m_folder->FaxInfoDbPath());
    // The trigger is added after the first sync, so only later rewrites are logged. It fires on
    // every updated row even when the values are equal, so an empty log proves no row was
    // rewritten.
    QVERIFY(raw.Exec("CREATE TABLE test_updates (id INTEGER);"
                     "CREATE TRIGGER test_log AFTER UPDATE ON tb_RecvPool BEGIN "
                     "INSERT INTO test_updates VALUES (NEW.fax_seq_id); END;"));

    // The same list again: nothing is written.
    QVERIFY(db.SyncRecvRows({Recv(1), Recv(2), Recv(3)}));
    QCOMPARE(LoggedUpdates(raw), QList<QByteArray>());

    // One changed, one new (listed twice), the rest as stored.
    FAX_INFO_RECV changed = Recv(2);
    changed.fax_pages = 7;
    FAX_INFO_RECV fresh = Recv(4);
    // The fresh fax, listed twice, is inserted once; its second copy matches the stored row, so it
    // logs no update and the count is 4.
    QVERIFY(db.SyncRecvRows({Recv(1), changed, fresh, Recv(3), fresh}));
    QCOMPARE(LoggedUpdates(raw), QList<QByteArray>{"2"});
    FAX_INFO_RECV back;
    QVERIFY(db.SelectRecvPool(2, &back));
    QCOMPARE(int(back.fax_pages), 7);
    QCOMPARE(raw.Int("SELECT count(*) FROM tb_RecvPool;"), 4);

    // A sent fax keeps what keepStored takes from the stored row.
    FAX_INFO_SEND sent;
    sent.fax_seq_id = 9;
    sent.numbers = {{2, 0, 1, "111"}, {3, 4, 2, "222"}};
    // With no keepStored, the stored row takes the listed recipients as they are.
    QVERIFY(db.SyncSendRows({sent}, nullptr));
    FAX_INFO_SEND relisted = sent;
    relisted.numbers = {{3, 0, 0, "111"}};
    // The callback appends the stored row's last recipient, "222" with state 3, error 4 and retry
    // 2, to the relisted "111". The stored fax ends with both recipients, "111" now in state 3.
    QVERIFY(db.SyncSendRows({relisted}, [](const FAX_INFO_SEND& stored, FAX_INFO_SEND& row)
                            { row.numbers.push_back(stored.numbers.back()); }));
    FAX_INFO_SEND sentBack;
    QVERIFY(db.SelectSendPool(9, &sentBack));
    QCOMPARE(int(sentBack.numbers.size()), 2);
    QCOMPARE(sentBack.numbers[0].num, std::string("111"));
    QCOMPARE(int(sentBack.numbers[0].state_code), 3);
    QCOMPARE(sentBack.numbers[1].num, std::string("222"));
}

// The rows of a pool in any of the boxes, each once; empty when none of
// them shows the pool's rows.
static std::string CountOfAny(const std::vector<FaxBoxCatalogue::Box>& boxes, int pool)
{
    std::string any;
    for (FaxBoxCatalogue::Box box : boxes)
    {
        // FaxBoxes::Where gives a box's condition for one pool, or an empty string when the box
        // holds none of that pool's rows.
        const std::string where = FaxBoxes::Where(box, pool);
        if (!where.empty())
            any += (any.empty() ? "(" : " OR (") + where + ")";
    }
    if (any.empty())
        return std::string();
    return std::string("SELECT COUNT(*) FROM ") + FaxBoxes::TableOf(pool) + " WHERE " + any;
}

// The box counts taken from the rows themselves, by the boxes' own
// conditions, in the order of the window's count slots (none: a slot kept
// 0; the sent box counts each fax of the boxes below it once).
static std::string CountedFromRows()
{
    using B = FaxBoxCatalogue;
    // Eleven slots in order. Slot 3 has no box and always reads 0, and slot 5 sums the four boxes
    // under the sent box.
    const std::vector<std::vector<B::Box>> boxesOfSlot = {
        {B::Inbox},     {B::Outbox},
        {B::Drafts},    {},
        {B::Recycle},   {B::Sending, B::Succeeded, B::Failed, B::Mass},
        {B::Succeeded}, {B::Sending},
        {B::Failed},    {B::Mass},
        {B::Marketing}};
    std::string sql = "SELECT ";
    for (size_t i = 0; i < boxesOfSlot.size(); ++i)
    {
        std::string sum;
        for (int pool : FaxBoxes::PoolsWithTable())
        {
            const std::string one = CountOfAny(boxesOfSlot[i], pool);
            if (!one.empty())
                sum += (sum.empty() ? "(" : "+(") + one + ")";
        }
        // Each slot sums its per-pool counts, e.g. "(SELECT COUNT(*) FROM ...)+(SELECT COUNT(*)
        // FROM ...)"; a slot that no pool shows becomes "0".
        sql += (i == 0 ? "" : ",") + (sum.empty() ? std::string("0") : sum);
    }
    return sql + ";";
}

// Faxes of every pool in every state a box tells apart: 1 + i % n varies
// each column on its own.
static void FillEveryBox(CObjFaxInfoDB& db)
{
    for (uint32_t i = 1; i <= 60; ++i)
    {
        for (int pool : {POOL_RECV, POOL_SEND, POOL_MARKET, POOL_CREATE})
        {
            FAX_INFO_LOCAL fax = FullFax(pool, i);
            // The ternary binds loosest, so "| (i % 2)" applies only to the non-created pools. For
            // example, i = 9 gives 4|1 = 5, and i = 10 gives 8; a created fax with i = 9 gets
            // flags 2.
            fax.Flags = uint16_t(pool == POOL_CREATE ? i % 7 : (i % 3 == 0 ? 4 : 8) | (i % 2));
            // Every fourth fax is left unended.
            fax.is_send_end = i % 4 != 0;
            // The mark cycles 0, 0, 1, 1, 2, 2, 3, 3 as i rises.
            fax.success_mark = uint8_t((i / 2) % 4); // 3: some numbers failed
            // Every fifth fax is marked as a repeat.
            fax.rep = uint8_t(i % 5 == 0);
            QVERIFY(db.InsertByType(fax));
        }
    }
}

void TestFaxInfoDB::boxCountsFollowEveryChange()
{
    CObjFaxInfoDB db(m_folder->Dir());
    // Recomputed on each call from the rows, by the boxes' own conditions, into 11 slots.
    const auto counted = [&] { return db.QueryInts(CountedFromRows(), 11); };
    QCOMPARE(db.BoxCounts(), std::vector<int>(11, 0));
    FillEveryBox(db);
    QCOMPARE(db.BoxCounts(), counted());
    // Guards against an empty comparison: the fill must reach the inbox, recycle and marketing
    // slots.
    QVERIFY(db.BoxCounts()[0] > 0 && db.BoxCounts()[4] > 0 && db.BoxCounts()[10] > 0);

    // Recycling, restoring, state changes and deletes, in every pool.
    QVERIFY(db.ExecSql("UPDATE tb_RecvPool SET Flags=Flags|4 WHERE fax_seq_id<20;"));
    QVERIFY(db.ExecSql("UPDATE tb_SendPool SET Flags=Flags&~4 WHERE fax_seq_id>30;"));
    QVERIFY(db.ExecSql("UPDATE tb_SendPool SET is_send_end=1, success_mark=2 WHERE "
                       "fax_seq_id%4=0;"));
    QVERIFY(db.ExecSql("UPDATE tb_MarketPool SET is_send_end=1-is_send_end;"));
    QVERIFY(db.ExecSql("UPDATE tb_CreatePool SET Flags=2 WHERE Flags=1;"));
    QCOMPARE(db.BoxCounts(), counted());
    QVERIFY(db.DeleteByType(5, POOL_SEND) && db.DeleteByType(6, POOL_RECV));
    QVERIFY(db.ExecSql("DELETE FROM tb_MarketPool WHERE fax_seq_id>40;"));
    QVERIFY(db.ExecSql("DELETE FROM tb_CreatePool;"));
    QCOMPARE(db.BoxCounts(), counted());

    // A transaction rolled back takes its counts with it.
    QVERIFY(db.BeginTransaction());
    QVERIFY(db.InsertRecvPool(Recv(999)));
    QVERIFY(db.RollbackTransaction());
    QCOMPARE(db.BoxCounts(), counted());
}

void TestFaxInfoDB::olderDatabaseIsCountedOnOpen()
{
    {
        CObjFaxInfoDB db(m_folder->Dir());
        FillEveryBox(db);
    }
    {
        // As an earlier client left it: no counts.
        RawDb raw(m_folder->FaxInfoDbPath());
        // Drops every trigger in the file and the count table, leaving the faxes without counts.
        for (const QByteArray& trigger :
             raw.Column("SELECT name FROM sqlite_master WHERE type='trigger';"))
            QVERIFY(raw.Exec("DROP TRIGGER [" + trigger.toStdString() + "];"));
        QVERIFY(raw.Exec("DROP TABLE tb_BoxCount;"));
    }
    // Opening must count the rows afresh.
    CObjFaxInfoDB db(m_folder->Dir());
    const std::vector<int> counts = db.BoxCounts();
    QCOMPARE(counts, db.QueryInts(CountedFromRows(), 11));
    QVERIFY(counts[0] > 0);
    QVERIFY(db.InsertRecvPool(Recv(999)));
    // The inserted fax has flags 8, which puts it in the inbox; the slot rises by one, so the
    // triggers were put back too.
    QCOMPARE(db.BoxCounts()[0], counts[0] + 1);
}

// A database counted by an earlier client's box conditions (a trigger of
// its own, counts that no longer match the boxes) is counted anew on open.
void TestFaxInfoDB::countsOfOtherBoxConditionsAreRedone()
{
    {
        CObjFaxInfoDB db(m_folder->Dir());
        FillEveryBox(db);
    }
    {
        RawDb raw(m_folder->FaxInfoDbPath());
        QVERIFY(raw.Exec("DROP TRIGGER [count_tb_SendPool_update];"));
        // Replaces the send pool's update trigger with one that counts nothing.
        QVERIFY(raw.Exec("CREATE TRIGGER [count_tb_SendPool_update] AFTER UPDATE ON "
                         "[tb_SendPool] BEGIN SELECT 1; END;"));
        // Skews every stored count by 5, so counts taken as they stand would not match.
        QVERIFY(raw.Exec("UPDATE tb_BoxCount SET n=n+5;"));
    }
    CObjFaxInfoDB db(m_folder->Dir());
    // On open the store notices the foreign trigger and counts everything again.
    QCOMPARE(db.BoxCounts(), db.QueryInts(CountedFromRows(), 11));
    // This update only matches if the real trigger was restored.
    QVERIFY(db.ExecSql("UPDATE tb_SendPool SET is_send_end=1, success_mark=3 WHERE rep=1;"));
    QCOMPARE(db.BoxCounts(), db.QueryInts(CountedFromRows(), 11));
}

void TestFaxInfoDB::updateGivesANewId()
{
    CObjFaxInfoDB db(m_folder->Dir());
    QVERIFY(db.InsertRecvPool(Recv(99950003)));
    FAX_INFO_RECV uploaded = Recv(123456);
    // The update is keyed by the old id but writes the record's own id, so the row moves from
    // 99950003 to 123456.
    QVERIFY(db.UpdateRecvPool(99950003, uploaded));
    FAX_INFO_RECV back;
    QVERIFY(!db.SelectRecvPool(99950003, &back));
    QVERIFY(db.SelectRecvPool(123456, &back));
    QCOMPARE(back.caller, uploaded.caller);
}

void TestFaxInfoDB::sentFaxKeepsItsRecipients()
{
    CObjFaxInfoDB db(m_folder->Dir());
    FAX_INFO_SEND fax;
    fax.fax_seq_id = 5;
    fax.numbers = {{0, 0, 0, "111"}, {2, 0, 1, "222"}, {3, 4, 2, "333"}};
    QVERIFY(db.InsertSendPool(fax));
    RawDb raw(m_folder->FaxInfoDbPath());
    // tb_Number keys the sent fax 5 as 100000005, and rowid order is the recipients' order.
    QCOMPARE(raw.Column("SELECT num FROM tb_Number WHERE fax_seq_id=100000005 ORDER BY rowid;"),
             (QList<QByteArray>{"111", "222", "333"}));

    FAX_INFO_SEND back;
    QVERIFY(db.SelectSendPool(5, &back));
    QCOMPARE(back.numbers.size(), size_t(3));
    QCOMPARE(int(back.numbers[2].error_code), 4);
    QCOMPARE(back.numbers[2].retrytime, 2);

    // A refused second insert leaves the recipients alone.
    QVERIFY(!db.InsertSendPool(fax));
    // The refused second insert adds no recipients: still 3.
    QCOMPARE(raw.Int("SELECT count(*) FROM tb_Number;"), 3);

    fax.numbers = {{2, 0, 0, "444"}, {2, 0, 0, "555"}};
    // An update replaces the recipient list rather than merging it.
    QVERIFY(db.UpdateSendPool(5, fax));
    QCOMPARE(raw.Column("SELECT num FROM tb_Number WHERE fax_seq_id=100000005 ORDER BY rowid;"),
             (QList<QByteArray>{"444", "555"}));

    // Deleting the fax deletes its recipients too.
    QVERIFY(db.DeleteByType(5, POOL_SEND));
    QCOMPARE(raw.Int("SELECT count(*) FROM tb_Number;"), 0);
}

void TestFaxInfoDB::sentFaxAndRecipientsChangeAsOne_data()
{
    QTest::addColumn<bool>("inCallersTransaction");
    QTest::newRow("alone") << false;
    QTest::newRow("inside a caller's transaction") << true;
}

// A recipient that cannot be written (a full disk, a locked file) leaves the
// sent fax as it was, row and recipients, and the call says so.
void TestFaxInfoDB::sentFaxAndRecipientsChangeAsOne()
{
    QFETCH(bool, inCallersTransaction);
    CObjFaxInfoDB db(m_folder->Dir());
    FAX_INFO_SEND fax;
    fax.fax_seq_id = 5;
    fax.fax_subject = "old";
    fax.numbers = {{1, 0, 0, "111"}, {1, 0, 0, "222"}};
    QVERIFY(db.InsertSendPool(fax));
    // Refuses any recipient numbered 'bad', failing a write after the earlier rows of the same
    // call have gone in.
    QVERIFY(db.ExecSql("CREATE TRIGGER refuse BEFORE INSERT ON tb_Number WHEN NEW.num='bad' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    if (inCallersTransaction)
        QVERIFY(db.BeginTransaction());

    FAX_INFO_SEND changed = fax;
    changed.fax_subject = "new";
    changed.numbers = {{2, 0, 0, "111"}, {2, 0, 0, "bad"}};
    // The update fails, and its row change and the recipient written before 'bad' are both undone.
    QVERIFY(!db.UpdateSendPool(5, changed));
    FAX_INFO_SEND added;
    added.fax_seq_id = 6;
    added.numbers = {{0, 0, 0, "333"}, {0, 0, 0, "bad"}};
    // The insert fails the same way; neither row 6 nor "333" remains.
    QVERIFY(!db.InsertSendPool(added));
    // What the caller wrote before in its transaction stays.
    FAX_INFO_SEND other;
    other.fax_seq_id = 7;
    other.numbers = {{0, 0, 0, "777"}};
    // Inside the caller's transaction, the failed calls did not end that transaction: this insert
    // still lands and commits.
    QVERIFY(db.InsertSendPool(other));
    if (inCallersTransaction)
        QVERIFY(db.CommitTransaction());

    FAX_INFO_SEND back;
    QVERIFY(db.SelectSendPool(5, &back));
    QCOMPARE(back.fax_subject, std::string("old"));
    QCOMPARE(back.numbers.size(), size_t(2));
    QCOMPARE(int(back.numbers[0].state_code), 1);
    QCOMPARE(back.numbers[1].num, std::string("222"));
    QVERIFY(!db.SelectSendPool(6, &back));
    QVERIFY(db.SelectSendPool(7, &back));
    RawDb raw(m_folder->FaxInfoDbPath());
    // Two recipients of fax 5 plus one of fax 7.
    QCOMPARE(raw.Int("SELECT count(*) FROM tb_Number;"), 3);
}

void TestFaxInfoDB::deleteByPool_data()
{
    QTest::addColumn<int>("pool");
    QTest::newRow("received") << int(POOL_RECV);
    QTest::newRow("sent") << int(POOL_SEND);
    QTest::newRow("marketing") << int(POOL_MARKET);
    QTest::newRow("created") << int(POOL_CREATE);
}

void TestFaxInfoDB::deleteByPool()
{
    QFETCH(int, pool);
    CObjFaxInfoDB db(m_folder->Dir());
    // Two faxes go in so that deleting one can be seen to leave the other.
    QVERIFY(db.InsertByType(FullFax(pool, 21)));
    QVERIFY(db.InsertByType(FullFax(pool, 22)));
    QVERIFY(db.DeleteByType(21, pool));
    FAX_INFO_LOCAL back;
    QVERIFY(!db.SelectByType(21, pool, &back));
    QVERIFY(db.SelectByType(22, pool, &back));
    // The conversion pool has no table of its own: nothing goes.
    QVERIFY(!db.DeleteByType(22, POOL_COV));
    QVERIFY(db.SelectByType(22, pool, &back));
}

void TestFaxInfoDB::recycleAndRestoreKeepEveryOtherField_data()
{
    // Runs over the same four pools as deleteByPool.
    deleteByPool_data();
}

void TestFaxInfoDB::recycleAndRestoreKeepEveryOtherField()
{
    QFETCH(int, pool);
    CObjFaxInfoDB db(m_folder->Dir());
    const FAX_INFO_LOCAL stored = FullFax(pool, 31);
    QVERIFY(db.InsertByType(stored));

    FAX_INFO_LOCAL fax;
    QVERIFY(db.SelectByType(31, pool, &fax));
    QCOMPARE(Describe(fax), Describe(stored));
    // Recycling runs inside a caller's transaction and restoring outside one, so both paths are
    // covered.
    QVERIFY(db.BeginTransaction());
    fax.Flags |= FAX_FLAG_RECYCLE;
    QVERIFY(db.UpdateByType(fax.fax_seq_id, fax));
    QVERIFY(db.CommitTransaction());

    FAX_INFO_LOCAL recycled;
    QVERIFY(db.SelectByType(31, pool, &recycled));
    QCOMPARE(int(recycled.Flags), stored.Flags | FAX_FLAG_RECYCLE);
    // Clearing only the recycle bit must give back the stored flags exactly.
    recycled.Flags &= uint16_t(~FAX_FLAG_RECYCLE);
    QVERIFY(db.UpdateByType(recycled.fax_seq_id, recycled));
    FAX_INFO_LOCAL restored;
    QVERIFY(db.SelectByType(31, pool, &restored));
    QCOMPARE(Describe(restored), Describe(stored));
}

void TestFaxInfoDB::conversionPoolReadsCreatedFaxes()
{
    CObjFaxInfoDB db(m_folder->Dir());
    QVERIFY(db.InsertByType(FullFax(POOL_CREATE, 3)));
    FAX_INFO_LOCAL fax = FullFax(POOL_CREATE, 3);
    fax.pool_type = POOL_COV;
    // The conversion pool cannot be written; insert and update both refuse.
    QVERIFY(!db.InsertByType(fax));
    QVERIFY(!db.UpdateByType(3, fax));
    FAX_INFO_LOCAL back;
    // A read through the conversion pool comes from the created pool and reports POOL_CREATE as
    // its pool.
    QVERIFY(db.SelectByType(3, POOL_COV, &back));
    QCOMPARE(back.pool_type, int(POOL_CREATE));
    QCOMPARE(back.attachments, FullFax(POOL_CREATE, 3).attachments);
}

void TestFaxInfoDB::missingRowLeavesTheRecordAlone()
{
    CObjFaxInfoDB db(m_folder->Dir());
    FAX_INFO_CREATE create;
    create.fax_subject = "kept";
    QVERIFY(!db.SelectCreatePool(8, &create));
    QCOMPARE(create.fax_subject, std::string("kept"));
    FAX_INFO_LOCAL local;
    local.fax_subject = "kept";
    QVERIFY(!db.SelectByType(8, POOL_MARKET, &local));
    QCOMPARE(local.fax_subject, std::string("kept"));
    // The pool is recorded even when no row is found.
    QCOMPARE(local.pool_type, int(POOL_MARKET));
    // An unknown pool number is refused.
    QVERIFY(!db.SelectByType(8, 5, &local));
}

void TestFaxInfoDB::nextCreateSeq()
{
    CObjFaxInfoDB db(m_folder->Dir());
    // An empty pool starts at 1.
    QCOMPARE(db.NextCreateSeq(), 1u);
    for (uint32_t id : {1u, 2u, 7u})
        QVERIFY(db.InsertByType(FullFax(POOL_CREATE, id)));
    // The next id is one past the largest, 7 + 1 = 8; gaps at 3 to 6 are not reused.
    QCOMPARE(db.NextCreateSeq(), 8u);
}

void TestFaxInfoDB::inboxPagesNewestFirst()
{
    CObjFaxInfoDB db(m_folder->Dir());
    // One transaction for all 120 inserts.
    QVERIFY(db.BeginTransaction());
    for (uint32_t id = 1; id <= 120; ++id)
        QVERIFY(db.InsertRecvPool(Recv(id, 1700000000 + id, id % 10 == 0 ? 12 : 8)));
    QVERIFY(db.CommitTransaction());

    // The values bind in order: mask and compared value 4, so recycled rows drop out, then limit
    // 50 and offset 50.
    const std::string page = "SELECT * FROM tb_RecvPool WHERE Flags&(?)<>? order by [time_up] "
                             "desc limit ? offset ?;";
    db.LoadRecvPoolList(page, CollectIds, nullptr,
                        {SqlValue::Int(4), SqlValue::Int(4), SqlValue::Int(50), SqlValue::Int(50)});
    QCOMPARE(g_endCalls, 1);
    QCOMPARE(g_ids.size(), size_t(50));
    // 120 down, every tenth recycled: the second page starts after 50 others.
    QCOMPARE(g_ids.front(), 64u);
    QCOMPARE(g_ids.back(), 9u);
    // 120 faxes minus the 12 recycled ones leave 108.
    QCOMPARE(db.QueryInt("SELECT COUNT(*) FROM tb_RecvPool WHERE Flags&(4)<>4;"), 108);
}

void TestFaxInfoDB::listCallsEndOnceWhenNothingMatches_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("no match") << "SELECT * FROM tb_RecvPool WHERE fax_seq_id=-5;";
    QTest::newRow("not sql") << "SELEC * FORM tb_RecvPool";
    QTest::newRow("no such table") << "SELECT * FROM tb_CovPool;";
}

void TestFaxInfoDB::listCallsEndOnceWhenNothingMatches()
{
    QFETCH(QString, sql);
    CObjFaxInfoDB db(m_folder->Dir());
    QVERIFY(db.InsertRecvPool(Recv(1)));
    // No row, a syntax error and a missing table all end the list exactly once.
    db.LoadRecvPoolList(sql.toStdString(), CollectIds, nullptr);
    QCOMPARE(g_endCalls, 1);
    QVERIFY(g_ids.empty());
}

void TestFaxInfoDB::cursorOverModemFaxesNotUploaded()
{
    CObjFaxInfoDB db(m_folder->Dir());
    QVERIFY(db.InsertRecvPool(Recv(1, 1, FAX_FLAG_ON_SERVER)));
    QVERIFY(db.InsertRecvPool(Recv(99950000, 2, 0)));
    QVERIFY(db.InsertRecvPool(Recv(99950001, 3, FAX_FLAG_RECYCLE)));
    // Flags&8<>8 picks rows without the server bit, whatever their other bits, so the recycled
    // modem fax is included.
    sqlite3_stmt* stmt = db.PrepareQuery("SELECT * FROM [tb_RecvPool] WHERE Flags&8<>8;");
    QVERIFY(stmt != nullptr);
    std::vector<uint32_t> ids;
    FAX_INFO_RECV fax;
    // StepRecvPool fills the record for each row and returns false at the end.
    while (db.StepRecvPool(stmt, &fax))
        ids.push_back(fax.fax_seq_id);
    // The statement belongs to the caller, who must finalize it after stepping.
    db.FinalizeQuery(stmt);
    QCOMPARE(ids, (std::vector<uint32_t>{99950000, 99950001}));
    // A statement that cannot be prepared gives null.
    QVERIFY(db.PrepareQuery("SELECT * FROM nothing") == nullptr);
}

void TestFaxInfoDB::boxReadsTakeTheBoxRows_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QList<uint>>("ids"); // received, sent, marketing, created
    // The modem fax 3, with flags 0, is in the inbox along with the server's fax 1.
    QTest::newRow("inbox") << int(FaxBoxCatalogue::Inbox) << QList<uint>{1, 3};
    QTest::newRow("drafts") << int(FaxBoxCatalogue::Drafts) << QList<uint>{31};
    QTest::newRow("outbox") << int(FaxBoxCatalogue::Outbox) << QList<uint>{32};
    // The sending box takes unended faxes of both the send and marketing pools.
    QTest::newRow("sending") << int(FaxBoxCatalogue::Sending) << QList<uint>{11, 21};
    QTest::newRow("succeeded") << int(FaxBoxCatalogue::Succeeded) << QList<uint>{12};
    QTest::newRow("failed") << int(FaxBoxCatalogue::Failed) << QList<uint>{13};
    QTest::newRow("mass") << int(FaxBoxCatalogue::Mass) << QList<uint>{14};
    QTest::newRow("marketing") << int(FaxBoxCatalogue::Marketing) << QList<uint>{22};
    // The recycle box spans three pools.
    QTest::newRow("recycle") << int(FaxBoxCatalogue::Recycle) << QList<uint>{2, 15, 33};
}

void TestFaxInfoDB::boxReadsTakeTheBoxRows()
{
    QFETCH(int, box);
    QFETCH(QList<uint>, ids);
    const auto which = FaxBoxes::Box(box);
    CObjFaxInfoDB db(m_folder->Dir());
    OneFaxPerBox(db);

    const std::vector<FAX_INFO_SEND> sent = db.BoxRows<FAX_INFO_SEND>(which);
    // The pools' lists are joined in received, sent, marketing, created order, matching the data
    // rows.
    QCOMPARE(IdsOf(db.BoxRows<FAX_INFO_RECV>(which)) + IdsOf(sent) +
                 IdsOf(db.BoxRows<FAX_INFO_MARKET>(which)) +
                 IdsOf(db.BoxRows<FAX_INFO_CREATE>(which)),
             ids);
    for (const FAX_INFO_SEND& fax : sent)
        QCOMPARE(fax.numbers.size(), size_t(2));

    Listed listed;
    // Each Load call ends once, so four calls give four ends even where a box holds none of that
    // pool's faxes.
    db.LoadRecvBox(which, ListIds<FAX_INFO_RECV>, &listed);
    db.LoadSendBox(which, ListIds<FAX_INFO_SEND>, &listed);
    db.LoadMarketBox(which, ListIds<FAX_INFO_MARKET>, &listed);
    db.LoadCreateBox(which, ListIds<FAX_INFO_CREATE>, &listed);
    QCOMPARE(listed.ids, ids);
    QCOMPARE(listed.ends, 4);
}

void TestFaxInfoDB::boxPagesAreNewestFirst()
{
    CObjFaxInfoDB db(m_folder->Dir());
    QVERIFY(db.BeginTransaction());
    for (uint32_t id = 1; id <= 120; ++id)
    {
        FAX_INFO_RECV fax = Recv(id, 1700000000 + id, id % 10 == 0 ? 12 : 8);
        // A user name is set so its absence in the list's rows shows that only the list's columns
        // are read.
        fax.user_name = "sender";
        QVERIFY(db.InsertRecvPool(fax));
    }
    for (uint32_t id = 201; id <= 205; ++id)
        QVERIFY(db.InsertByType(BoxFax(POOL_SEND, id, 0, true, 1, 0)));
    for (uint32_t id = 301; id <= 303; ++id)
        QVERIFY(db.InsertByType(BoxFax(POOL_MARKET, id, 0, true, 1)));
    QVERIFY(db.CommitTransaction());

    // 120 down, every tenth recycled: the second page starts after 50 others.
    db.LoadInboxPage(2, 50, CollectIds, nullptr);
    QCOMPARE(g_ids.size(), size_t(50));
    QCOMPARE(g_ids.front(), 64u);
    QCOMPARE(g_ids.back(), 9u);
    QCOMPARE(g_endCalls, 1);
    FAX_INFO_RECV shown;
    // Page 3 holds the last eight rows, ids 8 down to 1. The callback overwrites shown each time,
    // so it ends holding id 1.
    db.LoadInboxPage(
        3, 50,
        [](FAX_INFO_RECV* fax, int, bool end, void* user)
        {
            if (!end)
                *static_cast<FAX_INFO_RECV*>(user) = *fax;
        },
        &shown);
    // The list's columns only.
    QCOMPARE(shown.fax_seq_id, 1u);
    QCOMPARE(shown.caller, std::string("0755-1"));
    QCOMPARE(shown.time_up, 1700000001u);
    QVERIFY(shown.user_name.empty());
    g_ids.clear();
    // Page 4 lies past the last row: no ids, but still one end. The count is 2 because page 3's
    // end went to the lambda.
    db.LoadInboxPage(4, 50, CollectIds, nullptr);
    QVERIFY(g_ids.empty());
    QCOMPARE(g_endCalls, 2);

    // Ids 65 to 120 are strictly newer than 1700000064; that is 56, minus the six recycled ones
    // (70 to 120 by tens), giving 50.
    QCOMPARE(db.CountBoxNewerThan(FaxBoxCatalogue::Inbox, 1700000064), 50);
    // Those six recycled faxes are the only recycle rows newer than the time.
    QCOMPARE(db.CountBoxNewerThan(FaxBoxCatalogue::Recycle, 1700000064), 6);
    // A time past the stored range counts nothing rather than everything.
    QCOMPARE(db.CountBoxNewerThan(FaxBoxCatalogue::Inbox, 0x90000000u), 0);

    Listed sent;
    // The five succeeded faxes, newest first, are 205 down to 201; page 2 of size 2 is 203 and
    // 202.
    db.LoadSendBoxPage(FaxBoxCatalogue::Succeeded, 2, 2, ListIds<FAX_INFO_SEND>, &sent);
    QCOMPARE(sent.ids, (QList<uint>{203, 202}));
    QCOMPARE(sent.ends, 1);
    Listed marketing;
    db.LoadMarketBoxPage(FaxBoxCatalogue::Marketing, 1, 2, ListIds<FAX_INFO_MARKET>, &marketing);
    QCOMPARE(marketing.ids, (QList<uint>{303, 302}));
    // A box without rows of the pool ends at once.
    Listed none;
    // The failed box holds no marketing faxes.
    db.LoadMarketBoxPage(FaxBoxCatalogue::Failed, 1, 2, ListIds<FAX_INFO_MARKET>, &none);
    QVERIFY(none.ids.isEmpty());
    QCOMPARE(none.ends, 1);
}

void TestFaxInfoDB::faxesThePartsWaitOn()
{
    CObjFaxInfoDB db(m_folder->Dir());
    QVERIFY(db.InsertRecvPool(Recv(1, 1, FAX_FLAG_ON_SERVER)));
    QVERIFY(db.InsertRecvPool(Recv(99950001, 2, FAX_FLAG_RECYCLE)));
    QVERIFY(db.InsertRecvPool(Recv(99950000, 3, 0)));
    // Both faxes without the server bit count, recycled or not; the order is not by id.
    QCOMPARE(db.RecvIdsNotOnServer(), (std::vector<uint32_t>{99950001, 99950000}));

    const uint32_t first = CObjFaxInfoDB::kLocalSendFirst;
    QVERIFY(db.InsertByType(BoxFax(POOL_SEND, first + 2, 0)));
    QVERIFY(db.InsertByType(BoxFax(POOL_SEND, first + 1, FAX_FLAG_RECYCLE)));
    QVERIFY(db.InsertByType(BoxFax(POOL_SEND, first + 3, 0, true, 1)));
    QVERIFY(db.InsertByType(BoxFax(POOL_SEND, 50, 0)));
    // Only local ids that are unended count, recycled included; 50 is left out as a server id, and
    // first + 3 because it ended.
    const std::vector<FAX_INFO_SEND> unended = db.UnendedLocalSends();
    QCOMPARE(IdsOf(unended), (QList<uint>{first + 1, first + 2}));
    // The rows come with their recipients loaded.
    QCOMPARE(unended[0].numbers.size(), size_t(2));

    FAX_INFO_LOCAL converting = BoxFax(POOL_CREATE, 31, LOCAL_BOX_WAIT_SEND);
    converting.server_cov_seq = 77;
    QVERIFY(db.InsertByType(converting));
    FAX_INFO_CREATE found;
    QVERIFY(db.SelectCreateByCovSeq(77, &found));
    QCOMPARE(found.fax_seq_id, 31u);
    found.fax_subject = "kept";
    // A miss leaves the record as it was.
    QVERIFY(!db.SelectCreateByCovSeq(78, &found));
    QCOMPARE(found.fax_subject, std::string("kept"));

    // Asked to be sent: marked outbox faxes only, not those kept there to
    // send later nor a marked fax set aside in the drafts. A rewrite of the
    // row keeps its mark.
    QVERIFY(db.InsertByType(BoxFax(POOL_CREATE, 32, LOCAL_BOX_WAIT_SEND)));
    QVERIFY(db.InsertByType(BoxFax(POOL_CREATE, 33, LOCAL_BOX_DRAFT)));
    // Both marks are stored, but only the fax in the outbox counts as asked.
    QVERIFY(db.SetSendAsked(32, true) && db.SetSendAsked(33, true));
    QCOMPARE(db.OutboxIdsAskedToSend(), std::vector<uint32_t>{32});
    FAX_INFO_CREATE asked;
    QVERIFY(db.SelectCreatePool(32, &asked));
    asked.AccessoryMd5 = "stamp";
    // Rewriting the row with other fields changed keeps its send mark.
    QVERIFY(db.UpdateCreatePool(32, asked));
    QCOMPARE(db.OutboxIdsAskedToSend(), std::vector<uint32_t>{32});
    QVERIFY(db.SetSendAsked(32, false));
    QCOMPARE(db.OutboxIdsAskedToSend(), std::vector<uint32_t>{});
}

void TestFaxInfoDB::sendsEndedSince_data()
{
    QTest::addColumn<bool>("ended");
    QTest::addColumn<uint>("timeEnd");
    QTest::addColumn<uint>("timeUp");
    QTest::addColumn<bool>("found");
    const uint since = 1700000000;
    // A fax is found when it ended at or after the time. When its end time is 0 its upload time
    // decides, and then only a time after since counts. An unended fax is never found.
    QTest::newRow("ended at the time") << true << since << since - 100 << true;
    QTest::newRow("ended after") << true << since + 1 << since - 100 << true;
    QTest::newRow("ended before") << true << since - 1 << since + 100 << false;
    QTest::newRow("no end time, up after") << true << 0u << since + 5 << true;
    QTest::newRow("no end time, up before") << true << 0u << since - 5 << false;
    QTest::newRow("not ended") << false << since + 1 << since + 1 << false;
}

void TestFaxInfoDB::sendsEndedSince()
{
    QFETCH(bool, ended);
    QFETCH(uint, timeEnd);
    QFETCH(uint, timeUp);
    QFETCH(bool, found);
    CObjFaxInfoDB db(m_folder->Dir());
    // An ended fax with mark 1, so only time_end and time_up decide the row.
    FAX_INFO_LOCAL fax = BoxFax(POOL_SEND, 7, 0, ended, 1);
    fax.time_end = timeEnd;
    fax.time_up = timeUp;
    QVERIFY(db.InsertByType(fax));
    const std::vector<FAX_INFO_SEND> sends = db.SendsEndedSince(1700000000);
    QCOMPARE(IdsOf(sends), found ? QList<uint>{7} : QList<uint>{});
    if (found)
        QCOMPARE(sends[0].numbers.size(), size_t(2));
}

void TestFaxInfoDB::hasServerFaxes_data()
{
    // -1 stores no fax at all.
    QTest::addColumn<int>("pool"); // -1: none
    QTest::addColumn<bool>("has");
    QTest::newRow("empty store") << -1 << false;
    // Created faxes are the client's own and do not count as the server's.
    QTest::newRow("created only") << int(POOL_CREATE) << false;
    QTest::newRow("received") << int(POOL_RECV) << true;
    QTest::newRow("sent") << int(POOL_SEND) << true;
    QTest::newRow("marketing") << int(POOL_MARKET) << true;
}

void TestFaxInfoDB::hasServerFaxes()
{
    QFETCH(int, pool);
    QFETCH(bool, has);
    CObjFaxInfoDB db(m_folder->Dir());
    if (pool >= 0)
        QVERIFY(db.InsertByType(FullFax(pool, 5)));
    QCOMPARE(db.HasServerFaxes(), has);
}

void TestFaxInfoDB::textsRoundTripAndAreStoredAsUtf8_data()
{
    QTest::addColumn<QByteArray>("gbk");
    QTest::newRow("ascii") << QByteArray("Quarterly report");
    QTest::newRow("chinese") << QByteArray::fromHex("b4abd5e6cec4bcfe");
    // 亅 (81 7C), 乗 (81 5C), 膢 (C4 7C): second bytes that are '|' and '\'.
    QTest::newRow("second bytes 0x7C and 0x5C") << QByteArray::fromHex("817c815cc47c");
    QTest::newRow("quotes") << QByteArray("it's \"final\"; -- ok");
    QTest::newRow("empty") << QByteArray();
}

void TestFaxInfoDB::textsRoundTripAndAreStoredAsUtf8()
{
    QFETCH(QByteArray, gbk);
    const std::string text = gbk.toStdString();
    CObjFaxInfoDB db(m_folder->Dir());
    FAX_INFO_CREATE fax;
    fax.fax_seq_id = 1;
    fax.fax_subject = text;
    fax.city_info = text;
    // The text goes inside both attachments so the separator is tested next to GBK second bytes.
    fax.attachments = {"/d/" + text + ".doc", "/d/" + text + ".pdf"};
    fax.called_nums = {"0755-1", "0755-2"};
    fax.AccessoryMd5 = "D41D8CD98F00B204E9800998ECF8427E";
    QVERIFY(db.InsertCreatePool(fax));
    FAX_INFO_CREATE back;
    QVERIFY(db.SelectCreatePool(1, &back));
    QCOMPARE(back.fax_subject, text);
    QCOMPARE(back.city_info, text);
    QCOMPARE(back.attachments, fax.attachments);
    QCOMPARE(back.called_nums, fax.called_nums);

    RawDb raw(m_folder->FaxInfoDbPath());
    // Converted text columns hold UTF-8, not the GBK bytes.
    QCOMPARE(raw.Text("SELECT fax_subject FROM tb_CreatePool;"), Utf8Of(text));
    // The attachment list is stored joined with a trailing '|' after each path, converted as a
    // whole.
    QCOMPARE(raw.Text("SELECT AccessorySum FROM tb_CreatePool;"),
             Utf8Of("/d/" + text + ".doc|/d/" + text + ".pdf|"));
    // Called numbers are stored as "<number>;" each, unconverted.
    QCOMPARE(raw.Text("SELECT CalledSum FROM tb_CreatePool;"), QByteArray("<0755-1>;<0755-2>;"));

    // Callers and numbers are kept as their bytes stand.
    FAX_INFO_RECV recv = Recv(2);
    recv.caller = text;
    recv.fax_remarks = text;
    QVERIFY(db.InsertRecvPool(recv));
    // The caller keeps its GBK bytes unconverted, unlike fax_remarks beside it.
    QCOMPARE(raw.Text("SELECT caller FROM tb_RecvPool;"), gbk);
    QCOMPARE(raw.Text("SELECT fax_remarks FROM tb_RecvPool;"), Utf8Of(text));
}

void TestFaxInfoDB::readsTheOlderThreeByteForm()
{
    {
        // The first open only creates the tables; the row goes in while no store is open.
        CObjFaxInfoDB db(m_folder->Dir());
    }
    {
        // The middle dot (A1 A4) as earlier clients wrote it: E0 82 B7.
        RawDb raw(m_folder->FaxInfoDbPath());
        QVERIFY(raw.Exec("INSERT INTO tb_RecvPool (fax_seq_id,part_tag,time_up,time_begin,"
                         "time_end,fax_size,fax_pages,Flags,secret_ind,state_code,user_name,"
                         "caller,called,fax_remarks) VALUES (1,0,0,0,0,0,0,8,0,0,'','c','',"
                         "CAST(X'41e082b742' AS TEXT));"));
    }
    CObjFaxInfoDB db(m_folder->Dir());
    FAX_INFO_RECV back;
    QVERIFY(db.SelectRecvPool(1, &back));
    // The three-byte form reads back as its two GBK bytes, and the bytes either side pass through
    // unchanged.
    QCOMPARE(QByteArray::fromStdString(back.fax_remarks), QByteArray::fromHex("41a1a442"));
}

// A file name GBK cannot write is stored as its UTF-8 and names its file
// again when read; attachments written in the older 3-byte form still read.
void TestFaxInfoDB::attachmentNamesOutsideGbk()
{
    const QString emoji = QStringLiteral("/d/fax \U0001F4E0.pdf");
    const QString thai = QStringLiteral("/d/ใบเสนอราคา.png");
    {
        CObjFaxInfoDB db(m_folder->Dir());
        FAX_INFO_CREATE fax;
        fax.fax_seq_id = 1;
        // Paths GBK cannot write go through PathToGbk, and PathFromGbk must turn what is read back
        // into the original path.
        fax.attachments = {GbkCodec::PathToGbk(emoji), GbkCodec::PathToGbk(thai)};
        QVERIFY(db.InsertCreatePool(fax));
        FAX_INFO_CREATE back;
        QVERIFY(db.SelectCreatePool(1, &back));
        QCOMPARE(back.attachments.size(), size_t(2));
        QCOMPARE(GbkCodec::PathFromGbk(back.attachments[0]), emoji);
        QCOMPARE(GbkCodec::PathFromGbk(back.attachments[1]), thai);
    }
    RawDb raw(m_folder->FaxInfoDbPath());
    // What is stored is the UTF-8 of the original paths, each followed by '|'.
    QCOMPARE(raw.Text("SELECT AccessorySum FROM tb_CreatePool;"),
             (emoji + QLatin1Char('|') + thai + QLatin1Char('|')).toUtf8());
    // The middle dot as earlier clients wrote it: E0 82 B7.
    QVERIFY(
        raw.Exec("UPDATE tb_CreatePool SET AccessorySum=CAST(X'2f61e082b72e646f637c' AS TEXT);"));
    CObjFaxInfoDB db(m_folder->Dir());
    FAX_INFO_CREATE older;
    QVERIFY(db.SelectCreatePool(1, &older));
    QCOMPARE(older.attachments, std::vector<std::string>{"/a\xa1\xa4.doc"});
}

void TestFaxInfoDB::boundValuesAreNeverSql()
{
    CObjFaxInfoDB db(m_folder->Dir());
    // If this text were spliced into a statement it would end the string and drop a table; bound,
    // it is only a subject.
    const std::string hostile = "x'; DROP TABLE tb_RecvPool; --";
    FAX_INFO_CREATE fax;
    fax.fax_seq_id = 1;
    fax.fax_subject = hostile;
    fax.called_nums = {"1'2"};
    QVERIFY(db.InsertCreatePool(fax));
    QVERIFY(db.InsertRecvPool(Recv(5)));

    std::vector<std::string> subjects;
    // The subject is bound as text, so the list matches it exactly.
    db.LoadCreatePoolList("SELECT * FROM tb_CreatePool WHERE fax_subject=?", CollectCreateSubjects,
                          &subjects, {SqlValue::Text(hostile)});
    QCOMPARE(subjects, std::vector<std::string>{hostile});
    // The caller is bound as raw bytes, as it is stored.
    QCOMPARE(
        db.QueryInt("SELECT COUNT(*) FROM tb_RecvPool WHERE caller=?", {SqlValue::Bytes("0755-5")}),
        1);
    FAX_INFO_CREATE found;
    QVERIFY(db.SelectCreatePoolBySql("SELECT * FROM tb_CreatePool WHERE [server_cov_seq]=?", &found,
                                     {SqlValue::Int(0)}));
    // The quote inside a called number survives the stored list form.
    QCOMPARE(found.called_nums, std::vector<std::string>{"1'2"});
    // A value count that does not match the statement runs nothing.
    QVERIFY(!db.ExecSql("DELETE FROM tb_RecvPool WHERE fax_seq_id=?"));
    QVERIFY(!db.ExecSql("DELETE FROM tb_RecvPool WHERE fax_seq_id=?",
                        {SqlValue::Int(5), SqlValue::Int(6)}));
    // Neither mismatched delete ran: fax 5 is still there.
    QCOMPARE(db.QueryInt("SELECT COUNT(*) FROM tb_RecvPool"), 1);
}

void TestFaxInfoDB::queryIntWithoutAnswerIsZero()
{
    CObjFaxInfoDB db(m_folder->Dir());
    // A statement that returns no row reads 0.
    QCOMPARE(db.QueryInt("SELECT fax_seq_id FROM tb_RecvPool WHERE fax_seq_id=1;"), 0);
    QCOMPARE(db.QueryInt("this is not sql"), 0);
    QCOMPARE(db.QueryInt("SELECT 42;"), 42);
    // Several counts in one statement; missing columns and failures read 0.
    QVERIFY(db.QueryInts("SELECT 1, 2, 3;", 3) == std::vector<int>({1, 2, 3}));
    // Missing columns are padded with 0 up to the count asked for.
    QVERIFY(db.QueryInts("SELECT 7;", 2) == std::vector<int>({7, 0}));
    QVERIFY(db.QueryInts("SELECT 1 WHERE 0;", 2) == std::vector<int>({0, 0}));
    QVERIFY(db.QueryInts("this is not sql", 2) == std::vector<int>({0, 0}));
}

void TestFaxInfoDB::failedCommitRollsBack()
{
    CObjFaxInfoDB db(m_folder->Dir());
    // A deferred constraint makes the commit itself fail, with the
    // transaction still open behind it.
    QVERIFY(db.ExecSql("PRAGMA foreign_keys=ON;"));
    QVERIFY(db.ExecSql("CREATE TABLE parent (id INTEGER PRIMARY KEY);"));
    QVERIFY(db.ExecSql("CREATE TABLE child (pid REFERENCES parent(id) DEFERRABLE INITIALLY "
                       "DEFERRED);"));
    QVERIFY(db.BeginTransaction());
    QVERIFY(db.InsertRecvPool(Recv(1)));
    // The child row points at no parent; the deferred check fails only when the transaction
    // commits.
    QVERIFY(db.ExecSql("INSERT INTO child VALUES (9);"));
    QVERIFY(!db.CommitTransaction());

    FAX_INFO_RECV back;
    // The receive row went with the failed commit.
    QVERIFY(!db.SelectRecvPool(1, &back));
    // Nothing was left open: the next batch begins and commits.
    QVERIFY(db.BeginTransaction());
    QVERIFY(db.InsertRecvPool(Recv(2)));
    QVERIFY(db.CommitTransaction());
    QVERIFY(db.SelectRecvPool(2, &back));
    // A commit without a transaction is no success either.
    QVERIFY(!db.CommitTransaction());
}

void TestFaxInfoDB::storeThatCouldNotOpenFailsEveryCall()
{
    // The folder does not exist, so the store cannot open its file.
    CObjFaxInfoDB db(m_folder->Dir() + "missing/");
    QVERIFY(!db.IsOpen());
    QVERIFY(!db.InsertRecvPool(Recv(1)));
    QVERIFY(!db.InsertByType(FullFax(POOL_SEND, 1)));
    QVERIFY(!db.UpdateRecvPool(1, Recv(1)));
    QVERIFY(!db.DeleteByType(1, POOL_RECV));
    FAX_INFO_LOCAL fax;
    QVERIFY(!db.SelectByType(1, POOL_CREATE, &fax));
    std::vector<FAX_INFO_NUMBER> numbers;
    QVERIFY(!db.SelectNumbers(&numbers, 1));
    QCOMPARE(db.QueryInt("SELECT 1;"), 0);
    // With no pool to read, the next created id is 1.
    QCOMPARE(db.NextCreateSeq(), 1u);
    QVERIFY(!db.BeginTransaction());
    QVERIFY(!db.CommitTransaction());
    QVERIFY(db.PrepareQuery("SELECT 1;") == nullptr);
    // Even a store that never opened ends each list once, so callers waiting on the end still get
    // it.
    db.LoadRecvPoolList("SELECT * FROM tb_RecvPool", CollectIds, nullptr);
    QCOMPARE(g_endCalls, 1);
    db.LoadRecvBox(FaxBoxCatalogue::Recycle, CollectIds, nullptr);
    QCOMPARE(g_endCalls, 2);
    QVERIFY(db.BoxRows<FAX_INFO_CREATE>(FaxBoxCatalogue::Outbox).empty());
    QVERIFY(db.RecvIdsNotOnServer().empty());
    QVERIFY(!db.HasServerFaxes());
    // The store does not create the missing folder.
    QVERIFY(!QFile::exists(m_folder->FilePath("missing")));
}

// A reader beside the client never mends a file that is no database (the
// client's next start does): it fails every call and leaves the file.
void TestFaxInfoDB::brokenFileIsLeftAlone()
{
    // Long enough to fill more than a database header, with none of its form.
    const QByteArray garbage = QByteArray("this is no database").repeated(300);
    QVERIFY(m_folder->WriteFile("Data/FaxInfo.db", garbage));
    {
        // Opened read-only, as a reader beside the client would be.
        CObjFaxInfoDB db(m_folder->Dir(), CObjFaxInfoDB::Access::ReadOnly);
        // The damage is reported even though the store will not repair it.
        QVERIFY(db.GetDamage().found);
        QVERIFY(!db.IsOpen());
        QVERIFY(!db.InsertRecvPool(Recv(1)));
        QCOMPARE(db.QueryInt("SELECT COUNT(*) FROM tb_RecvPool;"), 0);
    }
    // The file's bytes are exactly as written.
    QCOMPARE(m_folder->ReadFile("Data/FaxInfo.db"), garbage);
}

void TestFaxInfoDB::modemThreadReadsWhileGuiThreadWrites()
{
    CObjFaxInfoDB db(m_folder->Dir());
    // done stops the reader; reads lets the writer wait until the reader has started.
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread modem(
        [&]
        {
            while (!done)
            {
                // The reader runs the same counting query in a loop while the writer's
                // transactions commit.
                db.QueryInt("SELECT COUNT(*) FROM [tb_RecvPool] WHERE fax_seq_id=?;",
                            {SqlValue::Int(99950000)});
                ++reads;
            }
        });
    // The writes start once the reader runs, so the two really overlap.
    while (reads == 0)
        std::this_thread::yield();
    bool allCommitted = true;
    for (uint32_t batch = 0; batch < 20; ++batch)
    {
        // The begin is called before the && so every batch begins even after an earlier failure;
        // one failure still leaves allCommitted false.
        allCommitted = db.BeginTransaction() && allCommitted;
        for (uint32_t i = 0; i < 50; ++i)
        {
            // Batches cover ids 1 to 1000 without overlap.
            const FAX_INFO_RECV fax = Recv(batch * 50 + i + 1);
            // If the insert is refused, the row is rewritten instead.
            if (!db.InsertRecvPool(fax))
                db.UpdateRecvPool(fax.fax_seq_id, fax);
        }
        allCommitted = db.CommitTransaction() && allCommitted;
    }
    // The reader stops and is joined before the results are checked, so it no longer touches the
    // store.
    done = true;
    modem.join();
    QVERIFY(allCommitted);
    // Twenty batches of fifty give 1000 rows.
    QCOMPARE(db.QueryInt("SELECT COUNT(*) FROM tb_RecvPool;"), 1000);
}

// Runs the test slots without a GUI application; the moc include supplies the meta-object code for
// the Q_OBJECT class declared in this source.
QTEST_GUILESS_MAIN(TestFaxInfoDB)
#include "TestFaxInfoDB.moc"
