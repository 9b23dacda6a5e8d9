/*
 * Keeps the address book's contacts in an SQLite file, with GBK text at the interface and UTF-8 in
 * the database, and is the contact half of CObjAddressBookDB. Every contact row passes through two
 * helpers: PeopleParams lays out the 17 columns for an insert or update, and ReadPeopleRow reads a
 * "SELECT *" row back by position. The list queries add PageClause and PageParams to their SQL,
 * then pass the statement to DeliverPeople, which reads every row before it calls the callback.
 * NewPeopleID keeps the last personal id it handed out in m_nLastPeopleID, so each search starts
 * past that id.
 */
#include "CObjAddressBookDB.h"

#include "Charset.h"
#include "Constants.h"
#include "DebugOutput.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace
{

// Flags is the column after the thirteen texts, which is why the positions in kFirstTextColumn and
// kFlagsColumn below hold.
const char* const kCreatePeople =
    "create table if not exists tb_People(PeopleID INT primary key not null, GroupID INT not "
    "null, BookType INT not null, Name TEXT not null, GroupName TEXT not null, FaxNum TEXT not "
    "null, CellPhone TEXT, EMail TEXT, CorpName TEXT, CorpAdrs TEXT, PostCode TEXT, CorpPhone "
    "TEXT, Remarks TEXT, Department TEXT, Homepage TEXT, Principalship TEXT,Flags INT not null);";
// GroupOrder is nullable, and AddGroup always writes -1 into it.
const char* const kCreateGroup =
    "CREATE TABLE if not exists [tb_Group] (\t\t\t[GroupID] INT NOT NULL, \t\t\t[FatherGroupID] "
    "INT NOT NULL, \t\t\t[BookType] INT NOT NULL, \t\t\t[GroupName] TEXT NOT NULL, "
    "\t\t\t[GroupOrder] INT);";
// Every insert asks whether its book holds the number already.
const char* const kCreatePeopleFaxIndex =
    "CREATE INDEX IF NOT EXISTS ix_People_BookFax ON tb_People(BookType, FaxNum);";

// tb_People rows read with "SELECT *" are addressed by position: the three
// ids in columns 0 to 2, the texts in 3 to 15, Flags in 16. A row narrower
// than 16 columns is no contact row.
const int kMinPeopleColumns = 16;
// ReadPeopleRow reads text fields from this column onward, in the order TextFields gives, which
// has to match the table's column order.
const int kFirstTextColumn = 3;
const int kFlagsColumn = 16;

// Public identifiers are handed out from here up, personal ones from the
// last one handed out.
const int kFirstPublicPeopleID = 65535;
// NewPeopleID tries at most this many candidates before it falls back to max(PeopleID).
const int kPeopleIDProbes = 65535;
// The limit is counted in UTF-8 bytes, so 17 Chinese characters (3 bytes each, 51 bytes) are
// already too long.
const int kMaxSearchKeyBytes = 50;

// The columns a search looks in.
const char* const kSearchedColumns[] = {"Name",     "FaxNum",   "CellPhone",
                                        "CorpName", "CorpAdrs", "Remarks"};

// A personal contact whose uploaded bit is clear (?1 the bit, ?2 the book).
const char* const kWaitingForUpload = "[Flags]&?1<>?1 AND [BookType]=?2";

// The UTF-8 LIKE pattern, with '\' as its escape, that finds the text
// anywhere as it stands. Escaped in UTF-8, where no byte of a character
// can pass for one of the three.
std::string ContainsPattern(const std::string& gbk)
{
    // The leading and trailing '%' let the match start and end anywhere in the column.
    std::string pattern = "%";
    for (const char c : AnsiToUtf8(gbk))
    {
        // For example, 50%_off becomes %50\%\_off%, so '%' and '_' match only themselves.
        if (c == '\\' || c == '%' || c == '_')
            pattern += '\\';
        pattern += c;
    }
    return pattern + '%';
}

// The order and stretch of a page: ?2 its limit, ?3 its offset.
std::string PageClause(const CObjAddressBookDB::PeoplePage& page)
{
    using Order = CObjAddressBookDB::PeoplePage::Order;
    // A negative limit means no limit, and a positive offset alone still counts as paging.
    const bool paged = page.limit >= 0 || page.offset > 0;
    std::string clause;
    if (page.order != Order::None)
    {
        // Ties on the sort column are broken by PeopleID, which keeps rows from moving between
        // pages.
        const char* column = page.order == Order::Name     ? "Name"
                             : page.order == Order::FaxNum ? "FaxNum"
                                                           : "CorpName";
        // The direction applies only to the chosen column, and PeopleID stays ascending.
        clause = std::string(" ORDER BY [") + column + (page.descending ? "] DESC" : "] ASC") +
                 ", [PeopleID]";
    }
    else if (paged)
        clause = " ORDER BY [PeopleID]";
    // LIMIT is always present; an unpaged query binds -1 and 0, and SQLite reads a negative limit
    // as no limit.
    return clause + " LIMIT ?2 OFFSET ?3";
}

// The first value goes to ?1, which the caller's WHERE uses; a negative offset is clamped to 0, so
// -5 becomes 0.
SqlParams PageParams(const SqlValue& first, const CObjAddressBookDB::PeoplePage& page)
{
    return {first, SqlValue::Int(page.limit < 0 ? -1 : page.limit),
            SqlValue::Int(std::max(0, page.offset))};
}

// The six searched columns, each with the match (of ?1) after it.
std::string MatchCondition(const std::string& match)
{
    // Every column compares against the same ?1, so one bound value serves all six columns.
    std::string condition;
    for (const char* column : kSearchedColumns)
        condition +=
            std::string(column == kSearchedColumns[0] ? "[" : " OR [") + column + "] " + match;
    return condition;
}

// This is the match for patterns from ContainsPattern, whose backslashes escape the wildcards.
const char* const kContainsMatch = "LIKE ?1 ESCAPE '\\'";

// Goes through every text field by member pointer and leaves the ids and Flags alone.
BOOK_PEOPLE_INFO ConvertTexts(const BOOK_PEOPLE_INFO& people,
                              std::string (*convert)(const std::string&))
{
    BOOK_PEOPLE_INFO out = people;
    for (auto field : BOOK_PEOPLE_INFO::TextFields())
        out.*field = convert(people.*field);
    return out;
}

std::string ToUtf8(const std::string& text)
{
    return AnsiToUtf8(text);
}

std::string FromUtf8(const std::string& text)
{
    return Utf8ToAnsi(text);
}

// The 17 columns in their order, texts as GBK (bound as UTF-8).
SqlParams PeopleParams(const BOOK_PEOPLE_INFO& people)
{
    // Binds in the table's column order: three ids, then the texts, then Flags.
    SqlParams params{SqlValue::Int(people.PeopleID), SqlValue::Int(people.GroupID),
                     SqlValue::Int(people.BookType)};
    for (auto field : BOOK_PEOPLE_INFO::TextFields())
        params.push_back(SqlValue::Text(people.*field));
    params.push_back(SqlValue::Int(people.Flags));
    return params;
}

// The current row of a statement over tb_People, texts back in GBK.
BOOK_PEOPLE_INFO ReadPeopleRow(const CSqlStmt& stmt)
{
    BOOK_PEOPLE_INFO people;
    // The ids come from columns 0 to 2.
    people.PeopleID = stmt.ColumnInt(0);
    people.GroupID = stmt.ColumnInt(1);
    people.BookType = stmt.ColumnInt(2);
    int column = kFirstTextColumn;
    for (auto field : BOOK_PEOPLE_INFO::TextFields())
        people.*field = stmt.ColumnText(column++);
    people.Flags = stmt.ColumnInt(kFlagsColumn);
    return people;
}

} // namespace

