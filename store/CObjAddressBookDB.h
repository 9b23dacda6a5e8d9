#pragma once

#include "BookTypes.h"
#include "CSqliteConn.h"
#include "SqlValue.h"
#include "StoreFile.h"

#include <functional>
#include <list>
#include <set>
#include <string>
#include <vector>

struct sqlite3_stmt;

// The per-user address book "AddressBook.db" in the user folder's "Data/":
// contacts (tb_People) in the two-level group trees (tb_Group) of a personal
// and a public book. Opening creates the file and its tables when missing.
//
// A thin layer of single statements: each operation prepares, binds, steps
// and finalizes. Results tell the outcome; some operations also write a
// short diagnostic line to the standard output. The file opens as the fax
// store's does (StoreFile): a damaged one is set aside and the book made
// anew with every contact and group that can be read. A store whose open
// failed exists all the same and every operation on it fails.
//
// Texts in and out are GBK; the database holds UTF-8 (standard UTF-8 is
// written; the older 3-byte form still reads). Statements of the caller's own
// making are GBK text too, converted whole; values from outside (numbers,
// names, search words) go into params ('?' in the text), never into the text.
//
// GUI thread only. Transactions belong to the callers: they wrap batches of
// writes in BeginTransaction and CommitTransaction.
class CObjAddressBookDB
{
public:
    // Called once per contact (end false; the record lives for the call only),
    // then once more with an empty record and end true, also when the query
    // failed or found nothing.
    using PeopleCallback = void (*)(BOOK_PEOPLE_INFO* record, bool end, void* user);

    // How an insert went: stored, refused because the book already holds the
    // contact (its name with its fax number), or failed for any other reason.
    enum class AddResult
    {
        Added,
        Duplicate,
        Failed,
    };

    using PeoplePage = BookPeoplePage;

    enum class Access
    {
        ReadWrite,
        // A connection of another thread beside the client's own (an
        // import's): the file and its mending are left to the client's.
        Beside,
        // For readers beside a running client (the command line): a missing
        // book stays closed, and nothing is made, set aside or written.
        ReadOnly
    };

    // path is the database file (GBK), whose folder must exist.
    explicit CObjAddressBookDB(const std::string& path, Access access = Access::ReadWrite);
    ~CObjAddressBookDB();
    CObjAddressBookDB(const CObjAddressBookDB&) = delete;
    CObjAddressBookDB& operator=(const CObjAddressBookDB&) = delete;

    bool IsOpen() const { return m_conn.IsOpen(); }
    // The database file (GBK), for a connection of another thread's own.
    const std::string& GetPath() const { return m_strPath; }
    // What the opening found wrong with the file (StoreFile).
    const StoreDamage& GetDamage() const { return m_damage; }
    // A statement met damage since the opening (a list read then may lack
    // contacts): the file is marked to be mended at its next opening.
    bool DamageMet() const { return m_conn.DamageMet(); }
    // Called, on the thread that met it, the first time a statement meets
    // damage.
    void SetDamageListener(std::function<void()> listener);

    // --- transactions ---
    bool BeginTransaction();
    // A commit that fails rolls the whole transaction back: false.
    bool CommitTransaction();
    bool RollbackTransaction();

    // --- contacts ---
    // Inserts all 17 columns. Refused (false) when the book already holds the
    // contact, and when the PeopleID is taken. A contact is the same when
    // its name and fax number are (numbers are stored in one written form,
    // NormalizeFaxNumber's); two people at one office share a fax number.
    bool AddPeople(const BOOK_PEOPLE_INFO& people);
    AddResult AddPeopleChecked(const BOOK_PEOPLE_INFO& people);
    // How many contacts of the book have people's name and fax number.
    int CountSameContact(const BOOK_PEOPLE_INFO& people);
    // Rewrites the row of oldPeopleID whole (the record's PeopleID becomes the
    // row's). True also when no row has oldPeopleID. No duplicate test: the
    // caller makes it with QueryInt inside its transaction.
    bool UpdatePeople(int oldPeopleID, const BOOK_PEOPLE_INFO& people);
    bool DeletePeople(int peopleID);
    // True when the contact exists; out is then that contact. A missing
    // contact leaves out as it was.
    bool GetPeople(int peopleID, BOOK_PEOPLE_INFO* out);
    void LoadGroupPeople(int groupID, PeopleCallback callback, void* user = nullptr,
                         const PeoplePage& page = PeoplePage());
    // How many contacts LoadGroupPeople finds for the group.
    int CountGroupPeople(int groupID);
    // Contacts whose name, fax number, mobile, company, address or remarks
    // hold the keyword (at most 50 bytes of UTF-8; longer finds nothing).
    void SearchPeople(const std::string& keyword, PeopleCallback callback, void* user = nullptr);
    // The fax numbers of the contacts whose name holds the word (UTF-8): a
    // name standing for its numbers, in a search of the fax boxes. Contacts
    // without a fax number give none.
    std::vector<std::string> FaxNumbersNamed(const std::string& utf8Word);
    // A PeopleID no row uses: 65535 upwards for the public book, otherwise
    // upwards from the last one handed out by this object, or past the
    // largest in use when another connection (an import) took every one
    // probed.
    // -1 when none is found. Not reserved: add the contact before asking
    // for the next one.
    int NewPeopleID(int bookType);
    bool DeletePeopleOfGroup(int groupID);
    // Contacts whose name, fax number, mobile, company, address or remarks
    // hold the text exactly as typed ('%', '_' and the backslash stand for
    // themselves), whatever its length.
    void FindPeopleContaining(const std::string& text, PeopleCallback callback,
                              void* user = nullptr, const PeoplePage& page = PeoplePage());
    // How many contacts FindPeopleContaining finds for the text.
    int CountPeopleContaining(const std::string& text);
    // Puts the contact into the group. True also when no contact has the id.
    bool MovePeople(int peopleID, int groupID);

