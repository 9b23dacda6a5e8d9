// The group operations of the address book and the dotted group paths.

#include "CObjAddressBookDB.h"

#include "CXmlDoc.h"
#include "StrUtil.h"

#include <vector>

namespace
{

// Group ids start above the book roots (1 and 2) that a top-level group's FatherGroupID names.
const int kFirstGroupID = 10;
const int kGroupIDCount = 100; // 10 to 109
// Counted in bytes of the GBK name passed in; GBK uses two bytes per Chinese character, so 20 such
// characters fit.
const size_t kMaxGroupNameBytes = 40;
// A chain of fathers is at most one group per identifier long; a longer walk
// can only be going round a loop in a damaged file.
const int kMaxChainLength = kGroupIDCount;

const char* const kPathRoot = "Root";
const char* const kPathPersonal = "Private";
const char* const kPathPublic = "Public";

// The current row of a statement over tb_Group ("SELECT *").
BOOK_GROUP_INFO ReadGroupRow(const CSqlStmt& stmt)
{
    BOOK_GROUP_INFO group;
    group.GroupID = stmt.ColumnInt(0);
    group.FatherGroupID = stmt.ColumnInt(1);
    group.BookType = stmt.ColumnInt(2);
    group.GroupName = stmt.ColumnText(3);
    return group;
}

} // namespace

int CObjAddressBookDB::NewGroupID()
{
    // Checks candidates from 10 upward and returns the first one that no row holds.
    CSqlStmt stmt = PrepareOwn("SELECT count(*) FROM tb_Group where GroupID=?;");
    if (!stmt.Ok())
        return -1;
    for (int candidate = kFirstGroupID; candidate < kFirstGroupID + kGroupIDCount; ++candidate)
    {
        stmt.Reset();
        stmt.BindInt(1, candidate);
        // A failed step counts as taken, so that number is passed over.
        if (stmt.StepRow() && stmt.ColumnInt(0) == 0)
            return candidate;
    }
    return -1;
}

bool CObjAddressBookDB::GroupNameExists(int fatherGroupID, const std::string& groupName)
{
    // An empty name is compared like any other name.
    return QueryInt("SELECT count(*) AS New FROM tb_Group where FatherGroupID=? AND GroupName=?;",
                    {SqlValue::Int(fatherGroupID), SqlValue::Text(groupName)}) > 0;
}

int CObjAddressBookDB::AddGroup(int fatherGroupID, const std::string& groupName, int bookType)
{
    // The name tests come before any id is taken, so a refused group uses no id.
    if (GroupNameExists(fatherGroupID, groupName) || groupName.size() > kMaxGroupNameBytes)
        return 0;
    CSqlStmt stmt = PrepareOwn("insert into tb_Group (GroupID,FatherGroupID,BookType,GroupName,"
                               "GroupOrder) values (?,?,?,?,?)");
    if (!stmt.Ok())
        return 0;
    // The id is taken after the prepare, so a prepare that fails does not spend a lookup.
    const int groupID = NewGroupID();
    if (groupID == -1)
        return 0;
    const bool added =
        stmt.Bind({SqlValue::Int(groupID), SqlValue::Int(fatherGroupID), SqlValue::Int(bookType),
                   SqlValue::Text(groupName), SqlValue::Int(-1)}) &&
        stmt.Run();
    return added ? groupID : 0;
}

bool CObjAddressBookDB::DeleteGroup(int groupID)
{
    std::set<int> visited;
    return DeleteGroupTree(groupID, 0, visited);
}

bool CObjAddressBookDB::DeleteGroupTree(int groupID, int depth, std::set<int>& visited)
{
    // Each group once, and never deeper than a chain can be: a damaged file
    // whose groups name each other as fathers must not recurse forever.
    if (depth > kMaxChainLength || !visited.insert(groupID).second)
        return false;
    CSqlStmt stmt = PrepareOwn("DELETE FROM tb_Group WHERE GroupID=?");
    if (!stmt.Ok())
        return false;
    // Contacts are deleted only after the group's row is gone; if the row's delete fails, its
    // contacts stay.
    const bool deleted =
        stmt.Bind({SqlValue::Int(groupID)}) && stmt.Run() && DeletePeopleOfGroup(groupID);
    // The subgroups go even when this group's own row or contacts could not.
    std::list<BOOK_GROUP_INFO> children;
    // Children are read after their father's row is deleted, since they are found by their own
    // FatherGroupID.
    GetChildGroups(&children, groupID);
    for (const BOOK_GROUP_INFO& child : children)
        DeleteGroupTree(child.GroupID, depth + 1, visited);
    return deleted;
}

bool CObjAddressBookDB::RenameGroup(int groupID, const std::string& groupName)
{
    BOOK_GROUP_INFO group;
    // The group must exist first, because its father is where names are checked; renaming to its
    // current name is refused.
    if (!GetGroup(&group, groupID) || GroupNameExists(group.FatherGroupID, groupName))
        return false;
    return ExecSql("UPDATE tb_Group SET GroupName=? \t\tWHERE GroupID=?",
                   {SqlValue::Text(groupName), SqlValue::Int(groupID)});
}

bool CObjAddressBookDB::MoveGroup(int groupID, int fatherGroupID)
{
    return ExecSql("UPDATE tb_Group SET FatherGroupID=? WHERE GroupID=?",
                   {SqlValue::Int(fatherGroupID), SqlValue::Int(groupID)});
}

