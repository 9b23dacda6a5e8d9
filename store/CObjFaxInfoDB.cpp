/*
 * Keeps the faxes of four pools (received, sent, market and created) in one SQLite file in the
 * user's data directory, through the connection m_conn and the file guard m_file. The constructor
 * opens the file; the guard's setup callback creates the tables and upgrades the schema. For a
 * writable file, the constructor then rebuilds the sync progress table, converts old text and
 * opens the search index. Per-type column lists drive the generic insert, update, select and sync
 * templates. Public writes go through Indexed, which flushes the search index unless a caller's
 * transaction is open. A sent fax's recipients live in tb_Number and are written in the same
 * all-or-nothing step as its row.
 */
#include "CObjFaxInfoDB.h"

#include "BoxCountSlots.h"
#include "CFaxInfoSchema.h"
#include "Charset.h"
#include "Constants.h"
#include "FaxBoxes.h"
#include "FaxPoolColumns.h"
#include "GbkCodec.h"

#include <QFile>

#include <algorithm>
#include <sqlite3.h>
#include <variant>

namespace
{
// A recipient row's key is the sent fax's id plus this base: the recipients of sent fax 42 are
// stored under 100000042.
constexpr uint32_t kSendListBase = 100000000; // recipients live under the sent fax's list id

// Only these four specializations exist, so a template below used with any other record type finds
// no definition when linked.
template <class R> const PoolColumns<R>& ColumnsOf();
template <> const PoolColumns<FAX_INFO_RECV>& ColumnsOf()
{
    return RecvColumns();
}
template <> const PoolColumns<FAX_INFO_SEND>& ColumnsOf()
{
    return SendColumns();
}
template <> const PoolColumns<FAX_INFO_MARKET>& ColumnsOf()
{
    return MarketColumns();
}
template <> const PoolColumns<FAX_INFO_CREATE>& ColumnsOf()
{
    return CreateColumns();
}

// DeleteByType shows that TableOf can give nullptr for a pool without a table; these four pools
// are expected to have one.
const char* const kRecvTable = FaxBoxes::TableOf(POOL_RECV);
const char* const kSendTable = FaxBoxes::TableOf(POOL_SEND);
const char* const kMarketTable = FaxBoxes::TableOf(POOL_MARKET);
const char* const kCreateTable = FaxBoxes::TableOf(POOL_CREATE);

// Statement texts built once from the column lists, per table.
template <class R> const std::string& InsertSqlOf(const char* table)
{
    // The static is one per record type and is built from the table passed on the first call. In
    // this file each record type is only used with its own table, so the cached text is right.
    static const std::string sql = InsertSql(table, ColumnsOf<R>());
    return sql;
}

template <class R> const std::string& UpdateSqlOf(const char* table)
{
    static const std::string sql = UpdateSql(table, ColumnsOf<R>());
    return sql;
}

template <class R> const std::string& SelectSqlOf(const char* table)
{
    // SELECT * is enough because MapColumns finds each column by name, so the table's column order
    // does not matter.
    static const std::string sql = "SELECT * FROM " + std::string(table) + " where fax_seq_id=?";
    return sql;
}

// The ids a sync looks up in one statement at most.
constexpr size_t kIdsPerLookup = 500;

// "SELECT * FROM [table] WHERE fax_seq_id IN (?,...);" for count ids.
std::string SelectIdsSql(const char* table, size_t count)
{
    // For count 3 this gives "?,?,?". SelectStoredRows never asks for more than kIdsPerLookup
    // marks.
    std::string marks;
    for (size_t i = 0; i < count; ++i)
        marks += i == 0 ? "?" : ",?";
    return "SELECT * FROM [" + std::string(table) + "] WHERE fax_seq_id IN (" + marks + ");";
}

// Every column of the two rows holds the same.
template <class R> bool SameColumns(const R& a, const R& b)
{
    // Each column's field holds a pointer to a member; visit compares that member of both rows
    // with ==. The loop stops at the first column that differs.
    for (const PoolColumn<R>& column : ColumnsOf<R>())
        if (!std::visit([&](auto member) { return a.*member == b.*member; }, column.field))
            return false;
    return true;
}
} // namespace

