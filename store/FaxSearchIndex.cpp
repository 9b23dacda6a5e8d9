#include "FaxSearchIndex.h"

#include "CSqliteConn.h"
#include "FaxBoxes.h"
#include "FaxInfoTypes.h"

#include <sqlite3.h>

#include <algorithm>

namespace
{
constexpr int64_t kPoolBase = 100000000; // list id = pool * kPoolBase + local id
constexpr size_t kShortestTail = 4;      // a number's tails are indexed from this long
// Segments of one size merged at a time. The sync commits every hundred
// faxes or so, each commit a segment: merged 4 at a time (SQLite's default)
// the same rows are rewritten over and over; merged 16 at a time far less
// often, while a search of 100,000 faxes takes a few tenths of a
// millisecond longer at most.
constexpr int kMergeWidth = 16;
constexpr int kSourcesPerRead = 1000; // noted faxes read at a time

// The index's table as SQLite keeps its statement: a stored index made by
// another statement (an older form) is rebuilt once, on open. No prefix
// indexes: the tails serve a number's digits, and a word typed in part is
// looked up in the terms themselves, which costs a search little and saves
// every written token two more index entries. No column sizes either:
// nothing ranks the hits (they come newest first), so a row's sizes would be
// one more write per fax for nothing.
constexpr const char* kCreateTable =
    "CREATE VIRTUAL TABLE [tb_FaxSearch] USING fts5(subject, people, numbers, pages, "
    "tokenize='unicode61 remove_diacritics 2', columnsize=0)";

// The columns of each pool the index reads: changing any of them notes the
// fax again. The words columns first, then the numbers.
struct IndexedPool
{
    int pool;
    const char* subject;
    std::vector<const char*> people;
    std::vector<const char*> numbers;
};

const std::vector<IndexedPool>& IndexedPools()
{
    static const std::vector<IndexedPool> pools = {
        {POOL_RECV, "fax_remarks", {"user_name"}, {"caller", "called"}},
        {POOL_SEND, "fax_subject", {"user_name"}, {"caller"}},
        {POOL_MARKET, "fax_subject", {"user_name"}, {"caller"}},
        {POOL_CREATE, "fax_subject", {"cover_to", "cover_name", "CalledSum"}, {"CalledSum"}},
    };
    return pools;
}

const IndexedPool* FindPool(int pool)
{
    for (const IndexedPool& entry : IndexedPools())
        if (entry.pool == pool)
            return &entry;
    return nullptr;
}

// The columns as one text, separator between them (';' keeps numbers apart).
std::string Joined(const std::vector<const char*>& columns, const char* separator)
{
    std::string sql;
    for (const char* column : columns)
        sql += (sql.empty() ? "" : std::string(" || '") + separator + "' || ") + "ifnull([" +
               column + "],'')";
    return sql;
}

std::string ListIdOf(int pool, const char* row)
{
    return std::string(row) + "fax_seq_id+" + std::to_string(pool * kPoolBase);
}

std::string Note(const std::string& listId)
{
    return "INSERT OR IGNORE INTO [tb_SearchPending] (list_id) VALUES (" + listId + ");";
}

// The pools' triggers: a fax inserted, deleted or changed in an indexed
// column is noted (both ids when it is renumbered); its page texts go with
// it.
std::vector<std::string> PoolTriggers(const IndexedPool& entry)
{
    const std::string table = FaxBoxes::TableOf(entry.pool);
    const std::string pool = std::to_string(entry.pool);
    std::string changed = "OLD.fax_seq_id<>NEW.fax_seq_id";
    std::vector<const char*> columns = entry.people;
    columns.push_back(entry.subject);
    columns.insert(columns.end(), entry.numbers.begin(), entry.numbers.end());
    for (const char* column : columns)
        changed += std::string(" OR OLD.[") + column + "] IS NOT NEW.[" + column + "]";
    const std::string name = "search_" + table;
    return {
        "CREATE TRIGGER IF NOT EXISTS [" + name + "_insert] AFTER INSERT ON [" + table +
            "] BEGIN " + Note(ListIdOf(entry.pool, "NEW.")) + " END;",
        "CREATE TRIGGER IF NOT EXISTS [" + name + "_delete] AFTER DELETE ON [" + table +
            "] BEGIN " + Note(ListIdOf(entry.pool, "OLD.")) +
            " DELETE FROM [tb_FaxText] WHERE pool=" + pool + " AND fax_seq_id=OLD.fax_seq_id; END;",
        "CREATE TRIGGER IF NOT EXISTS [" + name + "_update] AFTER UPDATE ON [" + table + "] WHEN " +
            changed + " BEGIN " + Note(ListIdOf(entry.pool, "OLD.")) +
            Note(ListIdOf(entry.pool, "NEW.")) +
            " UPDATE [tb_FaxText] SET fax_seq_id=NEW.fax_seq_id " + "WHERE pool=" + pool +
            " AND fax_seq_id=OLD.fax_seq_id AND OLD.fax_seq_id<>NEW.fax_seq_id; END;",
    };
}

// The recipients of a sent fax live under its list id already.
std::vector<std::string> NumberTriggers()
{
    return {
        "CREATE TRIGGER IF NOT EXISTS [search_tb_Number_insert] AFTER INSERT ON [tb_Number] "
        "BEGIN " +
            Note("NEW.fax_seq_id") + " END;",
        "CREATE TRIGGER IF NOT EXISTS [search_tb_Number_delete] AFTER DELETE ON [tb_Number] "
        "BEGIN " +
            Note("OLD.fax_seq_id") + " END;",
        "CREATE TRIGGER IF NOT EXISTS [search_tb_Number_update] AFTER UPDATE OF num, fax_seq_id "
        "ON [tb_Number] BEGIN " +
            Note("OLD.fax_seq_id") + Note("NEW.fax_seq_id") + " END;",
    };
}

std::vector<std::string> TextTriggers()
{
    const std::string listNew = "NEW.pool*" + std::to_string(kPoolBase) + "+NEW.fax_seq_id";
    const std::string listOld = "OLD.pool*" + std::to_string(kPoolBase) + "+OLD.fax_seq_id";
    return {
        "CREATE TRIGGER IF NOT EXISTS [search_tb_FaxText_insert] AFTER INSERT ON [tb_FaxText] "
        "BEGIN " +
            Note(listNew) + " END;",
        "CREATE TRIGGER IF NOT EXISTS [search_tb_FaxText_delete] AFTER DELETE ON [tb_FaxText] "
        "BEGIN " +
            Note(listOld) + " END;",
        "CREATE TRIGGER IF NOT EXISTS [search_tb_FaxText_update] AFTER UPDATE ON [tb_FaxText] "
        "BEGIN " +
            Note(listOld) + Note(listNew) + " END;",
    };
}

// A code point of the CJK scripts (ideographs, kana, hangul, their
// punctuation and full-width forms): set apart as a token of its own.
bool IsCjk(uint32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FA1F);
}