bool CObjAddressBookDB::GetGroup(BOOK_GROUP_INFO* out, int groupID)
{
    CSqlStmt stmt = PrepareOwn("SELECT * FROM tb_Group where GroupID=?");
    if (!stmt.Bind({SqlValue::Int(groupID)}) || !stmt.StepRow())
        return false;
    *out = ReadGroupRow(stmt);
    return true;
}

bool CObjAddressBookDB::GetChildGroups(std::list<BOOK_GROUP_INFO>* out, int fatherGroupID)
{
    // No group has a negative father, since roots are 1 and 2, so no query is run.
    if (fatherGroupID < 0)
        return false;
    CSqlStmt stmt = PrepareOwn("SELECT * FROM tb_Group where FatherGroupID=?;");
    if (!stmt.Bind({SqlValue::Int(fatherGroupID)}))
        return false;
    bool appended = false;
    while (stmt.StepRow())
    {
        out->push_back(ReadGroupRow(stmt));
        appended = true;
    }
    return appended;
}

int CObjAddressBookDB::FindGroup(int fatherGroupID, const std::string& groupName)
{
    // An empty name gives 0, not the -1 used for no match.
    if (groupName.empty())
        return 0;
    CSqlStmt stmt =
        m_conn.Prepare("SELECT GroupID FROM tb_Group name where FatherGroupID=? AND GroupName=?");
    if (!stmt.Bind({SqlValue::Int(fatherGroupID), SqlValue::Text(groupName)}) || !stmt.StepRow())
        return -1;
    return stmt.ColumnInt(0);
}

std::list<BOOK_GROUP_INFO> CObjAddressBookDB::GroupChain(int groupID)
{
    std::list<BOOK_GROUP_INFO> chain;
    BOOK_GROUP_INFO group;
    int next = groupID;
    // The walk stops at the first father with no tb_Group row, such as a book's root, so the last
    // group in the chain is the top-level one.
    while (GetGroup(&group, next))
    {
        // Reaching 100 groups means the fathers loop back on each other, so no chain is returned.
        if (int(chain.size()) == kMaxChainLength)
            return {};
        chain.push_back(group);
        next = group.FatherGroupID;
    }
    return chain;
}

int CObjAddressBookDB::GetGroupDepth(int groupID)
{
    const std::list<BOOK_GROUP_INFO> chain = GroupChain(groupID);
    // A top-level group gives a chain of one group, and its subgroup gives two.
    return chain.empty() ? -1 : int(chain.size());
}

std::string CObjAddressBookDB::GetGroupPath(int groupID)
{
    const std::list<BOOK_GROUP_INFO> chain = GroupChain(groupID);
    if (chain.empty())
        return std::string();
    // A personal top group "Clients" with a subgroup "Sales" gives Root.Private.Clients.Sales.
    std::string path = kPathRoot;
    path += '.';
    // The top group's BookType picks the book word, and any book other than personal is written as
    // Public.
    path += chain.back().BookType == BOOK_PERSONAL ? kPathPersonal : kPathPublic;
    for (auto group = chain.rbegin(); group != chain.rend(); ++group)
        path += '.' + group->GroupName;
    return path;
}

bool CObjAddressBookDB::ResolveGroupPath(BOOK_GROUP_INFO* out, const std::string& path)
{
    std::vector<std::string> pieces;
    // Fewer than two pieces names no book; piece 0 is taken to be "Root" and is not checked.
    if (SplitString(path, ".", pieces) < 2)
        return false;
    // Any word other than "Private" means the public book, and the book's value serves as its
    // root's id.
    const int book = pieces[1] == kPathPersonal ? BOOK_PERSONAL : BOOK_PUBLIC;
    int current = book; // the book's root
    // With a path of only the book, the loop does not run, so the result is the root with father
    // -1 and an empty name.
    int father = -1;
    std::string name;
    for (size_t i = 2; i < pieces.size(); ++i)
    {
        name = pieces[i];
        father = current;
        if (GroupNameExists(current, name))
        {
            // An existing group is reused, so resolving the same path twice creates nothing new.
            current = FindGroup(current, name);
            continue;
        }
        const int added = AddGroup(current, name, book);
        // A refused group stops the walk, and the groups made so far stay.
        if (added <= 0)
            return false;
        current = added;
    }
    out->GroupID = current;
    out->FatherGroupID = father;
    out->BookType = book;
    out->GroupName = name;
    return true;
}

bool CObjAddressBookDB::ImportContactXml(const std::string& xml)
{
    CXmlDoc doc;
    if (!doc.SetDoc(xml) || !doc.FindElem("Contact"))
        return false;
    BOOK_GROUP_INFO group;
    if (!ResolveGroupPath(&group, doc.GetAttrib("GpPath")))
        return false;
    BOOK_PEOPLE_INFO people;
    // Imported contacts take a new id in the book their path names.
    people.PeopleID = NewPeopleID(group.BookType);
    people.GroupID = group.GroupID;
    people.BookType = group.BookType;
    // Each imported contact is marked PEOPLE_FROM_SERVER in its Flags.
    people.Flags = PEOPLE_FROM_SERVER;
    // The order must match TextFields, because the attributes are assigned in that order by index.
    static const char* const kAttributes[] = {
        "Name",     "GroupName", "FaxNum",  "CellPhone",  "EMail",    "CorpName",     "CorpAdrs",
        "PostCode", "CorpPhone", "Remarks", "Department", "Homepage", "Principalship"};
    int i = 0;
    for (auto field : BOOK_PEOPLE_INFO::TextFields())
        people.*field = doc.GetAttrib(kAttributes[i++]);
    // A number the book holds already is that contact: nothing more to store.
    return AddPeople(people);
}
