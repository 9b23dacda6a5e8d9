#pragma once

#include <map>
#include <pugixml.hpp>
#include <string>

// The XML document kit behind every XML file of the fax system: a document
// walked by position, as the programs have always worked with it.
//
// Position: the kit keeps a parent level, a current ("main") element within
// it and a current child of that element. After ResetPos the parent level is
// the document itself, so the next FindElem looks at the root.
//
// Text: every name and value on this interface is a GBK byte string, like all
// texts of the core. The document holds Unicode; files are written as UTF-8
// with a byte-order mark, and GBK files are still read (as GB18030, GBK's
// superset); whether a file is UTF-8 or GBK is told by its content, not by
// what its declaration claims. Values are
// escaped on writing, so server texts holding markup characters stay text.
//
// Files: Save writes a temporary file beside the target and renames it, so a
// crash leaves either the old or the new file, never half of one.
class CMarkup
{
public:
    // Document flags. Every save writes the byte-order mark; the flag is kept
    // for callers that ask for it explicitly.
    enum DocFlags
    {
        MDF_UTF8PREAMBLE = 4,
    };

    // Who may read a saved file. Files holding password digests are owner-only.
    enum class FileAccess
    {
        Default,   // as the user's file-creation mask allows; an existing file keeps its mode
        OwnerOnly, // 0600
    };

    CMarkup();
    ~CMarkup();
    CMarkup(const CMarkup&) = delete;
    CMarkup& operator=(const CMarkup&) = delete;

    // Whole document. SetDoc takes GBK text; a text without a root element
    // (empty, or only a declaration) gives that empty document and false.
    // Load refuses a file without a root element. Whatever is refused as not
    // well formed leaves the document as it was.
    bool SetDoc(const std::string& gbkText);
    bool Load(const std::string& file);
    bool Save(const std::string& file, FileAccess access = FileAccess::Default);
    void SetDocFlags(int flags) { m_nDocFlags = flags; }
    int GetDocFlags() const { return m_nDocFlags; }
    // Empties the document; the reason of an earlier failure stays readable.
    void Clear();
    // Why the last SetDoc, Load or Save failed (a parse error with its line
    // and column); empty after a success.
    const std::string& GetError() const { return m_strError; }

    // Navigation. FindElem searches the current level after the current
    // element (from the level's start when there is none); FindChildElem the
    // current element's children after the current child, first taking the
    // level's first element when nothing is current. A failed find moves
    // nothing. IntoElem makes the current element the parent level (its
    // current child, if any, becomes current); OutOfElem goes back up, the
    // former parent becoming current and the former current its child.
    void ResetPos();
    void ResetMainPos();
    void ResetChildPos();
    bool FindElem(const std::string& name = std::string());
    bool FindChildElem(const std::string& name = std::string());
    bool IntoElem();
    bool OutOfElem();

    // Adding and removing. AddElem/AddChildElem add after the current element
    // (at the end when there is none); InsertElem/InsertChildElem before it (at
    // the start). The added element becomes current. A second root element and
    // names that XML cannot hold are refused.
    bool AddElem(const std::string& name, const std::string& data = std::string());
    bool InsertElem(const std::string& name, const std::string& data = std::string());
    bool AddChildElem(const std::string& name, const std::string& data = std::string());
    bool InsertChildElem(const std::string& name, const std::string& data = std::string());
    // The removed element's previous sibling becomes current (none when it was first).
    bool RemoveElem();
    bool RemoveChildElem();

    // The current element and its current child.
    std::string GetTagName() const;
    std::string GetChildTagName() const;
    std::string GetData() const;
    std::string GetChildData() const;
    bool SetData(const std::string& data);
    bool SetChildData(const std::string& data);
    std::string GetAttrib(const std::string& name) const;
    std::string GetChildAttrib(const std::string& name) const;
    bool SetAttrib(const std::string& name, const std::string& value);
    bool SetAttrib(const std::string& name, int value);
    bool SetChildAttrib(const std::string& name, const std::string& value);
    bool SetChildAttrib(const std::string& name, int value);

    // Named saved positions. Removing an element forgets the positions inside it.
    bool SavePos(const std::string& name = std::string());
    bool RestorePos(const std::string& name = std::string());

    // Test seam: called after the temporary file is written and before it is
    // renamed over the target. Tests use it to interrupt a save there.
    using BeforeRenameHook = void (*)();
    static void SetBeforeRenameHook(BeforeRenameHook hook);

private:
    struct Position
    {
        pugi::xml_node parent;
        pugi::xml_node main;
        pugi::xml_node child;
    };

    enum class Place
    {
        After,
        Before,
    };

    pugi::xml_node AddNode(pugi::xml_node parent, const pugi::xml_node& anchor, Place place,
                           const std::string& name, const std::string& data);
    bool MakeMain(const pugi::xml_node& node);
    bool MakeChild(const pugi::xml_node& node);
    bool ParseUtf8(const std::string& utf8, bool emptyWithoutRoot);
    bool IsTopLevel() const { return m_pos.parent == m_doc; }
    bool CanAddElement(const pugi::xml_node& parent, const std::string& name);
    void ForgetSavedPositionsIn(const pugi::xml_node& removed);
    bool Fail(const std::string& why);

    pugi::xml_document m_doc;
    Position m_pos;
    std::map<std::string, Position> m_savedPos;
    int m_nDocFlags = 0;
    std::string m_strError;
};
