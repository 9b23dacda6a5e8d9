#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CSqliteConn;

// The full-text index of the fax-box store: one row of "tb_FaxSearch" (an
// SQLite FTS5 table, rowid = the fax's list id) per fax of every pool, over
// its subject, the names on it (account, sender, cover), its numbers (as
// typed, as digits, and the digits' tails so a local number finds the full
// one) and the text read off its pages ("tb_FaxText").
//
// Triggers on the pools, the recipients and the page texts note each
// changed fax in "tb_SearchPending" inside the writing transaction, so a
// change is never lost; Flush writes their index rows (the words are cut in
// C++: each Chinese character is a token of its own) before every search
// and before a store commit. Only plain tables are touched by the triggers:
// a damaged index never fails a write of the faxes, and is rebuilt.
class FaxSearchIndex
{
public:
    enum class State
    {
        Ready,
        Rebuilt, // it was missing or damaged and has been made again
        Failed,  // no index: searches find nothing, the faxes are untouched
    };

    explicit FaxSearchIndex(CSqliteConn& conn) : m_conn(conn) {}

    // Makes the tables and triggers when missing and fills a new index from
    // the stored faxes; an index of an older form is made again the same way.
    State Open();
    // Writes the index rows of the noted faxes; a damaged index is rebuilt.
    State Flush();
    // Drops the index and fills it again from the faxes.
    State Rebuild();

    // The text read off one page (UTF-8; page from 1), replacing what was
    // read before; the fax is searchable by it once flushed.
    bool SetPageText(int pool, uint32_t localId, int page, const std::string& utf8);
    // The fax's page texts in page order (UTF-8), pages not read left out.
    std::vector<std::string> PageTexts(int pool, uint32_t localId);
    // How many pages of the fax have been read.
    int PagesRead(int pool, uint32_t localId);

    // One page of a fax as its reports and the command line give it.
    struct PageText
    {
        int page = 0; // from 1
        bool read = false;
        std::string utf8;
    };
    // Every page of the fax, 1 to pageCount (or to the last page read, when
    // more were read than the fax says it has), each with its text (made
    // printable) or marked as not read yet.
    std::vector<PageText> PagesOf(int pool, uint32_t localId, int pageCount);
    // Whether any page of the list has been read.
    static bool AnyRead(const std::vector<PageText>& pages);
    // Read text as it may be shown or printed: it is outside input, so
    // control characters (a terminal's escapes among them) and tabs become
    // spaces; line ends become "\n".
    static std::string Printable(const std::string& utf8);

    // The index's form of a text: each Chinese (CJK) character set apart, so
    // that the tokenizer makes it a token of its own.
    static std::string IndexedWords(const std::string& utf8);
    // The index's form of a list of numbers (split at ";<>,/" and spaces
    // between numbers): each as typed, its digits, and the tails of its
    // digits from 4 long.
    static std::string IndexedNumbers(const std::string& numbers);
    // The digits of a number ("0755-8812 3456" -> "075588123456").
    static std::string Digits(const std::string& number);

private:
    bool Exists();
    bool InCurrentForm();
    bool Create();
    bool HasMergeWidth();
    bool SetMergeWidth();
    bool CreateTriggers();
    bool NoteEveryFax();
    // A noted fax's columns the index reads, as stored.
    struct Source
    {
        int64_t listId = 0;
        std::string subject;
        std::string people;
        std::string numbers;
        bool hasPages = false; // any page text read
    };
    bool WriteNoted();
    // The next noted faxes of the pool that are stored, by list id from
    // after on, a share at a time.
    std::vector<Source> NotedSources(int pool, int64_t after);
    bool WriteRow(int pool, const Source& source);
    // The pages read, in page order.
    std::vector<PageText> ReadPages(int pool, uint32_t localId);

    CSqliteConn& m_conn;
};
