/*
 * Turns typed search words into an FTS5 match expression and runs it against each fax pool's
 * table, linking each table to the full-text index by list id. Run builds the expression, flushes
 * pending index writes, and queries every wanted pool. If a query fails, it rebuilds the index and
 * retries once. It then merges the rows newest first, trims them to the limit and loads each fax.
 * A pool's index rows occupy the rowids pool*kPoolBase to (pool+1)*kPoolBase-1, which is how the
 * subquery maps index rows back to local ids. All words must match; the alternatives for a single
 * word are joined with OR.
 */
#include "FaxSearch.h"

#include "CObjFaxInfoDB.h"
#include "FaxSearchIndex.h"
#include "NormalizeFaxNumber.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <climits>

namespace
{
// Must equal FaxSearchIndex's base (list id = pool * kPoolBase + local id); for example, local id
// 15 in pool 3 would be index row 300000015.
constexpr int64_t kPoolBase = 100000000;

// True only when the word has at least one digit and nothing but digits and - ( ) + . characters:
// "+86" qualifies, while "-" alone and "12a" do not.
bool IsNumberWord(const std::string& word)
{
    bool digit = false;
    for (char c : word)
    {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '-' && c != '(' && c != ')' && c != '+' && c != '.')
            return false;
    }
    return digit;
}

// A word makes a term when the tokenizer keeps anything of it: a letter, a
// digit or any character beyond ASCII.
bool MakesTerm(const std::string& word)
{
    // Bytes of 0x80 and above are parts of multi-byte UTF-8 characters, so any non-ASCII character
    // counts; "--" or "!?" make no term.
    for (char c : word)
        if (static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c)))
            return true;
    return false;
}

// An FTS5 string: the text is never read as query syntax.
std::string Quoted(const std::string& text)
{
    // Doubling each quote is FTS5's escape, so a"b becomes "a""b".
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + '"';
}

// Only space, tab, newline and carriage return separate words, and runs of them produce no empty
// words: "a  b " gives {"a","b"}.
std::vector<std::string> SplitAtSpaces(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text)
    {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        }
        else
            word += c;
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// The forms the number a word writes may be stored in, as the compose
// window and the imports make it dialable; none when it writes no whole
// number.
QStringList StoredForms(const std::string& word)
{
    QString dialled;
    // Any problem other than None means the word is not a whole number, which leaves it to the
    // digit terms alone.
    if (NormalizeFaxNumber(QString::fromStdString(word), &dialled) != FaxNumberProblem::None)
        return {};
    return FaxNumberStoredForms(dialled);
}

// Collects every way a single word may match. For "0755-8812" this gives the digits "07558812" as
// a prefix; because the digits differ from the word, it also gives the word's IndexedWords text as
// a quoted phrase, plus each stored form whose text differs from the digits. A word that is not a
// number but still makes a term becomes a prefix of its IndexedWords text, which spaces CJK
// characters apart the same way the index does.
std::string Term(const std::string& word, const FaxSearch::NamedNumbers& namedNumbers)
{
    std::vector<std::string> alternatives;
    if (IsNumberWord(word))
    {
        const std::string digits = FaxSearchIndex::Digits(word);
        alternatives.push_back(Quoted(digits) + "*");
        if (digits != word)
            alternatives.push_back(Quoted(FaxSearchIndex::IndexedWords(word)));
        // A whole number in another written form ("+86 21 ...") in each
        // form it may be stored in.
        for (const QString& form : StoredForms(word))
            if (form.toStdString() != digits)
                alternatives.push_back(Quoted(form.toStdString()) + "*");
    }
    else if (MakesTerm(word))
        alternatives.push_back(Quoted(FaxSearchIndex::IndexedWords(word)) + "*");
    // Named numbers are added whatever kind of word this is, as exact digit tokens without '*'; a
    // number with no digits adds nothing.
    if (namedNumbers && MakesTerm(word))
        for (const std::string& number : namedNumbers(word))
        {
            const std::string digits = FaxSearchIndex::Digits(number);
            if (!digits.empty())
                alternatives.push_back(Quoted(digits));
        }
    // A single alternative stands bare. Two or more are wrapped as (a OR b ...) so that the AND
    // between words groups them. With none, the result is empty and the word drops out of the
    // expression.
    if (alternatives.size() <= 1)
        return alternatives.empty() ? std::string() : alternatives.front();
    std::string term;
    for (const std::string& alternative : alternatives)
        term += (term.empty() ? "(" : " OR ") + alternative;
    return term + ")";
}

