/*
 * Gives a CMarkup-style cursor interface over a pugixml document: callers pass and receive GBK
 * strings, while the document holds UTF-8, with the helpers below converting at each edge. The
 * cursor is a Position of parent, main and child: Find, Add and Insert work among parent's
 * children as main and among main's children as child, and IntoElem/OutOfElem move the whole
 * triple down or up. Positions can be saved by name and restored; removing an element drops the
 * saved ones that pointed into it. Load detects the file's encoding from its bytes, and Save
 * always writes UTF-8 through QSaveFile, calling a process-wide hook just before the new file
 * replaces the old.
 */
#include "CMarkup.h"

#include "GbkCodec.h"
#include "TextCodecs.h"
#include "TextEncodingPolicy.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

namespace
{
// One hook for every CMarkup in the process.
CMarkup::BeforeRenameHook g_beforeRenameHook = nullptr;

// Bytes of 0x80 and above mark non-ASCII text in both GBK and UTF-8, so pure ASCII needs no
// conversion.
bool IsAscii(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

// Names and values are ASCII nearly always; those pass through unconverted.
std::string GbkToUtf8(const std::string& gbk)
{
    if (IsAscii(gbk.data(), gbk.size()))
        return gbk;
    const QByteArray utf8 = GbkCodec::ToUnicode(gbk).toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

// Takes a C string because pugixml returns names and values as such.
std::string Utf8ToGbk(const char* utf8)
{
    const size_t length = std::strlen(utf8);
    if (IsAscii(utf8, length))
        return std::string(utf8, length);
    return GbkCodec::FromUnicode(QString::fromUtf8(utf8, int(length)));
}

// A value is all the text of an element, in order: its character data and
// CDATA sections, whatever comments or processing instructions stand
// between them (東方<!-- x -->貿易 is 東方貿易).
std::string WholeText(const pugi::xml_node& node)
{
    std::string text;
    for (pugi::xml_node part = node.first_child(); part; part = part.next_sibling())
        if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata)
            text += part.value();
    return text;
}

// Replaces the whole text of the element; its child elements stay.
bool SetWholeText(pugi::xml_node node, const std::string& utf8)
{
    if (!node)
        return false;
    // The next sibling is taken before removal, because removing part ends its place in the
    // sibling chain. CDATA sections go too, so the new text is plain character data.
    for (pugi::xml_node part = node.first_child(); part;)
    {
        const pugi::xml_node next = part.next_sibling();
        if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata)
            node.remove_child(part);
        part = next;
    }
    return node.text().set(utf8.c_str());
}

// File bytes as UTF-8 text for the parser, in the encoding TextEncodingPolicy
// finds. The declaration is not asked: Chinese editors save GBK under a
// UTF-8 declaration (or a UTF-8 mark) and the other way round, and read in
// the declared encoding such a file would load with every Chinese value
// broken, and be saved back so. Text that is no whole text in any encoding
// is refused, with the line where it breaks.
bool FileBytesToUtf8(const QByteArray& bytes, std::string* utf8, std::string* why)
{
    const TextEncodingPolicy::Decoded decoded = TextEncodingPolicy::Decode(bytes);
    if (!decoded.whole)
    {
        *why = "neither UTF-8 nor GBK text at line " +
               std::to_string(TextCodecs::LineOf(bytes, decoded.firstBadByte));
        return false;
    }
    const QByteArray text = decoded.text.toUtf8();
    utf8->assign(text.constData(), size_t(text.size()));
    return true;
}

// Where the parser stopped, as a person finds it in an editor.
std::string LineAndColumn(const std::string& utf8, ptrdiff_t offset)
{
    // fromRawData wraps utf8 without copying; utf8 must outlive text, which it does here.
    const QByteArray text = QByteArray::fromRawData(utf8.data(), int(utf8.size()));
    // The offset is clamped into the text, so an offset past the end points at its end.
    const int at = int(std::min<ptrdiff_t>(std::max<ptrdiff_t>(offset, 0), text.size()));
    const int lineStart = text.lastIndexOf('\n', at - 1) + 1;
    // The column counts decoded characters rather than bytes, e.g. "東x" with the offset at x gives
    // column 2, not 4.
    const int column = QString::fromUtf8(text.constData() + lineStart, at - lineStart).size() + 1;
    return "line " + std::to_string(TextCodecs::LineOf(text, at)) + ", column " +
           std::to_string(column);
}

bool IsNameStart(unsigned char c)
{
    // Any byte of 0x80 and above passes, so names in Chinese or other non-ASCII letters are
    // accepted byte by byte.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

// Used for attribute names as well: "a-1" passes, "1a" and "-a" do not, and an empty name fails.
bool IsValidElementName(const std::string& name)
{
    if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0])))
        return false;
    for (unsigned char c : name)
        if (!IsNameStart(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.')
            return false;
    return true;
}

// Starts at from itself; an empty name matches any element.
pugi::xml_node NextElement(pugi::xml_node from, const std::string& utf8Name)
{
    for (pugi::xml_node node = from; node; node = node.next_sibling())
        if (node.type() == pugi::node_element && (utf8Name.empty() || utf8Name == node.name()))
            return node;
    return pugi::xml_node();
}

pugi::xml_node PreviousElement(pugi::xml_node of)
{
    for (pugi::xml_node node = of.previous_sibling(); node; node = node.previous_sibling())
        if (node.type() == pugi::node_element)
            return node;
    return pugi::xml_node();
}

// The node itself counts as inside.
bool IsInside(pugi::xml_node node, const pugi::xml_node& ancestor)
{
    for (; node; node = node.parent())
        if (node == ancestor)
            return true;
    return false;
}

std::string AttributeOf(const pugi::xml_node& node, const std::string& name)
{
    if (!node)
        return std::string();
    return Utf8ToGbk(node.attribute(GbkToUtf8(name).c_str()).value());
}

bool SetAttributeOf(pugi::xml_node node, const std::string& name, const std::string& value)
{
    if (!node || !IsValidElementName(name))
        return false;
    const std::string utf8Name = GbkToUtf8(name);
    // An existing attribute of that name is reused, so setting twice never duplicates it.
    pugi::xml_attribute attribute = node.attribute(utf8Name.c_str());
    if (!attribute)
        attribute = node.append_attribute(utf8Name.c_str());
    return attribute.set_value(GbkToUtf8(value).c_str());
}

// Collects pugixml's output in memory so it can be written to QSaveFile in one call.
struct StringWriter : pugi::xml_writer
{
    std::string text;
    void write(const void* data, size_t size) override
    {
        text.append(static_cast<const char*>(data), size);
    }
};
} // namespace