// The guard opens the file read-only or owned and gets the table list and a setup callback. The
// callback creates any missing tables, then appends any missing columns. The damage report it
// returns decides the steps below.
CObjFaxInfoDB::CObjFaxInfoDB(const std::string& userDir, Access access)
    : m_strUserDir(userDir), m_file(m_conn, userDir + DIR_DATA + FILE_FAX_INFO_DB)
{
    const bool readOnly = access == Access::ReadOnly;
    m_damage = m_file.Open(readOnly ? StoreFile::Access::Read : StoreFile::Access::Own,
                           {CFaxInfoSchema::Tables(), [this]
                            {
                                CreateTables();
                                UpgradeSchema();
                            }});
    // The loop walks the pool numbers from POOL_RECV through POOL_MARKET and resets each one's
    // anchor to 0.
    if (!m_damage.setAside.empty() && IsOpen())
    {
        // Recorded at the start, or an older client's position in user.xml
        // would be taken for these rows and skip the ones lost.
        for (int pool = POOL_RECV; pool <= POOL_MARKET; ++pool)
            SetSyncAnchor(pool, 0);
    }
    // Beyond this point are only files that are writable, open, and either undamaged or damaged
    // with rows set aside. A damaged file with nothing set aside gets no rebuild, no text
    // conversion, and no opened search index.
    if (readOnly || !IsOpen() || (m_damage.found && m_damage.setAside.empty()))
        return;
    RebuildSyncProgressWithRowid();
    m_conn.ConvertOldTextForm(FILE_FAX_INFO_DB);
    m_searchState = m_search.Open();
}

CObjFaxInfoDB::~CObjFaxInfoDB() = default;

void CObjFaxInfoDB::SetDamageListener(std::function<void()> listener)
{
    m_file.SetDamageListener(std::move(listener));
}

// Statement results are ignored, so a table that exists or fails does not stop the rest. The box
// counts come last because filling them reads the pool tables.
void CObjFaxInfoDB::CreateTables()
{
    auto lock = m_conn.Lock();
    // Each on its own: one that fails does not keep the others from being made.
    for (const std::string& table : CFaxInfoSchema::Tables())
        m_conn.Prepare(CFaxInfoSchema::CreateTableSql(table)).Run();
    for (const std::string& index : CFaxInfoSchema::IndexSql())
        m_conn.Prepare(index).Run();
    for (const std::string& sql : CFaxInfoSchema::SyncStateSql())
        m_conn.Prepare(sql).Run();
    CreateBoxCounts();
}

// The counts are made with their triggers in one step, and a database that
// had faxes before them is counted then: they are right from the start. A
// database whose triggers count by other box conditions (an earlier client's)
// has them replaced and is counted anew.
void CObjFaxInfoDB::CreateBoxCounts()
{
    // True when the count table exists, whatever triggers it has.
    const bool counted = m_conn
                             .Prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND "
                                      "name='tb_BoxCount';")
                             .StepRow();
    // The triggers are only checked when the table is there.
    const bool current = counted && BoxCountTriggersAreCurrent();
    // There are three cases. With no table, the table and its triggers are made and then filled.
    // With current triggers, the statements run again and nothing is refilled. With stale
    // triggers, the old ones are dropped and the counts cleared, then everything is recreated and
    // refilled. A false return undoes the step.
    m_conn.AllOrNothing(
        [&]
        {
            if (counted && !current && !DropBoxCounts())
                return false;
            for (const std::string& sql : CFaxInfoSchema::BoxCountSql())
                if (!m_conn.Prepare(sql).Run())
                    return false;
            if (!current)
                for (const std::string& sql : CFaxInfoSchema::FillBoxCountSql())
                    if (!m_conn.Prepare(sql).Run())
                        return false;
            return true;
        });
}

namespace
{
// "CREATE TRIGGER IF NOT EXISTS [name] ...;" as SQLite keeps it:
// "CREATE TRIGGER [name] ..." without the clause and the semicolon.
std::string StoredTriggerText(std::string sql)
{
    // For example, "CREATE TRIGGER IF NOT EXISTS [t] AFTER ...;" becomes "CREATE TRIGGER [t] AFTER
    // ...". Only the first clause and one trailing semicolon are removed.
    static const std::string kClause = "IF NOT EXISTS ";
    const size_t clause = sql.find(kClause);
    if (clause != std::string::npos)
        sql.erase(clause, kClause.size());
    if (!sql.empty() && sql.back() == ';')
        sql.pop_back();
    return sql;
}

bool IsTrigger(const std::string& sql)
{
    // rfind starting at position 0 is a prefix test. It is case-sensitive.
    return sql.rfind("CREATE TRIGGER", 0) == 0;
}
} // namespace

bool CObjFaxInfoDB::BoxCountTriggersAreCurrent()
{
    // Each trigger statement must be stored with exactly the expected text. Then the number of
    // triggers named count_ (the '!' escape makes '_' literal) must equal the number expected, so
    // a leftover extra trigger also counts as stale.
    int expected = 0;
    for (const std::string& sql : CFaxInfoSchema::BoxCountSql())
    {
        if (!IsTrigger(sql))
            continue;
        ++expected;
        CSqlStmt stored =
            m_conn.Prepare("SELECT 1 FROM sqlite_master WHERE type='trigger' AND sql=?;");
        stored.BindBytes(1, StoredTriggerText(sql));
        if (!stored.StepRow())
            return false;
    }
    CSqlStmt all = m_conn.Prepare(
        "SELECT count(*) FROM sqlite_master WHERE type='trigger' AND name LIKE 'count!_%' "
        "ESCAPE '!';");
    return all.StepRow() && all.ColumnInt(0) == expected;
}