BOOK_PEOPLE_INFO PeopleToUtf8(const BOOK_PEOPLE_INFO& people)
{
    // Converts the contact's texts from GBK to UTF-8 and leaves its ids and Flags as they were.
    return ConvertTexts(people, ToUtf8);
}

BOOK_PEOPLE_INFO PeopleFromUtf8(const BOOK_PEOPLE_INFO& people)
{
    // Converts the contact's texts from UTF-8 back to GBK.
    return ConvertTexts(people, FromUtf8);
}

// m_conn is declared before m_file, so the connection already exists when StoreFile receives it.
CObjAddressBookDB::CObjAddressBookDB(const std::string& path, Access access)
    : m_strPath(path), m_file(m_conn, path)
{
    // Read opens the file without making or setting aside anything, Beside leaves the mending to
    // the client's own connection, and ReadWrite owns the file.
    const StoreFile::Access opening = access == Access::ReadOnly ? StoreFile::Access::Read
                                      : access == Access::Beside ? StoreFile::Access::Beside
                                                                 : StoreFile::Access::Own;
    // The table list tells StoreFile what a sound book holds; if the tables are missing, it calls
    // CreateTables.
    m_damage = m_file.Open(opening, {{"tb_People", "tb_Group"}, [this] { CreateTables(); }});
    // If the open fails, the object still exists, and every later statement fails on the closed
    // connection.
    if (!IsOpen())
        return;
    Diag("open success");
    // After a rescue's copy too: the rows it kept may be an older client's.
    if (opening == StoreFile::Access::Own && (!m_damage.found || !m_damage.setAside.empty()))
        m_conn.ConvertOldTextForm(FILE_ADDRESS_BOOK_DB);
}

