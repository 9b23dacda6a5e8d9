#pragma once

#include "CSqliteConn.h"
#include "FaxBoxes.h"
#include "FaxInfoTypes.h"
#include "FaxSearchIndex.h"
#include "SqlValue.h"
#include "StoreFile.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct sqlite3_stmt;

// The per-user fax-box store "FaxInfo.db" in the user folder's "Data/": the
// received, sent, marketing and locally created faxes and the recipients of
// the sent ones. Opening creates the file and its tables when missing and
// brings a database of an earlier client up to the current columns.
//
// Results only: no operation logs or shows anything. Writes return true when
// their statement ran to its end; reads true when a row was found. A store
// whose open failed exists all the same and every operation on it fails.
//
// Texts in the records are GBK; the database holds UTF-8 in the subject,
// remark, name, target and list columns (standard UTF-8 is written; the
// older 3-byte form still reads). Numbers, callers and digests are stored as
// they are.
//
// Threads: the GUI thread makes almost every call; the modem thread asks
// about received faxes through the receive numbering. Each operation runs
// whole under the connection's lock. Transactions belong to the caller that
// begins them: begin, write a batch, commit.
class CObjFaxInfoDB
{
public:
    // A caller's list query calls back once per row (end false; the record
    // lives for the call only), then once more with an empty record and end
    // true, also when the query fails or finds nothing.
    using RecvListCallback = void (*)(FAX_INFO_RECV* record, int poolType, bool end, void* user);
    using SendListCallback = void (*)(FAX_INFO_SEND* record, int poolType, bool end, void* user);
    using MarketListCallback = void (*)(FAX_INFO_MARKET* record, int poolType, bool end,
                                        void* user);
    using CreateListCallback = void (*)(FAX_INFO_CREATE* record, int poolType, bool end,
                                        void* user);

    enum class Access
    {
        ReadWrite,
        // For readers beside a running client (the command line): a missing
        // store stays closed, and neither tables nor texts are brought up to
        // date.
        ReadOnly
    };

    // userDir is the user folder (GBK, ending '/'); its "Data/" must exist.
    explicit CObjFaxInfoDB(const std::string& userDir, Access access = Access::ReadWrite);
    ~CObjFaxInfoDB();
    CObjFaxInfoDB(const CObjFaxInfoDB&) = delete;
    CObjFaxInfoDB& operator=(const CObjFaxInfoDB&) = delete;

    bool IsOpen() const { return m_conn.IsOpen(); }

    // What the opening found wrong with the file (StoreFile): a damaged file
    // that could be written was set aside and this store made anew from the
    // rows that could still be read, with every box's sync position at the
    // start, so the server's lists bring back what was lost. Read-only, it
    // was left as it is.
    using Damage = StoreDamage;
    const Damage& GetDamage() const { return m_damage; }
    // A statement met damage since the opening (a list read then may lack
    // rows): the file is marked to be mended at its next opening.
    bool DamageMet() const { return m_conn.DamageMet(); }
    // Called, on the thread that met it, the first time a statement meets
    // damage.
    void SetDamageListener(std::function<void()> listener);
    const std::string& GetUserDir() const { return m_strUserDir; }

    // --- identifiers and names (no database) ---
    // list id = local id + pool type * 100000000; 0 for a pool type outside 0..4.
    static uint32_t ToPoolSeq(uint32_t localId, int poolType);
    static uint32_t FromPoolSeq(uint32_t listId, int poolType);
    static int PoolOfSeq(uint32_t listId);
    // "%010u.tif" of the id; empty for 0.
    static std::string GetImageFileName(uint32_t localId);
    // User folder + pool folder + image file name.
    std::string GetFaxFilePath(uint32_t localId, int poolType) const;
    // "<n>;" per number / split at any of ";<>". Splitting appends to out.
    static std::string JoinNumbers(const std::vector<std::string>& numbers);
    static void SplitNumbers(const std::string& text, std::vector<std::string>& out);
    // "path|" per path / split at '|' (never inside a GBK character). Appends.
    static std::string JoinAttachments(const std::vector<std::string>& paths);
    static void SplitAttachments(const std::string& text, std::vector<std::string>& out);