// The code point starting at text[i] and its length in bytes (1 for a byte
// that starts no valid sequence, read as itself).
uint32_t NextCodePoint(const std::string& text, size_t i, size_t* length)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t count = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (i + count > text.size())
        count = 1;
    uint32_t c = count == 1 ? lead : lead & (0x7F >> count);
    for (size_t k = 1; k < count; ++k)
    {
        if ((byte(i + k) & 0xC0) != 0x80)
        {
            *length = 1;
            return lead;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    *length = count;
    return c;
}

bool IsNumberSeparator(char c)
{
    return c == ';' || c == '<' || c == '>' || c == ',' || c == '/' || c == '|';
}

std::vector<std::string> SplitNumbers(const std::string& text)
{
    std::vector<std::string> numbers(1);
    for (char c : text)
    {
        if (IsNumberSeparator(c))
            numbers.emplace_back();
        else
            numbers.back() += c;
    }
    return numbers;
}

} // namespace

std::string FaxSearchIndex::IndexedWords(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 2);
    for (size_t i = 0; i < utf8.size();)
    {
        size_t length = 1;
        const uint32_t c = NextCodePoint(utf8, i, &length);
        if (IsCjk(c))
            out += ' ' + utf8.substr(i, length) + ' ';
        else
            out.append(utf8, i, length);
        i += length;
    }
    return out;
}