bool CObjFaxInfoDB::DropBoxCounts()
{
    // The names are gathered, and the listing statement ends with its scope, before the first DROP
    // runs.
    std::vector<std::string> triggers;
    {
        CSqlStmt names = m_conn.Prepare(
            "SELECT name FROM sqlite_master WHERE type='trigger' AND name LIKE 'count!_%' "
            "ESCAPE '!';");
        while (names.StepRow())
            triggers.push_back(names.ColumnText(0));
    }
    for (const std::string& name : triggers)
        if (!m_conn.Prepare("DROP TRIGGER [" + name + "];").Run())
            return false;
    // The rows are cleared so that the fill in CreateBoxCounts starts from nothing.
    return m_conn.Prepare("DELETE FROM [tb_BoxCount];").Run();
}

bool CObjFaxInfoDB::HasColumn(const std::string& table, const std::string& column)
{
    CSqlStmt stmt = m_conn.Prepare("SELECT 1 FROM pragma_table_info(?) WHERE name=?;");
    stmt.BindBytes(1, table);
    stmt.BindBytes(2, column);
    return stmt.StepRow();
}

void CObjFaxInfoDB::UpgradeSchema()
{
    // Each added column is looked for in its own table and appended when
    // missing, in the order the clients added them. A table that already has
    // one of them still gets the others (readers find columns by name, so a
    // column appended late is read all the same).
    auto lock = m_conn.Lock();
    for (const CFaxInfoSchema::AddedColumn& added : CFaxInfoSchema::AddedColumns())
    {
        if (!HasColumn(added.table, added.column))
            m_conn.ExecBatch(added.alterSql);
    }
}

void CObjFaxInfoDB::RebuildSyncProgressWithRowid()
{
    auto lock = m_conn.Lock();
    // The table's stored CREATE text shows whether it was made WITHOUT ROWID. Once rebuilt, the
    // text no longer has that clause, so later opens return here.
    const bool withoutRowid = m_conn
                                  .Prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND "
                                           "name='tb_SyncProgress' AND sql LIKE '%WITHOUT ROWID%';")
                                  .StepRow();
    if (!withoutRowid)
        return;
    // All or nothing: a failure leaves the old table and its rows as they were.
    m_conn.AllOrNothing(
        [&]
        {
            for (const std::string& sql : CFaxInfoSchema::SyncProgressRebuildSql())
                if (!m_conn.Prepare(sql).Run())
                    return false;
            return true;
        });
}

// --- generic row operations ---

template <class R> bool CObjFaxInfoDB::InsertRow(const char* table, const R& row)
{
    // Columns are bound in list order, which is the order InsertSql was built from.
    auto lock = m_conn.Lock();
    CSqlStmt stmt = m_conn.Cached(InsertSqlOf<R>(table));
    BindRow(stmt, row, ColumnsOf<R>());
    return stmt.Run();
}

template <class R> bool CObjFaxInfoDB::UpdateRow(const char* table, uint32_t oldId, const R& row)
{
    auto lock = m_conn.Lock();
    CSqlStmt stmt = m_conn.Cached(UpdateSqlOf<R>(table));
    BindRow(stmt, row, ColumnsOf<R>());
    // With N columns, parameters 1..N are the row and N+1 selects the old id. This lets an update
    // change fax_seq_id itself.
    stmt.BindInt(int(ColumnsOf<R>().size()) + 1, int(oldId));
    return stmt.Run();
}

template <class R> bool CObjFaxInfoDB::SelectRow(const char* table, uint32_t id, R* out)
{
    auto lock = m_conn.Lock();
    CSqlStmt stmt = m_conn.Cached(SelectSqlOf<R>(table));
    stmt.BindInt(1, int(id));
    if (!stmt.StepRow())
        return false;
    // The row is read into a local and moved out only when found, so out is untouched when no row
    // matches.
    R row;
    ReadRow(stmt, MapColumns(stmt, ColumnsOf<R>()), row, ColumnsOf<R>());
    *out = std::move(row);
    return true;
}

// Steps a statement the caller got from PrepareQuery, one row per call. nullptr is what
// PrepareQuery returns when binding fails.
template <class R> bool CObjFaxInfoDB::StepRow(sqlite3_stmt* raw, R* out)
{
    if (raw == nullptr)
        return false;
    auto lock = m_conn.Lock();
    CSqlStmt stmt = CSqlStmt::Adopt(raw, &m_conn);
    const bool found = stmt.StepRow();
    if (found)
    {
        R row;
        ReadRow(stmt, MapColumns(stmt, ColumnsOf<R>()), row, ColumnsOf<R>());
        *out = std::move(row);
    }
    // Release keeps the adopted wrapper from ending the statement when it goes out of scope.
    stmt.Release(); // the caller's until FinalizeQuery
    return found;
}