    // --- pool rows to and from the pool-independent record ---
    static void RecvToLocal(FAX_INFO_LOCAL* out, const FAX_INFO_RECV& in);
    static void SendToLocal(FAX_INFO_LOCAL* out, const FAX_INFO_SEND& in);
    static void MarketToLocal(FAX_INFO_LOCAL* out, const FAX_INFO_MARKET& in);
    static void CreateToLocal(FAX_INFO_LOCAL* out, const FAX_INFO_CREATE& in);
    static void LocalToRecv(const FAX_INFO_LOCAL& in, FAX_INFO_RECV* out);
    static void LocalToSend(const FAX_INFO_LOCAL& in, FAX_INFO_SEND* out);
    static void LocalToMarket(const FAX_INFO_LOCAL& in, FAX_INFO_MARKET* out);
    static void LocalToCreate(const FAX_INFO_LOCAL& in, FAX_INFO_CREATE* out);

    // --- writes ---
    // An insert of an id that is stored already fails (callers then update).
    bool InsertRecvPool(const FAX_INFO_RECV& fax);
    // The row with its recipients, as one: false (nothing stored) when
    // either fails.
    bool InsertSendPool(const FAX_INFO_SEND& fax);
    bool InsertMarketPool(const FAX_INFO_MARKET& fax);
    bool InsertCreatePool(const FAX_INFO_CREATE& fax);
    // Rewrites the row of oldId whole, its id included (a renumbered fax).
    // True also when no row has oldId.
    bool UpdateRecvPool(uint32_t oldId, const FAX_INFO_RECV& fax);
    // Also replaces the recipients, as one: false (nothing changed) when the
    // row or its recipients cannot be written.
    bool UpdateSendPool(uint32_t oldId, const FAX_INFO_SEND& fax);
    bool UpdateMarketPool(uint32_t oldId, const FAX_INFO_MARKET& fax);
    bool UpdateCreatePool(uint32_t oldId, const FAX_INFO_CREATE& fax);
    // Marks a created fax as asked to be sent, or clears the mark; the
    // row's other columns stay as they are.
    bool SetSendAsked(uint32_t createId, bool asked);
    // Marks a received fax as held by the server (FAX_FLAG_ON_SERVER), which
    // ends any note of an upload of it (SetUploadBegan); the row's other
    // columns stay as they are.
    bool SetRecvOnServer(uint32_t id);

    // --- uploads the server may hold, and faxes whose server id the server
    // gave again (CObjFaxInfoDBUploads.cpp) ---
    // Notes on a fax that goes up, a created fax (POOL_CREATE) or a modem
    // fax (POOL_RECV), that the whole of an upload begun at began (seconds
    // since 1970) went to the server, which may keep it from then on; 0
    // clears the note. The row's other columns stay as they are. Other
    // pools: false, nothing noted.
    bool SetUploadBegan(int pool, uint32_t id, uint32_t began);
    // That time; 0 when no upload of the fax may have reached the server,
    // or no such fax is stored.
    uint32_t UploadBeganOf(int pool, uint32_t id);
    // The faxes of the server's received, sent and marketing boxes stored
    // here that the server took at or after since (time_up), a sent fax
    // with its recipients; the faxes of the local ranges are left out.
    std::vector<FAX_INFO_RECV> ServerRecvsSince(uint32_t since);
    std::vector<FAX_INFO_SEND> ServerSendsSince(uint32_t since);
    std::vector<FAX_INFO_MARKET> ServerMarketSendsSince(uint32_t since);
    // A fax of the sent or marketing pool whose id the server gave to
    // another fax moves to an id of a range the server never gives, with
    // its recipients and page texts (its image is the caller's to rename);
    // that id, or 0 when it did not move (the range used up, a failed
    // write: the fax is then as it was).
    uint32_t SetAsideServerFax(int pool, uint32_t id);
    // A modem fax uploaded as serverId, which a list sync stored already:
    // the synced row stays, with what only this client knows of the fax
    // (KeepClientColumns) taken from the row of localId, which goes. As one:
    // false, both rows as they were, when either write fails or a row is
    // missing. The image is the caller's to move.
    bool JoinUploadedRecvFax(uint32_t localId, uint32_t serverId);
    static constexpr uint32_t kSetAsideFirst = 99950000;
    static constexpr uint32_t kSetAsideLast = 99999999;
    // An id of the pool the server never gave: in the sent and marketing
    // pools a fax sent through the local modem or one set aside, in the
    // received pool a modem fax not uploaded yet (CObjRecvSeq). The ranges
    // of the pools share numbers: only the pool tells what an id names.
    // False for the other pools.
    static bool IsLocalId(int pool, uint32_t localId);
    // By pool_type 0, 1, 2, 4; pool 3 and others write nothing: false.
    bool InsertByType(const FAX_INFO_LOCAL& fax);
    bool UpdateByType(uint32_t oldLocalId, const FAX_INFO_LOCAL& fax);
    // Deletes the row (a sent fax with its recipients, as one); the image stays.
    // Pool 3 has no table of its own: false, nothing deleted.
    bool DeleteByType(uint32_t localId, int poolType);
    // Deletes the faxes of one pool: their rows as one (every row or none),
    // then, once that is committed, their images. False when nothing was
    // deleted; every fax is whole then.
    [[nodiscard]] bool DeleteLocalFaxes(int poolType, const std::vector<uint32_t>& localIds);