CObjAddressBookDB::~CObjAddressBookDB() = default;

void CObjAddressBookDB::SetDamageListener(std::function<void()> listener)
{
    m_file.SetDamageListener(std::move(listener));
}

void CObjAddressBookDB::CreateTables()
{
    // A file that refuses the tables (no rights) leaves the store closed:
    // it never writes into that file.
    if (!m_conn.ExecBatch(kCreatePeople) || !m_conn.ExecBatch(kCreateGroup))
    {
        // After Close, IsOpen is false, so the constructor returns without converting anything.
        m_conn.Close();
        return;
    }
    // The result is ignored: the index only speeds up CountSameContact, and the book works without
    // it.
    m_conn.ExecBatch(kCreatePeopleFaxIndex);
}

CSqlStmt CObjAddressBookDB::PrepareOwn(const std::string& sql)
{
    // SQL passed here is expected to be UTF-8 already; it is not converted.
    CSqlStmt stmt = m_conn.Prepare(sql);
    if (!stmt.Ok())
        Diag("sqlite3_prepare_v2 faild");
    return stmt;
}

void CObjAddressBookDB::Diag(const std::string& line)
{
    OutputDebugText(line + "\n");
}

bool CObjAddressBookDB::BeginTransaction()
{
    return m_conn.Begin();
}

bool CObjAddressBookDB::CommitTransaction()
{
    // When the commit fails, the transaction has already been rolled back, so the caller should
    // not roll back again.
    if (m_conn.Commit())
        return true;
    Diag("commit failed, the transaction was rolled back");
    return false;
}

bool CObjAddressBookDB::RollbackTransaction()
{
    if (m_conn.ExecBatch("rollback;"))
        return true;
    // The SQLite message is used only while a handle exists to ask for it.
    Diag(m_conn.IsOpen() ? sqlite3_errmsg(m_conn.Handle()) : "rollback failed");
    return false;
}

bool CObjAddressBookDB::AddPeople(const BOOK_PEOPLE_INFO& people)
{
    // A duplicate and a failure both give false; callers that need to tell them apart use
    // AddPeopleChecked.
    return AddPeopleChecked(people) == AddResult::Added;
}