CMarkup::CMarkup()
{
    // An empty document with the cursor at its top level.
    ResetPos();
}

CMarkup::~CMarkup() = default;

void CMarkup::SetBeforeRenameHook(BeforeRenameHook hook)
{
    g_beforeRenameHook = hook;
}

bool CMarkup::Fail(const std::string& why)
{
    m_strError = why;
    return false;
}

bool CMarkup::ParseUtf8(const std::string& utf8, bool emptyWithoutRoot)
{
    // Line ends inside texts are kept as they stand, as the texts were given.
    const unsigned options = pugi::parse_full & ~pugi::parse_eol;
    // Parsed into its own document first, so a malformed text leaves the current document and
    // position as they were.
    pugi::xml_document parsed;
    const pugi::xml_parse_result result =
        parsed.load_buffer(utf8.data(), utf8.size(), options, pugi::encoding_utf8);
    // Load wants a root element; SetDoc accepts a text without one.
    if (result.status == pugi::status_no_document_element && !emptyWithoutRoot)
        return Fail("no root element");
    if (!result && result.status != pugi::status_no_document_element)
        return Fail(std::string("not well formed: ") + result.description() + " at " +
                    LineAndColumn(utf8, result.offset));
    // From here the old document is gone, so saved positions, which point into it, are cleared
    // too.
    m_doc.reset(parsed);
    m_savedPos.clear();
    ResetPos();
    // A text without a root element still replaces the document, leaving it empty, and reports
    // false.
    if (!result)
        return Fail("no root element");
    m_strError.clear();
    return true;
}

bool CMarkup::SetDoc(const std::string& gbkText)
{
    // Parsed with emptyWithoutRoot set: empty text clears the document and reports "no root
    // element".
    return ParseUtf8(GbkToUtf8(gbkText), true);
}

bool CMarkup::Load(const std::string& file)
{
    // The GBK file name is converted to a Qt path.
    QFile f(GbkCodec::PathFromGbk(file));
    if (!f.open(QIODevice::ReadOnly))
        return Fail("cannot open " + file);
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return Fail("cannot read " + file);
    std::string utf8, why;
    if (!FileBytesToUtf8(bytes, &utf8, &why))
        return Fail(why);
    return ParseUtf8(utf8, false);
}