    // --- a sync's batch of rows from the server ---
    // Rows not stored yet are inserted, stored rows rewritten where they
    // differ and left alone where they do not. The stored rows of the whole
    // batch are looked up by key in one statement, not found row by row
    // through a refused insert. A received fax's row keeps what only this
    // client knows of it (KeepClientColumns). A sent fax's row first takes
    // from the stored one what keepStored (when given) keeps of it, and is
    // always rewritten.
    // False when any row could not be written; the others are written.
    bool SyncRecvRows(const std::vector<FAX_INFO_RECV>& rows);
    bool SyncMarketRows(const std::vector<FAX_INFO_MARKET>& rows);
    using KeepStoredSend = void (*)(const FAX_INFO_SEND& stored, FAX_INFO_SEND& row);
    bool SyncSendRows(const std::vector<FAX_INFO_SEND>& rows, KeepStoredSend keepStored);

    // --- where the server sync of a box (pool 0, 1, 2) stands, written in
    // the caller's transaction with the rows it covers
    // (CObjFaxInfoDBSync.cpp) ---
    // The server sequence the box's rows were last brought up to; false when
    // the store has no record of it (new, or made by an older client).
    bool GetSyncAnchor(int pool, uint32_t* anchor);
    // Records the box's position; a position that moves forgets the box's
    // progress (SyncProgress).
    bool SetSyncAnchor(int pool, uint32_t anchor);
    // The faxes of the box stored by unfinished syncs toward the server
    // sequence target. The progress toward any other sequence is forgotten
    // (the server changed since, so those rows may be stale).
    std::vector<uint32_t> SyncProgress(int pool, uint32_t target);
    // Notes faxes of the box stored toward the server sequence target.
    bool AddSyncProgress(int pool, uint32_t target, const std::vector<uint32_t>& faxIds);

    // --- recipients of a sent fax (kept under its list id) ---
    bool InsertNumbers(const std::vector<FAX_INFO_NUMBER>& numbers, uint32_t sendLocalId);
    bool SelectNumbers(std::vector<FAX_INFO_NUMBER>* out, uint32_t sendLocalId);

    // --- reads of one fax; a missing row leaves out as it was ---
    bool SelectRecvPool(uint32_t id, FAX_INFO_RECV* out);
    bool SelectSendPool(uint32_t id, FAX_INFO_SEND* out);
    bool SelectMarketPool(uint32_t id, FAX_INFO_MARKET* out);
    bool SelectCreatePool(uint32_t id, FAX_INFO_CREATE* out);
    // First row of a caller's query over tb_CreatePool.
    bool SelectCreatePoolBySql(const std::string& sql, FAX_INFO_CREATE* out,
                               const SqlParams& params = {});
    // Sets out->pool_type first; pools 3 and 4 read tb_CreatePool (giving 4).
    bool SelectByType(uint32_t localId, int poolType, FAX_INFO_LOCAL* out);