CObjAddressBookDB::AddResult CObjAddressBookDB::AddPeopleChecked(const BOOK_PEOPLE_INFO& people)
{
    // A query that fails counts as no duplicate; the insert decides then.
    if (CountSameContact(people) > 0)
        return AddResult::Duplicate;

    // The tabs inside the string are only whitespace in the SQL.
    CSqlStmt stmt = PrepareOwn(
        "insert into tb_People \t\t(PeopleID,GroupID,BookType,Name,GroupName,FaxNum,CellPhone,"
        "EMail,CorpName,\t\tCorpAdrs,PostCode,CorpPhone,Remarks,Department,Homepage,"
        "Principalship,Flags) \t\tvalues \t\t(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    if (!stmt.Ok())
        return AddResult::Failed;
    // PeopleParams always gives 17 values, one for each '?'.
    if (!stmt.Bind(PeopleParams(people)))
    {
        Diag("bind faild");
        return AddResult::Failed;
    }
    const bool added = stmt.Run();
    // The diagnostic line reports whether the insert ran.
    Diag(added ? "添加 成功" : "添加 失败");
    return added ? AddResult::Added : AddResult::Failed;
}

int CObjAddressBookDB::CountSameContact(const BOOK_PEOPLE_INFO& people)
{
    // Counts only within one book, so the same name and number may appear in both the personal and
    // the public book.
    return QueryInt("SELECT count(*) FROM tb_People WHERE BookType=? AND FaxNum=? AND Name=?;",
                    {SqlValue::Int(people.BookType), SqlValue::Text(people.FaxNum),
                     SqlValue::Text(people.Name)});
}

bool CObjAddressBookDB::UpdatePeople(int oldPeopleID, const BOOK_PEOPLE_INFO& people)
{
    CSqlStmt stmt = PrepareOwn(
        "UPDATE tb_People SET PeopleID=?, GroupID=?, BookType=?, Name=?, GroupName=?, FaxNum=?, "
        "CellPhone=?, EMail=?, CorpName=?, \t\tCorpAdrs=?, PostCode=?, CorpPhone=?, Remarks=?, "
        "Department=?, Homepage=?, Principalship=?, Flags=? \t\tWHERE PeopleID=?");
    if (!stmt.Ok())
        return false;
    // oldPeopleID goes last and fills the WHERE, so the row can take a new PeopleID in the same
    // statement.
    SqlParams params = PeopleParams(people);
    params.push_back(SqlValue::Int(oldPeopleID));
    return stmt.Bind(params) && stmt.Run();
}

bool CObjAddressBookDB::DeletePeople(int peopleID)
{
    CSqlStmt stmt = PrepareOwn("DELETE FROM tb_People WHERE PeopleID=?");
    return stmt.Bind({SqlValue::Int(peopleID)}) && stmt.Run();
}

bool CObjAddressBookDB::DeletePeopleOfGroup(int groupID)
{
    CSqlStmt stmt = PrepareOwn("DELETE FROM tb_People WHERE GroupID=?");
    return stmt.Bind({SqlValue::Int(groupID)}) && stmt.Run();
}

bool CObjAddressBookDB::GetPeople(int peopleID, BOOK_PEOPLE_INFO* out)
{
    CSqlStmt stmt = PrepareOwn("SELECT * FROM tb_People where PeopleID=?");
    if (!stmt.Bind({SqlValue::Int(peopleID)}))
        return false;
    // Takes the first row wide enough to be a contact; PeopleID is the primary key, so at most one
    // row comes back.
    while (stmt.StepRow())
    {
        if (stmt.ColumnCount() < kMinPeopleColumns)
            continue;
        // Writes the id found as a diagnostic line.
        Diag(std::to_string(stmt.ColumnInt(0)));
        *out = ReadPeopleRow(stmt);
        return true;
    }
    // Callers show or copy the record on true: a missing contact is no success.
    return false;
}

void CObjAddressBookDB::DeliverPeople(CSqlStmt& stmt, PeopleCallback callback, void* user)
{
    // The rows are read whole before the first callback, so a callback may
    // use the store (read a group, open a query) without meeting this one.
    std::vector<BOOK_PEOPLE_INFO> rows;
    // Rows narrower than kMinPeopleColumns are skipped, not delivered.
    while (stmt.StepRow())
    {
        if (stmt.ColumnCount() >= kMinPeopleColumns)
            rows.push_back(ReadPeopleRow(stmt));
    }
    // Dropping the statement here releases this query before the first callback runs.
    stmt = CSqlStmt();
    for (BOOK_PEOPLE_INFO& people : rows)
        callback(&people, false, user);
}

void CObjAddressBookDB::LoadGroupPeople(int groupID, PeopleCallback callback, void* user,
                                        const PeoplePage& page)
{
    // Ids below 1 run no query, so the callback gets only its end call.
    if (groupID >= 1)
    {
        CSqlStmt stmt =
            PrepareOwn("SELECT * FROM tb_People where GroupID=?1" + PageClause(page) + ";");
        if (stmt.Bind(PageParams(SqlValue::Int(groupID), page)))
            DeliverPeople(stmt, callback, user);
    }
    // The end call comes even when the prepare or bind failed.
    BOOK_PEOPLE_INFO end;
    callback(&end, true, user);
}

int CObjAddressBookDB::CountGroupPeople(int groupID)
{
    // Clamped, because QueryInt gives -1 when there is no row and 0 on failure, so the count is
    // never negative.
    return std::max(
        0, QueryInt("SELECT count(*) FROM tb_People WHERE GroupID=?;", {SqlValue::Int(groupID)}));
}

void CObjAddressBookDB::DeliverMatches(const std::string& match, const SqlValue& pattern,
                                       PeopleCallback callback, void* user, const PeoplePage& page)
{
    // Uses m_conn.Prepare directly, so a failed prepare writes no diagnostic line, and the failed
    // bind then delivers only the end call.
    CSqlStmt stmt = m_conn.Prepare("SELECT * FROM [tb_People] WHERE " + MatchCondition(match) +
                                   PageClause(page) + ";");
    if (stmt.Bind(PageParams(pattern, page)))
        DeliverPeople(stmt, callback, user);
    BOOK_PEOPLE_INFO end;
    callback(&end, true, user);
}

void CObjAddressBookDB::SearchPeople(const std::string& keyword, PeopleCallback callback,
                                     void* user)
{
    // Measured in UTF-8, because the database compares UTF-8 text.
    if (AnsiToUtf8(keyword).size() > size_t(kMaxSearchKeyBytes))
    {
        BOOK_PEOPLE_INFO end;
        callback(&end, true, user);
        return;
    }
    // The keyword is inserted between '%' in SQL, so any wildcards it contains stay wildcards,
    // unlike in FindPeopleContaining.
    DeliverMatches("LIKE '%'||?1||'%'", SqlValue::Text(keyword), callback, user);
}

std::vector<std::string> CObjAddressBookDB::FaxNumbersNamed(const std::string& utf8Word)
{
    // Carries the word and the numbers found through the void* that the callback receives.
    struct NameMatch
    {
        std::string gbkWord;
        std::vector<std::string> numbers;
    } match{Utf8ToAnsi(utf8Word), {}};
    SearchPeople(
        match.gbkWord,
        [](BOOK_PEOPLE_INFO* people, bool end, void* user)
        {
            // The lambda captures nothing, so it converts to the plain PeopleCallback pointer.
            auto* found = static_cast<NameMatch*>(user);
            // SearchPeople also matches companies, addresses and remarks, so this keeps only
            // contacts whose name holds the word; a word found only in a company name gives no
            // number.
            if (!end && people->Name.find(found->gbkWord) != std::string::npos &&
                !people->FaxNum.empty())
                found->numbers.push_back(people->FaxNum);
        },
        &match);
    return match.numbers;
}

void CObjAddressBookDB::FindPeopleContaining(const std::string& text, PeopleCallback callback,
                                             void* user, const PeoplePage& page)
{
    // The pattern is already UTF-8, so it is bound as Bytes and not as GBK Text.
    DeliverMatches(kContainsMatch, SqlValue::Bytes(ContainsPattern(text)), callback, user, page);
}

int CObjAddressBookDB::CountPeopleContaining(const std::string& text)
{
    CSqlStmt stmt = m_conn.Prepare("SELECT count(*) FROM [tb_People] WHERE " +
                                   MatchCondition(kContainsMatch) + ";");
    // A failed prepare, bind or step gives 0, the same as finding nothing.
    if (!stmt.Bind({SqlValue::Bytes(ContainsPattern(text))}) || !stmt.StepRow())
        return 0;
    return stmt.ColumnInt(0);
}

bool CObjAddressBookDB::MovePeople(int peopleID, int groupID)
{
    // Changes only GroupID; BookType and GroupName stay as they were.
    return ExecSql("UPDATE tb_People SET GroupID=? WHERE PeopleID=?",
                   {SqlValue::Int(groupID), SqlValue::Int(peopleID)});
}

int CObjAddressBookDB::FirstPeopleWaitingForUpload()
{
    // ?1 is PEOPLE_UPLOADED and ?2 is BOOK_PERSONAL. There is no ORDER BY, so which waiting
    // contact comes back is whichever the query meets first.
    return QueryInt(std::string("SELECT PeopleID FROM [tb_People] WHERE ") + kWaitingForUpload +
                        ";",
                    {SqlValue::Int(PEOPLE_UPLOADED), SqlValue::Int(BOOK_PERSONAL)});
}

bool CObjAddressBookDB::NextPeopleWaitingForUpload(int afterPeopleID, BOOK_PEOPLE_INFO* out)
{
    // A session walks them in id order, so that one the server refuses is
    // passed over instead of being offered again and again.
    CSqlStmt stmt = m_conn.Prepare(std::string("SELECT * FROM [tb_People] WHERE ") +
                                   kWaitingForUpload + " AND [PeopleID]>?3 ORDER BY [PeopleID];");
    // ?3 is afterPeopleID, so passing the last id returned moves the walk forward by one contact.
    if (!stmt.Bind({SqlValue::Int(PEOPLE_UPLOADED), SqlValue::Int(BOOK_PERSONAL),
                    SqlValue::Int(afterPeopleID)}) ||
        !stmt.StepRow() || stmt.ColumnCount() < kMinPeopleColumns)
        return false;
    *out = ReadPeopleRow(stmt);
    return true;
}

bool CObjAddressBookDB::MarkPeopleUploaded(int peopleID)
{
    // Flags becomes exactly PEOPLE_UPLOADED, and any other bits it held are replaced.
    return ExecSql("UPDATE [tb_People] SET [Flags]=? WHERE [PeopleID]=?;",
                   {SqlValue::Int(PEOPLE_UPLOADED), SqlValue::Int(peopleID)});
}

int CObjAddressBookDB::NewPeopleID(int bookType)
{
    // The statement is prepared once and reset for each candidate.
    CSqlStmt stmt = PrepareOwn("SELECT count(*) FROM tb_People where PeopleID=?;");
    if (!stmt.Ok())
        return -1;
    // A personal book with m_nLastPeopleID at 1 starts at 2, and a public book starts at 65535
    // every time.
    int candidate = bookType == BOOK_PUBLIC ? kFirstPublicPeopleID : m_nLastPeopleID + 1;
    // Checking candidate > 0 stops the loop if the start value is not positive.
    for (int probe = 0; probe < kPeopleIDProbes && candidate > 0; ++probe)
    {
        // Reset clears the previous step so the statement can be bound and run again.
        stmt.Reset();
        stmt.BindInt(1, candidate);
        // A failed step counts as taken, and the next number is tried.
        if (stmt.StepRow() && stmt.ColumnInt(0) == 0)
        {
            m_nLastPeopleID = candidate;
            return candidate;
        }

        // Stops here so that ++ cannot overflow past INT_MAX.
        if (candidate == INT_MAX)
            break;
        ++candidate;
    }
    // Every number probed is taken: another connection (an import) added
    // more contacts than are probed since this one handed out its last.
    const int largest = QueryInt("SELECT max(PeopleID) FROM tb_People;");
    // Only a personal id can come from here; the public book has no fallback. If the largest id is
    // 70000, the result is 70001.
    if (bookType != BOOK_PUBLIC && largest > 0 && largest < INT_MAX)
    {
        m_nLastPeopleID = largest + 1;
        return m_nLastPeopleID;
    }
    return -1;
}

bool CObjAddressBookDB::ExecSql(const std::string& sql, const SqlParams& params)
{
    // The SQL text arrives as GBK and is converted whole; the params carry the values.
    CSqlStmt stmt = m_conn.Prepare(AnsiToUtf8(sql));
    return stmt.Bind(params) && stmt.Run();
}

int CObjAddressBookDB::QueryInt(const std::string& sql, const SqlParams& params)
{
    CSqlStmt stmt = m_conn.Prepare(AnsiToUtf8(sql));
    // Also returns 0 when the prepare failed, because the bind then fails too.
    if (!stmt.Bind(params))
        return 0;
    // For example, max(PeopleID) over an empty table still returns one row, holding NULL.
    return stmt.StepRow() ? stmt.ColumnInt(0) : -1;
}

bool CObjAddressBookDB::RowExists(const std::string& sql, const SqlParams& params)
{
    // Goes through PrepareOwn, so a failed prepare writes a diagnostic line.
    CSqlStmt stmt = PrepareOwn(AnsiToUtf8(sql));
    return stmt.Bind(params) && stmt.StepRow();
}

sqlite3_stmt* CObjAddressBookDB::PrepareQuery(const std::string& sql, const SqlParams& params)
{
    CSqlStmt stmt = m_conn.Prepare(AnsiToUtf8(sql));
    if (!stmt.Bind(params))
        return nullptr;
    // Release hands the statement to the caller, so it is not freed when stmt goes out of scope.
    return stmt.Release(); // the caller's until FinalizeQuery
}

bool CObjAddressBookDB::StepPeople(sqlite3_stmt* stmt, BOOK_PEOPLE_INFO* out)
{
    if (stmt == nullptr)
        return false;
    // Adopt wraps the caller's statement so the row helpers can read it.
    CSqlStmt cursor = CSqlStmt::Adopt(stmt, &m_conn);
    const bool row = cursor.StepRow() && cursor.ColumnCount() >= kMinPeopleColumns;
    if (row)
        *out = ReadPeopleRow(cursor);
    // Release keeps the cursor from freeing the statement, which the caller still owns.
    cursor.Release(); // still the caller's
    return row;
}

void CObjAddressBookDB::FinalizeQuery(sqlite3_stmt* stmt)
{
    // A caller that stepped the statement itself learns of damage here.
    const int result = sqlite3_finalize(stmt);
    // A failure is passed to the connection so that damage is recorded, as it is for statements
    // the store steps itself.
    if (result != SQLITE_OK)
        m_conn.NoteResult(result);
}