template <class R>
std::map<uint32_t, R> CObjFaxInfoDB::SelectStoredRows(const char* table, const std::vector<R>& rows)
{
    std::map<uint32_t, R> stored;
    auto lock = m_conn.Lock();
    // 1200 listed rows give lookups of 500, 500 and 200. Each distinct count has its own statement
    // text in the cache.
    for (size_t first = 0; first < rows.size(); first += kIdsPerLookup)
    {
        const size_t count = std::min(kIdsPerLookup, rows.size() - first);
        CSqlStmt stmt = m_conn.Cached(SelectIdsSql(table, count));
        for (size_t i = 0; i < count; ++i)
            stmt.BindInt(int(i) + 1, int(rows[first + i].fax_seq_id));
        // The positions are mapped once per batch and reused for every row read from it.
        const std::vector<int> positions = MapColumns(stmt, ColumnsOf<R>());
        while (stmt.StepRow())
        {
            R row;
            ReadRow(stmt, positions, row, ColumnsOf<R>());
            // Stored sent rows carry their recipients too, so the keep callback in SyncSendRows
            // sees them.
            if constexpr (std::is_same_v<R, FAX_INFO_SEND>)
                SelectNumbers(&row.numbers, row.fax_seq_id);
            const uint32_t id = row.fax_seq_id;
            stored[id] = std::move(row);
        }
    }
    return stored;
}

template <class R, class Insert, class Update, class Keep>
bool CObjFaxInfoDB::SyncRows(const char* table, const std::vector<R>& rows, Insert insert,
                             Update update, Keep keepStored)
{
    // Unknown ids are inserted; known ids go to keepStored, which may adjust the copy and says
    // whether to update. Each write is remembered in stored, so a repeated id compares with what
    // was just written. For example, with list [5, 7, 5] and stored {7}: 5 is inserted, 7 is
    // compared, and the second 5 is compared with the first. A failed write makes the result
    // false, but the loop goes on.
    std::map<uint32_t, R> stored = SelectStoredRows(table, rows);
    bool written = true;
    for (const R& listed : rows)
    {
        const auto known = stored.find(listed.fax_seq_id);
        if (known == stored.end())
        {
            const bool inserted = (this->*insert)(listed);
            if (inserted)
                stored.emplace(listed.fax_seq_id, listed);
            written = inserted && written;
            continue;
        }
        R row = listed;
        if (!keepStored(known->second, row))
            continue; // the same as stored
        const bool updated = (this->*update)(row.fax_seq_id, row);
        if (updated)
            known->second = row;
        written = updated && written;
    }
    return written;
}

std::vector<int> CObjFaxInfoDB::BoxCounts()
{
    // Gives kSlots values; a failed query or a missing column leaves a 0.
    return QueryInts(CFaxInfoSchema::BoxCountsQuery(), BoxCountSlots::kSlots);
}

bool CObjFaxInfoDB::SyncRecvRows(const std::vector<FAX_INFO_RECV>& rows)
{
    // Each insert and update flushes through Indexed, and so does this outer call, after the last
    // write.
    return Indexed(SyncRows(kRecvTable, rows, &CObjFaxInfoDB::InsertRecvPool,
                            &CObjFaxInfoDB::UpdateRecvPool,
                            [](const FAX_INFO_RECV& stored, FAX_INFO_RECV& row)
                            {
                                // An empty fax_remarks in the server's row takes the stored one.
                                // For example, stored "x" and listed "" give "x". The row is
                                // updated only if some column still differs.
                                KeepClientColumns(stored, &row);
                                return !SameColumns(stored, row);
                            }));
}

void CObjFaxInfoDB::KeepClientColumns(const FAX_INFO_RECV& stored, FAX_INFO_RECV* row)
{
    if (row->fax_remarks.empty())
        row->fax_remarks = stored.fax_remarks;
}

bool CObjFaxInfoDB::SyncMarketRows(const std::vector<FAX_INFO_MARKET>& rows)
{
    // Market rows keep no stored column and are updated only when a column differs.
    return Indexed(SyncRows(kMarketTable, rows, &CObjFaxInfoDB::InsertMarketPool,
                            &CObjFaxInfoDB::UpdateMarketPool,
                            [](const FAX_INFO_MARKET& stored, const FAX_INFO_MARKET& row)
                            { return !SameColumns(stored, row); }));
}

bool CObjFaxInfoDB::SyncSendRows(const std::vector<FAX_INFO_SEND>& rows, KeepStoredSend keepStored)
{
    // The callback always answers true, so every known sent row is rewritten, recipients included.
    // keepStored, when given, may first copy stored values into the row.
    return Indexed(SyncRows(kSendTable, rows, &CObjFaxInfoDB::InsertSendPool,
                            &CObjFaxInfoDB::UpdateSendPool,
                            [keepStored](const FAX_INFO_SEND& stored, FAX_INFO_SEND& row)
                            {
                                if (keepStored != nullptr)
                                    keepStored(stored, row);
                                return true;
                            }));
}