    // --- the rows of a box of the main window (FaxBoxes) in one pool, read
    // whole (a sent fax with its recipients); none when the box shows none
    // of that pool (CObjFaxInfoDBReads.cpp) ---
    // Every row, in the table's order; R is one of the four pool records.
    template <class R> std::vector<R> BoxRows(FaxBoxes::Box box);
    // The same, handed to a list callback as the lists below.
    void LoadRecvBox(FaxBoxes::Box box, RecvListCallback callback, void* user);
    void LoadSendBox(FaxBoxes::Box box, SendListCallback callback, void* user);
    void LoadMarketBox(FaxBoxes::Box box, MarketListCallback callback, void* user);
    void LoadCreateBox(FaxBoxes::Box box, CreateListCallback callback, void* user);
    // One page of the rows, newest first (time_up); pages count from 1.
    void LoadSendBoxPage(FaxBoxes::Box box, int page, int pageSize, SendListCallback callback,
                         void* user);
    void LoadMarketBoxPage(FaxBoxes::Box box, int page, int pageSize, MarketListCallback callback,
                           void* user);
    // A page of the inbox with only the columns its list shows: the id, the
    // caller, time_up, the size and the pages (the rest stay empty).
    void LoadInboxPage(int page, int pageSize, RecvListCallback callback, void* user);
    // The rows of the box, over all its pools, that came up after time.
    int CountBoxNewerThan(FaxBoxes::Box box, uint32_t time);

    // --- reads named by what they look for (CObjFaxInfoDBReads.cpp) ---
    // The created fax the server converts under covSeq (the first row with
    // it); false when none.
    bool SelectCreateByCovSeq(int32_t covSeq, FAX_INFO_CREATE* out);
    // The received faxes the server does not hold yet (modem faxes), the
    // recycle box's included, in the table's order.
    std::vector<uint32_t> RecvIdsNotOnServer();
    // The faxes sent through the local modem that have not ended, the
    // recycle box's included, by id, with their recipients.
    std::vector<FAX_INFO_SEND> UnendedLocalSends();
    // The sent faxes that ended at or after since (time_end; by time_up when
    // the end time is unknown), with their recipients.
    std::vector<FAX_INFO_SEND> SendsEndedSince(uint32_t since);
    // The created faxes of the outbox that were asked to be sent (not those
    // kept there to send later): a restart queues them again.
    std::vector<uint32_t> OutboxIdsAskedToSend();
    // True when the received, sent or marketing pool holds a row; false also
    // when the store cannot tell.
    bool HasServerFaxes();

    // --- statements of the store's own parts and of tests (the client asks
    // by name, above) over a pool. sql is GBK; values from outside go into
    // params ('?' in sql), never into the text ---
    void LoadRecvPoolList(const std::string& sql, RecvListCallback callback, void* user,
                          const SqlParams& params = {});
    void LoadSendPoolList(const std::string& sql, SendListCallback callback, void* user,
                          const SqlParams& params = {});
    void LoadMarketPoolList(const std::string& sql, MarketListCallback callback, void* user,
                            const SqlParams& params = {});
    void LoadCreatePoolList(const std::string& sql, CreateListCallback callback, void* user,
                            const SqlParams& params = {});

    // Cursor form: the caller owns the statement from PrepareQuery (null when
    // it cannot be prepared) until FinalizeQuery. The steps give the next row
    // (a sent fax without its recipients) or false at the end.
    sqlite3_stmt* PrepareQuery(const std::string& sql, const SqlParams& params = {});
    bool StepRecvPool(sqlite3_stmt* stmt, FAX_INFO_RECV* out);
    bool StepSendPool(sqlite3_stmt* stmt, FAX_INFO_SEND* out);
    bool StepCreatePool(sqlite3_stmt* stmt, FAX_INFO_CREATE* out);
    void FinalizeQuery(sqlite3_stmt* stmt);