    // --- the upload of the personal book to the server ---
    // A contact waits while it is personal and its uploaded bit is clear.
    // The PeopleID of a waiting one (the first the query meets): -1 when
    // none waits, 0 when the query fails (the count the session opens with).
    int FirstPeopleWaitingForUpload();
    // The waiting contact of the lowest PeopleID above afterPeopleID.
    bool NextPeopleWaitingForUpload(int afterPeopleID, BOOK_PEOPLE_INFO* out);
    // Records the server's acceptance: the contact's flags become uploaded.
    bool MarkPeopleUploaded(int peopleID);

    // --- statements of the store's own parts and of tests (the client asks
    // by name); sql is GBK text ---
    // Runs the first statement of sql; true when it ran to its end.
    bool ExecSql(const std::string& sql, const SqlParams& params = {});
    // Column 0 of the first row; -1 when there is no row; 0 when the query
    // cannot be prepared or its values not bound.
    int QueryInt(const std::string& sql, const SqlParams& params = {});
    // True when the query yields a row.
    bool RowExists(const std::string& sql, const SqlParams& params = {});
    // Cursor over tb_People rows ("SELECT * ..."): the caller owns the
    // statement (null when it cannot be prepared) until FinalizeQuery.
    sqlite3_stmt* PrepareQuery(const std::string& sql, const SqlParams& params = {});
    // The next row into out; false at the end or on an error.
    bool StepPeople(sqlite3_stmt* stmt, BOOK_PEOPLE_INFO* out);
    void FinalizeQuery(sqlite3_stmt* stmt);

    // --- groups ---
    // A new group under the father (a root 1 or 2, or a group): its GroupID,
    // or 0 when refused (the father has a child of that name, the name is
    // longer than 40 bytes, or all 100 group ids are in use).
    int AddGroup(int fatherGroupID, const std::string& groupName, int bookType);
    // The group with its contacts and, through every level, its subgroups.
    // True when the group's own row and contacts were deleted.
    bool DeleteGroup(int groupID);
    // False when the group is missing or a child of its father already has
    // the name (its own current name counts too).
    bool RenameGroup(int groupID, const std::string& groupName);
    // Puts the group under another father; the caller checks the depth and
    // the name first. True also when no group has the id.
    bool MoveGroup(int groupID, int fatherGroupID);
    bool GetGroup(BOOK_GROUP_INFO* out, int groupID);
    // Appends the children of the father; true when at least one was appended.
    bool GetChildGroups(std::list<BOOK_GROUP_INFO>* out, int fatherGroupID);
    // The child of the father with exactly that name; 0 for an empty name; -1
    // when there is none.
    int FindGroup(int fatherGroupID, const std::string& groupName);
    bool GroupNameExists(int fatherGroupID, const std::string& groupName);
    // 1 for a top-level group, 2 for a subgroup; -1 for a missing group (and
    // for a chain of fathers that never reaches a root).
    int GetGroupDepth(int groupID);
    // The lowest free GroupID from 10 to 109; -1 when all are used.
    int NewGroupID();

    // Group paths: "Root", then "Private" (personal book) or another word
    // (public book; "Public" is written), then the group names downwards,
    // joined by ".". Resolving finds each named group, creating the missing
    // ones; false (groups made so far stay) when one cannot be made or the
    // path names no book. A path of the book alone gives the root itself.
    bool ResolveGroupPath(BOOK_GROUP_INFO* out, const std::string& path);
    // Empty for a missing group.
    std::string GetGroupPath(int groupID);
    // Stores one contact the server sent: an element Contact with the group
    // path GpPath and the thirteen texts as attributes. Its groups are made
    // when missing. True when the contact was stored.
    bool ImportContactXml(const std::string& xml);

private:
    void CreateTables();
    bool DeleteGroupTree(int groupID, int depth, std::set<int>& visited);
    // The group chain from groupID up to its top-level group; empty when the
    // group is missing or the chain never reaches a root.
    std::list<BOOK_GROUP_INFO> GroupChain(int groupID);
    void DeliverPeople(CSqlStmt& stmt, PeopleCallback callback, void* user);
    // The contacts of the six searched columns that match (a LIKE pattern
    // bound as ?1), handed to the callback, then its end.
    void DeliverMatches(const std::string& match, const SqlValue& pattern, PeopleCallback callback,
                        void* user, const PeoplePage& page = PeoplePage());
    // Prepares a statement of UTF-8 text; a diagnostic line when it cannot.
    CSqlStmt PrepareOwn(const std::string& sql);
    // A diagnostic line on the standard output.
    static void Diag(const std::string& line);

    CSqliteConn m_conn;
    int m_nLastPeopleID = 1;
    std::string m_strPath;
    StoreFile m_file;
    StoreDamage m_damage;
};