template <class R>
std::vector<R> CObjFaxInfoDB::ReadRows(const std::string& sql, const SqlParams& params)
{
    std::vector<R> rows;
    auto lock = m_conn.Lock();
    // The caller's text is converted from the ANSI form to UTF-8 and cached under that converted
    // text. A prepare or bind failure gives an empty list, the same as no rows.
    CSqlStmt stmt = m_conn.Cached(AnsiToUtf8(sql));
    if (!stmt.Ok() || !stmt.Bind(params))
        return rows;
    const std::vector<int> positions = MapColumns(stmt, ColumnsOf<R>());
    while (stmt.StepRow())
    {
        R& row = rows.emplace_back();
        ReadRow(stmt, positions, row, ColumnsOf<R>());
        if constexpr (std::is_same_v<R, FAX_INFO_SEND>)
            SelectNumbers(&row.numbers, row.fax_seq_id);
    }
    return rows;
}

// These explicit instantiations let other translation units call ReadRows for the four record
// types.
template std::vector<FAX_INFO_RECV> CObjFaxInfoDB::ReadRows(const std::string&, const SqlParams&);
template std::vector<FAX_INFO_SEND> CObjFaxInfoDB::ReadRows(const std::string&, const SqlParams&);
template std::vector<FAX_INFO_MARKET> CObjFaxInfoDB::ReadRows(const std::string&, const SqlParams&);
template std::vector<FAX_INFO_CREATE> CObjFaxInfoDB::ReadRows(const std::string&, const SqlParams&);

template <class R, class Callback>
void CObjFaxInfoDB::LoadList(const std::string& sql, const SqlParams& params, int poolType,
                             Callback callback, void* user)
{
    // The rows are read first and handed out after the lock is let go: a
    // callback that waits for something the modem thread holds (the user's
    // settings file) must not hold the store at the same time.
    std::vector<R> rows = ReadRows<R>(sql, params);
    // Each row is handed out with false, then an empty record with true marks the end. The end
    // call comes even when the query failed or found nothing.
    for (R& row : rows)
        callback(&row, poolType, false, user);
    R empty;
    callback(&empty, poolType, true, user);
}

// --- writes ---

bool CObjFaxInfoDB::InsertRecvPool(const FAX_INFO_RECV& fax)
{
    return Indexed(InsertRow(kRecvTable, fax));
}

bool CObjFaxInfoDB::InsertSendPool(const FAX_INFO_SEND& fax)
{
    // A sent fax is its row and its recipients: stored together or not at all.
    return Indexed(m_conn.AllOrNothing(
        [&] { return InsertRow(kSendTable, fax) && InsertNumbers(fax.numbers, fax.fax_seq_id); }));
}

bool CObjFaxInfoDB::InsertMarketPool(const FAX_INFO_MARKET& fax)
{
    return Indexed(InsertRow(kMarketTable, fax));
}

bool CObjFaxInfoDB::InsertCreatePool(const FAX_INFO_CREATE& fax)
{
    return Indexed(InsertRow(kCreateTable, fax));
}

bool CObjFaxInfoDB::UpdateRecvPool(uint32_t oldId, const FAX_INFO_RECV& fax)
{
    return Indexed(UpdateRow(kRecvTable, oldId, fax));
}

bool CObjFaxInfoDB::UpdateSendPool(uint32_t oldId, const FAX_INFO_SEND& fax)
{
    // The recipients follow the row: those of the old id are replaced by the
    // record's, under the id the row has now; a row whose recipients could
    // not be written stays as it was.
    return Indexed(m_conn.AllOrNothing(
        [&]
        {
            // The order is: row first, then the recipients under the old id are deleted and
            // rewritten under the new one. For example, old id 12 and new id 30 move the
            // recipients from 100000012 to 100000030.
            return UpdateRow(kSendTable, oldId, fax) && DeleteNumbers(oldId) &&
                   InsertNumbers(fax.numbers, fax.fax_seq_id);
        }));
}

bool CObjFaxInfoDB::UpdateMarketPool(uint32_t oldId, const FAX_INFO_MARKET& fax)
{
    return Indexed(UpdateRow(kMarketTable, oldId, fax));
}

bool CObjFaxInfoDB::UpdateCreatePool(uint32_t oldId, const FAX_INFO_CREATE& fax)
{
    return Indexed(UpdateRow(kCreateTable, oldId, fax));
}

bool CObjFaxInfoDB::SetSendAsked(uint32_t createId, bool asked)
{
    auto lock = m_conn.Lock();
    // Stored as 0 or 1. This write does not go through Indexed.
    CSqlStmt stmt = m_conn.Cached("UPDATE [tb_CreatePool] SET send_asked=? WHERE fax_seq_id=?;");
    stmt.BindInt(1, asked ? 1 : 0);
    stmt.BindInt(2, int(createId));
    return stmt.Run();
}