    // The box counts, one for each of BoxCountSlots, kept as the rows
    // change: a few rows read, whatever the boxes hold.
    std::vector<int> BoxCounts();

    // Column 0 of the first row; 0 without a row or when the query fails.
    int QueryInt(const std::string& sql, const SqlParams& params = {});
    // Columns 0 to count - 1 of the first row, so several counts cost one
    // statement; all 0 without a row or when the query fails.
    std::vector<int> QueryInts(const std::string& sql, int count, const SqlParams& params = {});
    // Runs one statement; true when it ran to its end.
    bool ExecSql(const std::string& sql, const SqlParams& params = {});
    // The id for a new created fax: the largest stored + 1 (1 when none). Not
    // reserved: insert each fax before asking for the next id.
    uint32_t NextCreateSeq();
    // Faxes sent through the local modem live in the sent pool with ids of
    // a range the server never gives, so a fax list from the server never
    // meets them.
    static constexpr uint32_t kLocalSendFirst = 99900000;
    static constexpr uint32_t kLocalSendLast = 99949999;
    static bool IsLocalSend(uint32_t localId)
    {
        return localId >= kLocalSendFirst && localId <= kLocalSendLast;
    }
    // The id for a new locally sent fax: the largest of the range stored + 1;
    // 0 when the range is used up. Not reserved: insert before the next.
    uint32_t NextLocalSendId();

    // --- the full-text index of every box (FaxSearch runs the searches) ---
    FaxSearchIndex& SearchIndex() { return m_search; }
    // How the index was found at opening: Rebuilt when it was missing or
    // damaged, Failed when it could not be made (the faxes are unharmed).
    FaxSearchIndex::State SearchIndexState() const { return m_searchState; }

    // --- transactions ---
    bool BeginTransaction();
    // Writes the index rows of the transaction's faxes, then commits. A
    // commit that fails rolls the whole transaction back: false.
    bool CommitTransaction();
    // Drops the writes of the open transaction; true also when none is open.
    bool RollbackTransaction();

private:
    void CreateTables();
    void CreateBoxCounts();
    // True when the count triggers are the ones this client makes, no more.
    bool BoxCountTriggersAreCurrent();
    // The count triggers and the counts gone, to be made anew.
    bool DropBoxCounts();
    void UpgradeSchema();
    void RebuildSyncProgressWithRowid();
    bool HasColumn(const std::string& table, const std::string& column);
    bool DeleteNumbers(uint32_t sendLocalId);
    bool Indexed(bool written);
    // What the server's list leaves out of a received fax that only this
    // client knows, kept from the stored row: the remark of a modem fax
    // whose call broke off.
    static void KeepClientColumns(const FAX_INFO_RECV& stored, FAX_INFO_RECV* row);

    template <class R> bool InsertRow(const char* table, const R& row);
    template <class R> bool UpdateRow(const char* table, uint32_t oldId, const R& row);
    template <class R> bool SelectRow(const char* table, uint32_t id, R* out);
    template <class R> bool StepRow(sqlite3_stmt* stmt, R* out);
    template <class R>
    std::map<uint32_t, R> SelectStoredRows(const char* table, const std::vector<R>& rows);
    template <class R, class Insert, class Update, class Keep>
    bool SyncRows(const char* table, const std::vector<R>& rows, Insert insert, Update update,
                  Keep keepStored);
    // The rows of a query over R's table, read under the lock (a sent fax
    // with its recipients); none when it fails.
    template <class R> std::vector<R> ReadRows(const std::string& sql, const SqlParams& params);
    template <class R, class Callback>
    void LoadList(const std::string& sql, const SqlParams& params, int poolType, Callback callback,
                  void* user);

    CSqliteConn m_conn;
    std::string m_strUserDir;
    StoreFile m_file;
    FaxSearchIndex m_search{m_conn};
    FaxSearchIndex::State m_searchState = FaxSearchIndex::State::Failed;
    Damage m_damage;
};