bool CMarkup::Save(const std::string& file, FileAccess access)
{
    // The text is now UTF-8 whatever the file it came from declared.
    pugi::xml_node declaration = m_doc.first_child();
    // A declaration without an encoding attribute is left as it is; UTF-8 with the BOM below is
    // what a reader assumes then.
    if (declaration.type() == pugi::node_declaration && declaration.attribute("encoding"))
        declaration.attribute("encoding").set_value("UTF-8");

    StringWriter writer;
    m_doc.save(writer, "\t", pugi::format_default | pugi::format_write_bom, pugi::encoding_utf8);

    // QSaveFile writes a temporary file and replaces the target only on commit; on every early
    // return below it is never committed, so the old file stays as it was.
    QSaveFile f(GbkCodec::PathFromGbk(file));
    if (!f.open(QIODevice::WriteOnly))
        return Fail("cannot create " + file + ": " + f.errorString().toStdString());
    // Permissions are set before any content is written.
    if (access == FileAccess::OwnerOnly &&
        !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return Fail("cannot restrict " + file);
    if (f.write(writer.text.data(), qint64(writer.text.size())) != qint64(writer.text.size()))
        return Fail("cannot write " + file + ": " + f.errorString().toStdString());
    // Runs after the whole text is written and before the rename, on every Save that got this far.
    if (g_beforeRenameHook)
        g_beforeRenameHook();
    if (!f.commit())
        return Fail("cannot replace " + file + ": " + f.errorString().toStdString());
    m_strError.clear();
    return true;
}

void CMarkup::Clear()
{
    // Empties the document; the cursor and saved positions go with it, as they point into the
    // document.
    m_doc.reset();
    m_savedPos.clear();
    ResetPos();
}

void CMarkup::ResetPos()
{
    // The document node as parent, with no main and no child, so the next FindElem looks among the
    // top-level nodes.
    m_pos = Position{m_doc, pugi::xml_node(), pugi::xml_node()};
}

void CMarkup::ResetMainPos()
{
    m_pos.main = pugi::xml_node();
    m_pos.child = pugi::xml_node();
}

void CMarkup::ResetChildPos()
{
    m_pos.child = pugi::xml_node();
}

bool CMarkup::FindElem(const std::string& name)
{
    // Continues after the current main, so repeated calls walk the level: FindElem("item") three
    // times gives the first three item elements.
    const pugi::xml_node start =
        m_pos.main ? m_pos.main.next_sibling() : m_pos.parent.first_child();
    return MakeMain(NextElement(start, GbkToUtf8(name)));
}

bool CMarkup::FindChildElem(const std::string& name)
{
    // Without a current element the first one of the level is taken, so a
    // child search right after ResetPos looks under the root.
    if (!m_pos.main && !FindElem())
        return false;
    const pugi::xml_node start =
        m_pos.child ? m_pos.child.next_sibling() : m_pos.main.first_child();
    return MakeChild(NextElement(start, GbkToUtf8(name)));
}

// One level down: main becomes the parent, the old child becomes main, and the child is cleared.
// With root as main and its second child as child, the cursor now stands on that second child
// among root's children.
bool CMarkup::IntoElem()
{
    if (!m_pos.main)
        return false;
    m_pos = Position{m_pos.main, m_pos.child, pugi::xml_node()};
    return true;
}

bool CMarkup::OutOfElem()
{
    // Refused at the top level; otherwise the reverse of IntoElem: the old parent becomes main and
    // the old main becomes child.
    if (IsTopLevel())
        return false;
    m_pos = Position{m_pos.parent.parent(), m_pos.parent, m_pos.main};
    return true;
}

bool CMarkup::CanAddElement(const pugi::xml_node& parent, const std::string& name)
{
    if (!IsValidElementName(name))
        return Fail("not an element name: " + name);
    // A document holds one root element; a second one at the top level is refused.
    if (parent == m_doc && m_doc.document_element())
        return Fail("the document already has a root element");
    return true;
}

pugi::xml_node CMarkup::AddNode(pugi::xml_node parent, const pugi::xml_node& anchor, Place place,
                                const std::string& name, const std::string& data)
{
    if (!parent || !CanAddElement(parent, name))
        return pugi::xml_node();
    const std::string utf8Name = GbkToUtf8(name);
    pugi::xml_node added;
    // Without an anchor, After appends at the end of the level and Before puts the node first.
    if (place == Place::After)
        added = anchor ? parent.insert_child_after(utf8Name.c_str(), anchor)
                       : parent.append_child(utf8Name.c_str());
    else
        added = anchor ? parent.insert_child_before(utf8Name.c_str(), anchor)
                       : parent.prepend_child(utf8Name.c_str());
    // Empty data adds no text node.
    if (added && !data.empty())
        added.text().set(GbkToUtf8(data).c_str());
    return added;
}

bool CMarkup::MakeMain(const pugi::xml_node& node)
{
    if (!node)
        return false;
    m_pos.main = node;
    // A new main element starts with no child, so child searches begin at its first child.
    m_pos.child = pugi::xml_node();
    return true;
}

bool CMarkup::MakeChild(const pugi::xml_node& node)
{
    if (!node)
        return false;
    m_pos.child = node;
    return true;
}

bool CMarkup::AddElem(const std::string& name, const std::string& data)
{
    // Put after the current main, or at the end of the level when there is none; the new element
    // becomes main.
    return MakeMain(AddNode(m_pos.parent, m_pos.main, Place::After, name, data));
}

bool CMarkup::InsertElem(const std::string& name, const std::string& data)
{
    return MakeMain(AddNode(m_pos.parent, m_pos.main, Place::Before, name, data));
}

bool CMarkup::AddChildElem(const std::string& name, const std::string& data)
{
    return MakeChild(AddNode(m_pos.main, m_pos.child, Place::After, name, data));
}

bool CMarkup::InsertChildElem(const std::string& name, const std::string& data)
{
    return MakeChild(AddNode(m_pos.main, m_pos.child, Place::Before, name, data));
}

void CMarkup::ForgetSavedPositionsIn(const pugi::xml_node& removed)
{
    for (auto it = m_savedPos.begin(); it != m_savedPos.end();)
    {
        const Position& pos = it->second;
        // A saved position is dropped when any of its three nodes lies in the removed subtree.
        if (IsInside(pos.parent, removed) || IsInside(pos.main, removed) ||
            IsInside(pos.child, removed))
            it = m_savedPos.erase(it);
        else
            ++it;
    }
}

bool CMarkup::RemoveElem()
{
    if (!m_pos.main)
        return false;
    const pugi::xml_node removed = m_pos.main;
    ForgetSavedPositionsIn(removed);
    // Main steps back to the element before, so a following FindElem continues with the one after
    // the removed element; with none before, main is empty and the search starts at the level's
    // first child.
    m_pos.main = PreviousElement(removed);
    m_pos.child = pugi::xml_node();
    return m_pos.parent.remove_child(removed);
}

bool CMarkup::RemoveChildElem()
{
    if (!m_pos.child)
        return false;
    const pugi::xml_node removed = m_pos.child;
    ForgetSavedPositionsIn(removed);
    // Child steps back to the child element before, so a following FindChildElem continues after
    // the removed one.
    m_pos.child = PreviousElement(removed);
    return m_pos.main.remove_child(removed);
}

std::string CMarkup::GetTagName() const
{
    return m_pos.main ? Utf8ToGbk(m_pos.main.name()) : std::string();
}

std::string CMarkup::GetChildTagName() const
{
    return m_pos.child ? Utf8ToGbk(m_pos.child.name()) : std::string();
}

std::string CMarkup::GetData() const
{
    // With no main element this gives the text of a null node, which is empty.
    return Utf8ToGbk(WholeText(m_pos.main).c_str());
}

std::string CMarkup::GetChildData() const
{
    return Utf8ToGbk(WholeText(m_pos.child).c_str());
}

bool CMarkup::SetData(const std::string& data)
{
    // False when there is no main element.
    return SetWholeText(m_pos.main, GbkToUtf8(data));
}

bool CMarkup::SetChildData(const std::string& data)
{
    return SetWholeText(m_pos.child, GbkToUtf8(data));
}

std::string CMarkup::GetAttrib(const std::string& name) const
{
    return AttributeOf(m_pos.main, name);
}

std::string CMarkup::GetChildAttrib(const std::string& name) const
{
    return AttributeOf(m_pos.child, name);
}

bool CMarkup::SetAttrib(const std::string& name, const std::string& value)
{
    return SetAttributeOf(m_pos.main, name, value);
}

bool CMarkup::SetAttrib(const std::string& name, int value)
{
    return SetAttributeOf(m_pos.main, name, std::to_string(value));
}

bool CMarkup::SetChildAttrib(const std::string& name, const std::string& value)
{
    return SetAttributeOf(m_pos.child, name, value);
}

bool CMarkup::SetChildAttrib(const std::string& name, int value)
{
    return SetAttributeOf(m_pos.child, name, std::to_string(value));
}

bool CMarkup::SavePos(const std::string& name)
{
    // Saving under a name already used replaces that position.
    m_savedPos[name] = m_pos;
    return true;
}

bool CMarkup::RestorePos(const std::string& name)
{
    const auto it = m_savedPos.find(name);
    // An unknown name leaves the cursor where it is.
    if (it == m_savedPos.end())
        return false;
    m_pos = it->second;
    return true;
}