bool CObjFaxInfoDB::SetRecvOnServer(uint32_t id)
{
    // OR keeps the row's other flag bits; upload_began is reset to 0 in the same statement.
    return ExecSql("UPDATE [tb_RecvPool] SET Flags=Flags|?, upload_began=0 WHERE fax_seq_id=?;",
                   {SqlValue::Int(FAX_FLAG_ON_SERVER), SqlValue::Int(int(id))});
}

bool CObjFaxInfoDB::InsertByType(const FAX_INFO_LOCAL& fax)
{
    // The local record is converted to the pool's own record first. An unknown pool, POOL_COV
    // among them, gives false.
    switch (fax.pool_type)
    {
    case POOL_RECV:
    {
        FAX_INFO_RECV row;
        LocalToRecv(fax, &row);
        return InsertRecvPool(row);
    }
    case POOL_SEND:
    {
        FAX_INFO_SEND row;
        LocalToSend(fax, &row);
        return InsertSendPool(row);
    }
    case POOL_MARKET:
    {
        FAX_INFO_MARKET row;
        LocalToMarket(fax, &row);
        return InsertMarketPool(row);
    }
    case POOL_CREATE:
    {
        FAX_INFO_CREATE row;
        LocalToCreate(fax, &row);
        return InsertCreatePool(row);
    }
    default:
        return false;
    }
}

bool CObjFaxInfoDB::UpdateByType(uint32_t oldLocalId, const FAX_INFO_LOCAL& fax)
{
    // Same dispatch as InsertByType; oldLocalId selects the row, and the record may carry a new
    // id.
    switch (fax.pool_type)
    {
    case POOL_RECV:
    {
        FAX_INFO_RECV row;
        LocalToRecv(fax, &row);
        return UpdateRecvPool(oldLocalId, row);
    }
    case POOL_SEND:
    {
        FAX_INFO_SEND row;
        LocalToSend(fax, &row);
        return UpdateSendPool(oldLocalId, row);
    }
    case POOL_MARKET:
    {
        FAX_INFO_MARKET row;
        LocalToMarket(fax, &row);
        return UpdateMarketPool(oldLocalId, row);
    }
    case POOL_CREATE:
    {
        FAX_INFO_CREATE row;
        LocalToCreate(fax, &row);
        return UpdateCreatePool(oldLocalId, row);
    }
    default:
        return false;
    }
}

bool CObjFaxInfoDB::DeleteByType(uint32_t localId, int poolType)
{
    const char* table = FaxBoxes::TableOf(poolType);
    if (table == nullptr)
        return false; // the server-conversion pool has no table of its own
    // The row and, for a sent fax, its recipients go in one step.
    return Indexed(m_conn.AllOrNothing(
        [&]
        {
            CSqlStmt stmt =
                m_conn.Prepare("DELETE FROM " + std::string(table) + " WHERE fax_seq_id=?");
            stmt.BindInt(1, int(localId));
            return stmt.Run() && (poolType != POOL_SEND || DeleteNumbers(localId));
        }));
}

// All ids are deleted in one all-or-nothing step, or none are. Fax files are removed only after
// the database step succeeds. Results of QFile::remove are ignored, so true can come back with a
// file still on disk.
bool CObjFaxInfoDB::DeleteLocalFaxes(int poolType, const std::vector<uint32_t>& localIds)
{
    auto lock = m_conn.Lock();
    if (!m_conn.AllOrNothing(
            [&]
            {
                for (const uint32_t id : localIds)
                    if (!DeleteByType(id, poolType))
                        return false;
                return true;
            }))
        return false;
    Indexed(true);
    for (const uint32_t id : localIds)
        QFile::remove(GbkCodec::PathFromGbk(GetFaxFilePath(id, poolType)));
    return true;
}

// A write outside a caller's transaction has its index rows written at
// once, so that readers of the index beside the client (the command line,
// which may not write) find the fax.
bool CObjFaxInfoDB::Indexed(bool written)
{
    // Inside a caller's transaction the flush waits for CommitTransaction.
    auto lock = m_conn.Lock();
    if (!m_conn.InTransaction())
        m_search.Flush();
    return written;
}

// --- recipients ---

bool CObjFaxInfoDB::InsertNumbers(const std::vector<FAX_INFO_NUMBER>& numbers, uint32_t sendLocalId)
{
    auto lock = m_conn.Lock();
    // One prepared statement serves every recipient: bind, run, then reset so it can run again.
    // The first failure returns false and leaves the earlier inserts to the caller's
    // all-or-nothing step. An empty list gives true.
    CSqlStmt stmt = m_conn.Cached("INSERT INTO [tb_Number] "
                                  "(fax_seq_id,state_code,error_code,retrytime,num) "
                                  "VALUES (?,?,?,?,?);");
    for (const FAX_INFO_NUMBER& number : numbers)
    {
        stmt.BindInt(1, int(sendLocalId + kSendListBase));
        stmt.BindInt(2, number.state_code);
        stmt.BindInt(3, number.error_code);
        stmt.BindInt(4, number.retrytime);
        stmt.BindBytes(5, number.num);
        if (!stmt.Run())
            return false;
        stmt.Reset();
    }
    return true;
}