std::string FaxSearchIndex::Digits(const std::string& number)
{
    std::string digits;
    for (char c : number)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

std::string FaxSearchIndex::IndexedNumbers(const std::string& numbers)
{
    std::string out;
    for (const std::string& number : SplitNumbers(numbers))
    {
        const std::string digits = Digits(number);
        if (digits.empty())
            continue;
        out += number + ' ' + digits;
        for (size_t from = 1; from + kShortestTail <= digits.size(); ++from)
            out += ' ' + digits.substr(from);
        out += ' ';
    }
    return out;
}

bool FaxSearchIndex::Exists()
{
    return m_conn.Prepare("SELECT rowid FROM [tb_FaxSearch] LIMIT 1;").Ok();
}

bool FaxSearchIndex::InCurrentForm()
{
    CSqlStmt stmt =
        m_conn.Prepare("SELECT sql FROM sqlite_master WHERE type='table' AND name='tb_FaxSearch';");
    return stmt.StepRow() && stmt.ColumnBytes(0) == kCreateTable;
}

bool FaxSearchIndex::Create()
{
    return m_conn.ExecBatch(std::string(kCreateTable) + ';') && SetMergeWidth();
}

bool FaxSearchIndex::HasMergeWidth()
{
    CSqlStmt stmt = m_conn.Prepare("SELECT v FROM [tb_FaxSearch_config] WHERE k='automerge';");
    return stmt.StepRow() && stmt.ColumnInt(0) == kMergeWidth;
}

bool FaxSearchIndex::SetMergeWidth()
{
    CSqlStmt stmt = m_conn.Prepare(
        "INSERT INTO [tb_FaxSearch] ([tb_FaxSearch], rank) VALUES ('automerge', ?);");
    stmt.BindInt(1, kMergeWidth);
    return stmt.Run();
}

bool FaxSearchIndex::CreateTriggers()
{
    std::vector<std::string> sql = {
        "CREATE TABLE IF NOT EXISTS [tb_SearchPending] (list_id INTEGER PRIMARY KEY);",
        "CREATE TABLE IF NOT EXISTS [tb_FaxText] (pool INTEGER NOT NULL, fax_seq_id INTEGER NOT "
        "NULL, page INTEGER NOT NULL, text TEXT NOT NULL, PRIMARY KEY (pool, fax_seq_id, page));",
    };
    for (const IndexedPool& entry : IndexedPools())
        for (std::string& trigger : PoolTriggers(entry))
            sql.push_back(std::move(trigger));
    for (std::string& trigger : NumberTriggers())
        sql.push_back(std::move(trigger));
    for (std::string& trigger : TextTriggers())
        sql.push_back(std::move(trigger));
    for (const std::string& statement : sql)
        if (!m_conn.Prepare(statement).Run())
            return false;
    return true;
}

bool FaxSearchIndex::NoteEveryFax()
{
    for (const IndexedPool& entry : IndexedPools())
        if (!m_conn
                 .Prepare("INSERT OR IGNORE INTO [tb_SearchPending] (list_id) SELECT " +
                          ListIdOf(entry.pool, "") + " FROM [" + FaxBoxes::TableOf(entry.pool) +
                          "];")
                 .Run())
            return false;
    return true;
}

FaxSearchIndex::State FaxSearchIndex::Open()
{
    auto lock = m_conn.Lock();
    const bool made = m_conn.AllOrNothing([&] { return CreateTriggers(); });
    if (!made)
        return State::Failed;
    if (!Exists() || !InCurrentForm())
        return Rebuild();
    if (!HasMergeWidth())
        SetMergeWidth(); // an index made before keeps working as it is
    return Flush();
}

FaxSearchIndex::State FaxSearchIndex::Rebuild()
{
    auto lock = m_conn.Lock();
    const bool rebuilt = m_conn.AllOrNothing(
        [&]
        {
            // A damaged table may not drop; its shadow tables then go one by
            // one, and the table's entry with them.
            if (!m_conn.ExecBatch("DROP TABLE IF EXISTS [tb_FaxSearch];"))
                return false;
            return Create() && CreateTriggers() && NoteEveryFax() && WriteNoted();
        });
    return rebuilt ? State::Rebuilt : State::Failed;
}

FaxSearchIndex::State FaxSearchIndex::Flush()
{
    auto lock = m_conn.Lock();
    if (m_conn.AllOrNothing([&] { return WriteNoted(); }))
        return State::Ready;
    if (!m_conn.IsOpen() || sqlite3_db_readonly(m_conn.Handle(), "main") == 1)
        return State::Failed;
    return Rebuild();
}

bool FaxSearchIndex::WriteNoted()
{
    if (!m_conn.Cached("SELECT 1 FROM [tb_SearchPending] LIMIT 1;").StepRow())
        return true;
    // The old rows of all noted faxes go in one statement, the new ones are
    // read a thousand to a query: per fax, only its index row is written.
    if (!m_conn
             .Cached("DELETE FROM [tb_FaxSearch] WHERE rowid IN (SELECT list_id FROM "
                     "[tb_SearchPending]);")
             .Run())
        return false;
    for (const IndexedPool& entry : IndexedPools())
    {
        // A share at a time: a rebuild notes every fax of the store.
        int64_t after = entry.pool * kPoolBase - 1;
        for (std::vector<Source> sources = NotedSources(entry.pool, after); !sources.empty();
             sources = NotedSources(entry.pool, after))
        {
            for (const Source& source : sources)
                if (!WriteRow(entry.pool, source))
                    return false;
            after = sources.back().listId;
        }
    }
    return m_conn.Cached("DELETE FROM [tb_SearchPending];").Run();
}

std::vector<FaxSearchIndex::Source> FaxSearchIndex::NotedSources(int pool, int64_t after)
{
    const IndexedPool& entry = *FindPool(pool);
    const int64_t first = pool * kPoolBase;
    CSqlStmt stmt = m_conn.Cached(
        "SELECT p.list_id, ifnull(t.[" + std::string(entry.subject) + "],''), " +
        Joined(entry.people, " ") + ", " + Joined(entry.numbers, ";") +
        ", EXISTS (SELECT 1 FROM [tb_FaxText] x WHERE x.pool=" + std::to_string(pool) +
        " AND x.fax_seq_id=t.fax_seq_id) FROM [tb_SearchPending] p JOIN [" +
        FaxBoxes::TableOf(pool) + "] t ON t.fax_seq_id=p.list_id-" + std::to_string(first) +
        " WHERE p.list_id>? AND p.list_id<" + std::to_string(first + kPoolBase) +
        " ORDER BY p.list_id LIMIT " + std::to_string(kSourcesPerRead) + ";");
    sqlite3_bind_int64(stmt.Get(), 1, after);
    std::vector<Source> sources;
    while (stmt.StepRow())
        sources.push_back({sqlite3_column_int64(stmt.Get(), 0), stmt.ColumnBytes(1),
                           stmt.ColumnBytes(2), stmt.ColumnBytes(3), stmt.ColumnInt(4) != 0});
    return sources;
}

bool FaxSearchIndex::WriteRow(int pool, const Source& source)
{
    std::string numbers = source.numbers;
    if (pool == POOL_SEND)
    {
        CSqlStmt recipients = m_conn.Cached("SELECT num FROM [tb_Number] WHERE fax_seq_id=?;");
        sqlite3_bind_int64(recipients.Get(), 1, source.listId);
        while (recipients.StepRow())
            numbers += ';' + recipients.ColumnBytes(0);
    }
    std::string pages;
    if (source.hasPages)
        for (const std::string& text :
             PageTexts(pool, static_cast<uint32_t>(source.listId % kPoolBase)))
            pages += text + '\n';
    CSqlStmt insert = m_conn.Cached(
        "INSERT INTO [tb_FaxSearch] (rowid, subject, people, numbers, pages) VALUES (?,?,?,?,?);");
    sqlite3_bind_int64(insert.Get(), 1, source.listId);
    insert.BindBytes(2, IndexedWords(source.subject));
    insert.BindBytes(3, IndexedWords(source.people));
    insert.BindBytes(4, IndexedNumbers(numbers));
    insert.BindBytes(5, IndexedWords(pages));
    return insert.Run();
}

bool FaxSearchIndex::SetPageText(int pool, uint32_t localId, int page, const std::string& utf8)
{
    auto lock = m_conn.Lock();
    CSqlStmt stmt = m_conn.Cached("INSERT OR REPLACE INTO [tb_FaxText] (pool, fax_seq_id, page, "
                                  "text) VALUES (?,?,?,?);");
    stmt.BindInt(1, pool);
    stmt.BindInt(2, static_cast<int>(localId));
    stmt.BindInt(3, page);
    stmt.BindBytes(4, utf8);
    const bool written = stmt.Run();
    if (written && !m_conn.InTransaction())
        Flush();
    return written;
}

std::vector<std::string> FaxSearchIndex::PageTexts(int pool, uint32_t localId)
{
    std::vector<std::string> texts;
    for (PageText& page : ReadPages(pool, localId))
        texts.push_back(std::move(page.utf8));
    return texts;
}

std::vector<FaxSearchIndex::PageText> FaxSearchIndex::ReadPages(int pool, uint32_t localId)
{
    auto lock = m_conn.Lock();
    std::vector<PageText> pages;
    CSqlStmt stmt = m_conn.Cached(
        "SELECT page, text FROM [tb_FaxText] WHERE pool=? AND fax_seq_id=? ORDER BY page;");
    stmt.BindInt(1, pool);
    stmt.BindInt(2, static_cast<int>(localId));
    while (stmt.StepRow())
        pages.push_back({sqlite3_column_int(stmt.Get(), 0), true, stmt.ColumnBytes(1)});
    return pages;
}

std::vector<FaxSearchIndex::PageText> FaxSearchIndex::PagesOf(int pool, uint32_t localId,
                                                              int pageCount)
{
    const std::vector<PageText> read = ReadPages(pool, localId);
    const int last = read.empty() ? pageCount : std::max(pageCount, read.back().page);
    std::vector<PageText> pages;
    for (int page = 1; page <= last; ++page)
        pages.push_back({page, false, std::string()});
    for (const PageText& text : read)
        if (text.page >= 1)
            pages[static_cast<size_t>(text.page - 1)] = {text.page, true, Printable(text.utf8)};
    return pages;
}

std::string FaxSearchIndex::Printable(const std::string& utf8)
{
    std::string text;
    text.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const bool c1Control = c == 0xC2 && i + 1 < utf8.size() &&
                               static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
        if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            continue;
        if (c == '\r')
            text += '\n';
        else if (c1Control)
        {
            text += ' ';
            ++i;
        }
        else if ((c < 0x20 && c != '\n') || c == 0x7F)
            text += ' ';
        else
            text += static_cast<char>(c);
    }
    return text;
}

bool FaxSearchIndex::AnyRead(const std::vector<PageText>& pages)
{
    return std::any_of(pages.begin(), pages.end(), [](const PageText& p) { return p.read; });
}

int FaxSearchIndex::PagesRead(int pool, uint32_t localId)
{
    return static_cast<int>(PageTexts(pool, localId).size());
}