// Received keeps only the receive pool, Sent keeps every other pool, and any other direction keeps
// all pools.
bool PoolWanted(int pool, FaxSearch::Direction direction)
{
    if (direction == FaxSearch::Direction::Received)
        return pool == POOL_RECV;
    if (direction == FaxSearch::Direction::Sent)
        return pool != POOL_RECV;
    return true;
}

// The box a row of the pool is shown in, as SQL; -1 for a row no box shows.
// A recycled row is in the recycle box alone; the others go by the
// catalogue's order (a failed group send is in 发送失败 before 群发).
std::string BoxOf(int pool)
{
    // Recycle is tested first, so a recycled row gets that box even when another box's condition
    // also holds. Boxes that IsGroup marks are never produced here. A box whose Where is empty for
    // this pool adds no WHEN.
    std::vector<FaxBoxCatalogue::Box> order = {FaxBoxCatalogue::Recycle};
    for (const FaxBoxCatalogue::Entry& entry : FaxBoxCatalogue::Boxes())
        if (entry.box != FaxBoxCatalogue::Recycle && !FaxBoxCatalogue::IsGroup(entry.box))
            order.push_back(entry.box);
    std::string sql = "(CASE";
    for (FaxBoxCatalogue::Box box : order)
    {
        const std::string where = FaxBoxes::Where(box, pool, "p.");
        if (!where.empty())
            sql += " WHEN " + where + " THEN " + std::to_string(box);
    }
    // The -1 from ELSE is what the box>=0 filter in FindInPool drops.
    return sql + " ELSE -1 END)";
}

struct Found
{
    uint32_t listId;
    uint32_t localId;
    int pool;
    uint32_t time;
    FaxBoxCatalogue::Box box;
};

// Times are bound as int, and a uint32_t above INT_MAX would wrap to a negative value, so it is
// capped; 0xFFFFFFFF binds as 2147483647.
int Clamped(uint32_t time)
{
    return static_cast<int>(std::min<uint32_t>(time, INT_MAX));
}

// The pool's matching rows, newest first; false when the statement failed.
bool FindInPool(CObjFaxInfoDB& store, int pool, const FaxSearch::Query& query,
                const std::string& match, std::vector<Found>* found)
{
    std::string sql = "SELECT p.fax_seq_id, p.time_up, " + BoxOf(pool) + " AS box FROM [" +
                      FaxBoxes::TableOf(pool) + "] p WHERE p.time_up BETWEEN ? AND ?";
    SqlParams params = {SqlValue::Int(Clamped(query.from)), SqlValue::Int(Clamped(query.to))};
    if (!match.empty())
    {
        // The rowid range confines the MATCH to this pool's index rows, and subtracting
        // pool*kPoolBase turns them back into local ids.
        sql += " AND p.fax_seq_id IN (SELECT rowid-" + std::to_string(pool * kPoolBase) +
               " FROM [tb_FaxSearch] WHERE [tb_FaxSearch] MATCH ? AND rowid BETWEEN " +
               std::to_string(pool * kPoolBase) + " AND " +
               std::to_string((pool + 1) * kPoolBase - 1) + ")";
        params.push_back(SqlValue::Bytes(match));
    }
    if (query.box)
        sql += " AND (" + FaxBoxes::Where(*query.box, pool, "p.") + ")";
    // The LIMIT applies per pool, so each pool returns up to query.limit rows and Run trims the
    // merged list again.
    sql += " AND box>=0 ORDER BY p.time_up DESC LIMIT ?;";
    params.push_back(SqlValue::Int(query.limit));
    sqlite3_stmt* stmt = store.PrepareQuery(sql, params);
    if (stmt == nullptr)
        return false;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(stmt)) == SQLITE_ROW)
    {
        const auto localId = static_cast<uint32_t>(sqlite3_column_int64(stmt, 0));
        // ToPoolSeq gives the list id that is handed back in the hit; the local id is kept for
        // loading the fax.
        found->push_back({CObjFaxInfoDB::ToPoolSeq(localId, pool), localId, pool,
                          static_cast<uint32_t>(sqlite3_column_int64(stmt, 1)),
                          static_cast<FaxBoxCatalogue::Box>(sqlite3_column_int(stmt, 2))});
    }
    store.FinalizeQuery(stmt);
    // Any result other than SQLITE_DONE after the loop (an error partway through) counts as
    // failure, even if rows were already appended to found.
    return result == SQLITE_DONE;
}