bool CObjFaxInfoDB::DeleteNumbers(uint32_t sendLocalId)
{
    auto lock = m_conn.Lock();
    CSqlStmt stmt = m_conn.Cached("DELETE FROM [tb_Number] WHERE fax_seq_id=?;");
    stmt.BindInt(1, int(sendLocalId + kSendListBase));
    return stmt.Run();
}

bool CObjFaxInfoDB::SelectNumbers(std::vector<FAX_INFO_NUMBER>* out, uint32_t sendLocalId)
{
    auto lock = m_conn.Lock();
    CSqlStmt stmt = m_conn.Cached("SELECT * FROM [tb_Number] WHERE fax_seq_id=?");
    if (!stmt.Ok())
        return false;
    stmt.BindInt(1, int(sendLocalId + kSendListBase));
    while (stmt.StepRow())
    {
        FAX_INFO_NUMBER number;
        // Read by position, unlike pool rows. The state and error codes are narrowed to 8 bits.
        // Recipients are appended, so out keeps what it held before.
        number.state_code = uint8_t(stmt.ColumnInt(1));
        number.error_code = uint8_t(stmt.ColumnInt(2));
        number.retrytime = stmt.ColumnInt(3);
        number.num = stmt.ColumnBytes(4);
        out->push_back(number);
    }
    return true;
}

// --- reads of one fax ---

bool CObjFaxInfoDB::SelectRecvPool(uint32_t id, FAX_INFO_RECV* out)
{
    return SelectRow(kRecvTable, id, out);
}

bool CObjFaxInfoDB::SelectSendPool(uint32_t id, FAX_INFO_SEND* out)
{
    // SelectRow and SelectNumbers take this lock again while it is held, so Lock is re-entrant;
    // the row and recipients are read under one hold.
    auto lock = m_conn.Lock();
    FAX_INFO_SEND row;
    if (!SelectRow(kSendTable, id, &row))
        return false;
    SelectNumbers(&row.numbers, row.fax_seq_id);
    *out = std::move(row);
    return true;
}

bool CObjFaxInfoDB::SelectMarketPool(uint32_t id, FAX_INFO_MARKET* out)
{
    return SelectRow(kMarketTable, id, out);
}

bool CObjFaxInfoDB::SelectCreatePool(uint32_t id, FAX_INFO_CREATE* out)
{
    return SelectRow(kCreateTable, id, out);
}

bool CObjFaxInfoDB::SelectCreatePoolBySql(const std::string& sql, FAX_INFO_CREATE* out,
                                          const SqlParams& params)
{
    auto lock = m_conn.Lock();
    CSqlStmt stmt = m_conn.Cached(AnsiToUtf8(sql));
    // Only the first row found is read.
    if (!stmt.Bind(params) || !stmt.StepRow())
        return false;
    FAX_INFO_CREATE row;
    ReadRow(stmt, MapColumns(stmt, CreateColumns()), row, CreateColumns());
    *out = std::move(row);
    return true;
}

bool CObjFaxInfoDB::SelectByType(uint32_t localId, int poolType, FAX_INFO_LOCAL* out)
{
    // pool_type is set even when the fax is not found.
    out->pool_type = poolType;
    switch (poolType)
    {
    case POOL_RECV:
    {
        FAX_INFO_RECV row;
        if (!SelectRecvPool(localId, &row))
            return false;
        RecvToLocal(out, row);
        return true;
    }
    case POOL_SEND:
    {
        FAX_INFO_SEND row;
        if (!SelectSendPool(localId, &row))
            return false;
        SendToLocal(out, row);
        return true;
    }
    case POOL_MARKET:
    {
        FAX_INFO_MARKET row;
        if (!SelectMarketPool(localId, &row))
            return false;
        MarketToLocal(out, row);
        return true;
    }
    // POOL_COV is read from the created pool's table.
    case POOL_COV:
    case POOL_CREATE:
    {
        FAX_INFO_CREATE row;
        if (!SelectCreatePool(localId, &row))
            return false;
        CreateToLocal(out, row);
        return true;
    }
    default:
        return false;
    }
}

// --- caller's queries ---

void CObjFaxInfoDB::LoadRecvPoolList(const std::string& sql, RecvListCallback callback, void* user,
                                     const SqlParams& params)
{
    LoadList<FAX_INFO_RECV>(sql, params, POOL_RECV, callback, user);
}

void CObjFaxInfoDB::LoadSendPoolList(const std::string& sql, SendListCallback callback, void* user,
                                     const SqlParams& params)
{
    LoadList<FAX_INFO_SEND>(sql, params, POOL_SEND, callback, user);
}

