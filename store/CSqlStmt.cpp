/*
 * Wraps one sqlite3_stmt so that it is finalized, or handed back to the connection's cache,
 * exactly once. Clear does this from the destructor and from move assignment, while Release gives
 * the handle away without either. Bind calls record any failure in m_bBindFailed; Step checks that
 * flag before running, and Reset clears it along with the bindings. Step passes every result other
 * than a row or the end to the owner connection, which decides whether it is damage. The Text
 * calls convert around the raw Bytes calls.
 */
#include "CSqlStmt.h"

#include "CSqliteConn.h"
#include "Charset.h"

#include <sqlite3.h>
#include <utility>

CSqlStmt::CSqlStmt(sqlite3* db, const std::string& sql)
{
    if (db == nullptr)
        return;
    // On failure m_stmt is finalized and nulled, so Ok() is false and every later call sees no
    // statement.
    if (sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
    {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

CSqlStmt::~CSqlStmt()
{
    Clear();
}

// The source keeps no statement, cache or owner, so its destructor does nothing.
CSqlStmt::CSqlStmt(CSqlStmt&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)), m_cache(std::exchange(other.m_cache, nullptr)),
      m_owner(std::exchange(other.m_owner, nullptr)), m_bBindFailed(other.m_bBindFailed)
{
}

CSqlStmt& CSqlStmt::operator=(CSqlStmt&& other) noexcept
{
    if (this != &other)
    {
        // Clear first disposes of this object's own statement, so it is neither leaked nor
        // returned twice.
        Clear();
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_cache = std::exchange(other.m_cache, nullptr);
        m_owner = std::exchange(other.m_owner, nullptr);
        m_bBindFailed = other.m_bBindFailed;
    }
    return *this;
}

CSqlStmt CSqlStmt::Adopt(sqlite3_stmt* stmt, CSqliteConn* owner)
{
    // With no cache, Clear finalizes an adopted statement instead of returning it. Only the owner
    // is set, so its step errors still reach the connection's damage check.
    CSqlStmt adopted(stmt, nullptr);
    adopted.m_owner = owner;
    return adopted;
}

void CSqlStmt::Clear()
{
    if (m_stmt == nullptr)
        return;
    // The connection resets it, clears its bindings and keeps it, or finalizes it when the
    // connection is closed or already holds that text.
    if (m_cache != nullptr)
        m_cache->GiveBack(m_stmt);
    else
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_cache = nullptr;
    m_owner = nullptr;
}

void CSqlStmt::BindInt(int index, int value)
{
    if (m_stmt == nullptr || sqlite3_bind_int(m_stmt, index, value) != SQLITE_OK)
        m_bBindFailed = true;
}

void CSqlStmt::BindBytes(int index, const std::string& bytes)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away after the call. The
    // value is bound as text, not blob.
    if (m_stmt == nullptr || sqlite3_bind_text(m_stmt, index, bytes.data(), int(bytes.size()),
                                               SQLITE_TRANSIENT) != SQLITE_OK)
        m_bBindFailed = true;
}

void CSqlStmt::BindText(int index, const std::string& gbk)
{
    BindBytes(index, AnsiToUtf8(gbk));
}

bool CSqlStmt::Bind(const SqlParams& params, int first)
{
    if (m_stmt == nullptr)
        return false;
    // Only a bind that starts at 1 can be checked against the full count. For example, a statement
    // with three '?' given two values fails here, and Step then returns SQLITE_RANGE.
    if (first == 1 && int(params.size()) != sqlite3_bind_parameter_count(m_stmt))
    {
        m_bBindFailed = true;
        return false;
    }
    int index = first;
    for (const SqlValue& value : params)
    {
        switch (value.GetKind())
        {
        case SqlValue::Kind::Int:
            BindInt(index, value.GetInt());
            break;
        case SqlValue::Kind::Text:
            BindText(index, value.GetText());
            break;
        case SqlValue::Kind::Bytes:
            BindBytes(index, value.GetText());
            break;
        }
        ++index;
    }
    // The flag is never cleared here, so one failed value makes the whole Bind false.
    return !m_bBindFailed;
}

int CSqlStmt::Step()
{
    if (m_stmt == nullptr)
        return SQLITE_MISUSE;
    // A failed bind stops the step before SQLite runs it, whatever that bind's own error was.
    if (m_bBindFailed)
        return SQLITE_RANGE;
    const int result = sqlite3_step(m_stmt);
    if (m_owner != nullptr && result != SQLITE_ROW && result != SQLITE_DONE)
        m_owner->NoteResult(result);
    return result;
}

bool CSqlStmt::StepRow()
{
    return Step() == SQLITE_ROW;
}

bool CSqlStmt::Run()
{
    return Step() == SQLITE_DONE;
}

void CSqlStmt::Reset()
{
    if (m_stmt == nullptr)
        return;
    sqlite3_reset(m_stmt);
    // sqlite3_reset keeps bound values, so without this a parameter the next run leaves unbound
    // would keep the previous run's value.
    sqlite3_clear_bindings(m_stmt);
    m_bBindFailed = false;
}

int CSqlStmt::ColumnCount() const
{
    return m_stmt != nullptr ? sqlite3_column_count(m_stmt) : 0;
}

const char* CSqlStmt::ColumnName(int column) const
{
    const char* name = m_stmt != nullptr ? sqlite3_column_name(m_stmt, column) : nullptr;
    // Returns an empty string instead of null, both without a statement and when SQLite gives no
    // name.
    return name != nullptr ? name : "";
}

int CSqlStmt::ColumnInt(int column) const
{
    return sqlite3_column_int(m_stmt, column);
}

std::string CSqlStmt::ColumnBytes(int column) const
{
    // A NULL column yields an empty string. The length is read after sqlite3_column_text, so
    // embedded zero bytes are kept.
    const unsigned char* text = sqlite3_column_text(m_stmt, column);
    if (text == nullptr)
        return std::string();
    return std::string(reinterpret_cast<const char*>(text),
                       size_t(sqlite3_column_bytes(m_stmt, column)));
}

std::string CSqlStmt::ColumnText(int column) const
{
    return Utf8ToAnsi(ColumnBytes(column));
}

sqlite3_stmt* CSqlStmt::Release()
{
    // Cache and owner are dropped too, so Clear will never touch the handle the caller now holds.
    m_cache = nullptr;
    m_owner = nullptr;
    return std::exchange(m_stmt, nullptr);
}