bool FindAll(CObjFaxInfoDB& store, const FaxSearch::Query& query, const std::string& match,
             std::vector<Found>* found)
{
    // Pools are searched in PoolsWithTable order, and the first failing pool stops the search.
    for (int pool : FaxBoxes::PoolsWithTable())
    {
        if (!PoolWanted(pool, query.direction))
            continue;
        if (query.box && FaxBoxes::Where(*query.box, pool).empty())
            continue;
        if (!FindInPool(store, pool, query, match, found))
            return false;
    }
    return true;
}
} // namespace

std::vector<std::string> FaxSearch::NumbersOf(const FAX_INFO_LOCAL& fax)
{
    // A received fax contributes its caller only when that is non-empty. Other faxes contribute
    // their numbers list and then called_nums, in that order, with duplicates kept.
    if (fax.pool_type == POOL_RECV)
        return fax.caller.empty() ? std::vector<std::string>()
                                  : std::vector<std::string>{fax.caller};
    std::vector<std::string> numbers;
    for (const FAX_INFO_NUMBER& number : fax.numbers)
        numbers.push_back(number.num);
    for (const std::string& number : fax.called_nums)
        numbers.push_back(number);
    return numbers;
}

// Adjacent number words are joined without a space, and a non-number word starts a new word: "Tel
// 0755 8812" gives {"Tel","07558812"}.
std::vector<std::string> FaxSearch::Words(const std::string& utf8Words)
{
    std::vector<std::string> words;
    for (const std::string& word : SplitAtSpaces(utf8Words))
    {
        if (!words.empty() && IsNumberWord(word) && IsNumberWord(words.back()))
            words.back() += word;
        else
            words.push_back(word);
    }
    return words;
}

std::string FaxSearch::MatchExpression(const std::string& utf8Words,
                                       const NamedNumbers& namedNumbers)
{
    // Words whose term is empty are skipped, so "fax !!" yields only the term for fax.
    std::string expression;
    for (const std::string& word : Words(utf8Words))
    {
        const std::string term = Term(word, namedNumbers);
        if (!term.empty())
            expression += (expression.empty() ? "" : " AND ") + term;
    }
    return expression;
}

std::vector<FaxSearch::Hit> FaxSearch::Run(CObjFaxInfoDB& store, const Query& query,
                                           const NamedNumbers& namedNumbers)
{
    // A closed store or a non-positive limit returns nothing before the index is touched.
    if (!store.IsOpen() || query.limit <= 0)
        return {};
    const std::string match = MatchExpression(query.words, namedNumbers);
    // Flushing first writes the faxes noted since the last write, so a fax changed just before the
    // search is matched in its current form.
    store.SearchIndex().Flush();
    std::vector<Found> found;
    if (!FindAll(store, query, match, &found))
    {
        // A damaged index: made again from the faxes, and asked once more.
        found.clear();
        if (store.SearchIndex().Rebuild() == FaxSearchIndex::State::Failed ||
            !FindAll(store, query, match, &found))
            return {};
    }
    // stable_sort keeps each pool's own order among equal times, and the pools keep their FindAll
    // order.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.time > b.time; });
    if (found.size() > static_cast<size_t>(query.limit))
        found.resize(static_cast<size_t>(query.limit));
    std::vector<Hit> hits;
    hits.reserve(found.size());
    for (const Found& entry : found)
    {
        Hit hit;
        hit.listId = entry.listId;
        hit.box = entry.box;
        // A row whose fax can no longer be loaded is left out, so fewer hits than the limit may be
        // returned.
        if (store.SelectByType(entry.localId, entry.pool, &hit.fax))
            hits.push_back(std::move(hit));
    }
    return hits;
}