void CObjFaxInfoDB::LoadMarketPoolList(const std::string& sql, MarketListCallback callback,
                                       void* user, const SqlParams& params)
{
    LoadList<FAX_INFO_MARKET>(sql, params, POOL_MARKET, callback, user);
}

void CObjFaxInfoDB::LoadCreatePoolList(const std::string& sql, CreateListCallback callback,
                                       void* user, const SqlParams& params)
{
    LoadList<FAX_INFO_CREATE>(sql, params, POOL_CREATE, callback, user);
}

sqlite3_stmt* CObjFaxInfoDB::PrepareQuery(const std::string& sql, const SqlParams& params)
{
    auto lock = m_conn.Lock();
    // Not cached, because the statement is handed to the caller to step and later pass to
    // FinalizeQuery.
    CSqlStmt stmt = m_conn.Prepare(AnsiToUtf8(sql)); // the caller's until FinalizeQuery
    if (!stmt.Bind(params))
        return nullptr;
    return stmt.Release();
}

bool CObjFaxInfoDB::StepRecvPool(sqlite3_stmt* stmt, FAX_INFO_RECV* out)
{
    return StepRow(stmt, out);
}

bool CObjFaxInfoDB::StepSendPool(sqlite3_stmt* stmt, FAX_INFO_SEND* out)
{
    return StepRow(stmt, out);
}

bool CObjFaxInfoDB::StepCreatePool(sqlite3_stmt* stmt, FAX_INFO_CREATE* out)
{
    return StepRow(stmt, out);
}

void CObjFaxInfoDB::FinalizeQuery(sqlite3_stmt* stmt)
{
    auto lock = m_conn.Lock();
    // A caller that stepped the statement itself learns of damage here: the
    // finalize answers with the error its last step met.
    const int result = sqlite3_finalize(stmt);
    if (result != SQLITE_OK)
        m_conn.NoteResult(result);
}

int CObjFaxInfoDB::QueryInt(const std::string& sql, const SqlParams& params)
{
    auto lock = m_conn.Lock();
    CSqlStmt stmt = m_conn.Cached(AnsiToUtf8(sql));
    // 0 stands for a failed query and for no row alike; callers cannot tell them apart.
    if (!stmt.Bind(params) || !stmt.StepRow())
        return 0;
    return stmt.ColumnInt(0);
}

std::vector<int> CObjFaxInfoDB::QueryInts(const std::string& sql, int count,
                                          const SqlParams& params)
{
    // A negative count gives an empty vector. Fewer result columns than count leave the extra
    // slots at 0.
    std::vector<int> values(size_t(count > 0 ? count : 0), 0);
    auto lock = m_conn.Lock();
    CSqlStmt stmt = m_conn.Cached(AnsiToUtf8(sql));
    if (!stmt.Bind(params) || !stmt.StepRow())
        return values;
    for (int column = 0; column < count && column < stmt.ColumnCount(); ++column)
        values[size_t(column)] = stmt.ColumnInt(column);
    return values;
}

bool CObjFaxInfoDB::ExecSql(const std::string& sql, const SqlParams& params)
{
    auto lock = m_conn.Lock();
    CSqlStmt stmt = m_conn.Cached(AnsiToUtf8(sql));
    return Indexed(stmt.Bind(params) && stmt.Run());
}

uint32_t CObjFaxInfoDB::NextCreateSeq()
{
    // The largest id 41 gives 42; an empty table gives 0 + 1 = 1.
    return uint32_t(QueryInt("SELECT fax_seq_id FROM [tb_CreatePool] WHERE "
                             "fax_seq_id=(SELECT MAX(fax_seq_id) FROM [tb_CreatePool]);")) +
           1;
}

uint32_t CObjFaxInfoDB::NextLocalSendId()
{
    // Looks at the highest sent id in the local range. None gives kLocalSendFirst; below
    // kLocalSendLast gives the next id; at kLocalSendLast gives 0. Gaps below the highest id are
    // not reused.
    const SqlParams range = {SqlValue::Int(int(kLocalSendFirst)),
                             SqlValue::Int(int(kLocalSendLast))};
    const uint32_t last = uint32_t(QueryInt(
        "SELECT MAX(fax_seq_id) FROM [tb_SendPool] WHERE fax_seq_id BETWEEN ? AND ?;", range));
    if (last == 0)
        return kLocalSendFirst;
    return last < kLocalSendLast ? last + 1 : 0;
}

bool CObjFaxInfoDB::BeginTransaction()
{
    return m_conn.Begin();
}

bool CObjFaxInfoDB::CommitTransaction()
{
    auto lock = m_conn.Lock();
    // Index rows held back during the transaction are flushed before it commits.
    if (m_conn.InTransaction())
        m_search.Flush(); // a failed index leaves the faxes' writes to commit
    return m_conn.Commit();
}

bool CObjFaxInfoDB::RollbackTransaction()
{
    return m_conn.Rollback();
}
