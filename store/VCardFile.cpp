/*
 * Parses vCard text into VCardContact records, writes records back as vCard, and maps a card to
 * and from the address book's BOOK_PEOPLE_INFO. Read first makes the bytes splittable
 * (SplittableText) and unfolds them into logical lines (LogicalLines). It parses each line into a
 * Property and feeds the properties between BEGIN:VCARD and END:VCARD to a CardBuilder, whose
 * Finish settles the name and ranks the TEL numbers into fax, mobile and phone. Write goes the
 * other way, escaping each value and folding each line. ToPeople and FromPeople share the
 * kFieldPairs table, converting each text to or from GBK.
 */
#include "VCardFile.h"

#include "GbkCodec.h"
#include "TextEncodingPolicy.h"

#include <algorithm>
#include <memory>

namespace
{

// One logical line taken apart. line is its first physical line, counted from 1. value keeps the
// raw bytes so that DecodeText can undo ENCODING and then CHARSET in that order.
struct Property
{
    int line = 0;
    QByteArray name;   // upper case, without its group
    QStringList types; // lower case
    QByteArray charset;
    QByteArray encoding; // upper case
    QByteArray value;    // as written, before decoding
};

// A line that starts with a space or tab continues the one before it (folding).
bool StartsWithBlank(const QByteArray& line)
{
    return !line.isEmpty() && (line[0] == ' ' || line[0] == '\t');
}

// The index of the first c outside double quotes, or -1.
int IndexOutsideQuotes(const QByteArray& text, char c, int from = 0)
{
    // A quote toggles the state and there is no escape for it, so in `X;a="b:c":v` the first colon
    // found is the one after the closing quote.
    bool quoted = false;
    for (int i = from; i < text.size(); ++i)
    {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == c && !quoted)
            return i;
    }
    return -1;
}

// The result always has at least one part, and separators at the ends give empty parts: "a;b;"
// gives "a", "b", "".
QList<QByteArray> SplitOutsideQuotes(const QByteArray& text, char c)
{
    QList<QByteArray> parts;
    int start = 0;
    for (int at = IndexOutsideQuotes(text, c); at >= 0; at = IndexOutsideQuotes(text, c, start))
    {
        parts << text.mid(start, at - start);
        start = at + 1;
    }
    parts << text.mid(start);
    return parts;
}

// Trims, then strips exactly one pair of enclosing quotes; a lone `"` is left as it is.
QByteArray Unquoted(QByteArray text)
{
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"'))
        return text.mid(1, text.size() - 2);
    return text;
}

// Searches the whole head in any case, so both ENCODING=QUOTED-PRINTABLE and the bare 2.1 word
// match.
bool IsQuotedPrintable(const QByteArray& head)
{
    return head.toUpper().contains("QUOTED-PRINTABLE");
}

// The file as bytes whose lines can be told apart, and the encoding of the
// whole file for values that name none. A file the encoding policy reads as
// Unicode is taken as its text in UTF-8: in UTF-16 or UTF-32, as Windows
// writes it, a line end is more than one byte, and a byte-order mark would
// stick to the first property. Other files stay as they are, each value
// decoded in its own CHARSET.
QByteArray SplittableText(const QByteArray& text, QByteArray* fileEncoding)
{
    const TextEncodingPolicy::Decoded decoded = TextEncodingPolicy::Decode(text);
    const bool unicode = decoded.whole && decoded.encoding.startsWith("UTF");
    *fileEncoding = unicode ? QByteArray() : decoded.encoding;
    return unicode ? decoded.text.toUtf8() : text;
}

// Logical lines with their first physical line: folded lines joined, and
// a quoted-printable value's soft line breaks ("=" at the end) too.
QList<QPair<int, QByteArray>> LogicalLines(const QByteArray& text)
{
    // The text is split on LF alone, and a trailing CR is chopped, so LF and CRLF files give the
    // same lines. A physical line's number is its index plus 1.
    QList<QByteArray> physical = text.split('\n');
    QList<QPair<int, QByteArray>> lines;
    for (int i = 0; i < physical.size(); ++i)
    {
        QByteArray line = physical[i];
        if (line.endsWith('\r'))
            line.chop(1);
        // Exactly one leading blank is dropped: "ORG:Big" followed by "  Co" joins to "ORG:Big
        // Co". This check runs before the empty-line skip, so a blank-led line is never taken as a
        // new property.
        if (StartsWithBlank(line) && !lines.isEmpty())
        {
            lines.last().second += line.mid(1);
            continue;
        }
        if (line.trimmed().isEmpty())
            continue;
        lines.append({i + 1, line});
        // Soft breaks are joined only when the first physical line's head names quoted-printable.
        // Each trailing "=" is removed and the next physical line is appended as it stands, with i
        // advanced past it so the outer loop never reads it again. For example,
        // "NOTE;ENCODING=QUOTED-PRINTABLE:Hel=" followed by "lo" gives the value "Hello". A final
        // "=" with no line after it stays.
        const int colon = IndexOutsideQuotes(line, ':');
        if (colon < 0 || !IsQuotedPrintable(line.left(colon)))
            continue;
        QByteArray& joined = lines.last().second;
        while (joined.endsWith('=') && i + 1 < physical.size())
        {
            joined.chop(1);
            QByteArray next = physical[++i];
            if (next.endsWith('\r'))
                next.chop(1);
            joined += next;
        }
    }
    return lines;
}

Property ParseProperty(int line, const QByteArray& text)
{
    Property property;
    property.line = line;
    // A line with no colon is all head and has an empty value. SplitOutsideQuotes always yields at
    // least one part, so parts.first() below always exists.
    const int colon = IndexOutsideQuotes(text, ':');
    const QByteArray head = colon < 0 ? text : text.left(colon);
    property.value = colon < 0 ? QByteArray() : text.mid(colon + 1);
    const QList<QByteArray> parts = SplitOutsideQuotes(head, ';');
    QByteArray name = parts.first().trimmed().toUpper();
    // Only the part after the last dot is the name: "item1.TEL" becomes TEL.
    const int dot = name.lastIndexOf('.');
    property.name = dot < 0 ? name : name.mid(dot + 1);
    for (int i = 1; i < parts.size(); ++i)
    {
        // A parameter without "=" counts as a TYPE (the 2.1 bare word), so "TEL;WORK;FAX:1" gives
        // the types work and fax. A list such as TYPE="work,voice" is unquoted and then split on
        // commas. CHARSET is kept as written. Parameters other than TYPE, CHARSET, ENCODING and
        // PREF are ignored.
        const int equals = parts[i].indexOf('=');
        const QByteArray key =
            equals < 0 ? QByteArray("TYPE") : parts[i].left(equals).trimmed().toUpper();
        const QByteArray value = Unquoted(equals < 0 ? parts[i] : parts[i].mid(equals + 1));
        if (key == "TYPE")
            for (const QByteArray& type : value.split(','))
                property.types << QString::fromLatin1(Unquoted(type)).toLower();
        else if (key == "CHARSET")
            property.charset = value;
        else if (key == "ENCODING")
            property.encoding = value.toUpper();
        else if (key == "PREF")
            property.types << QStringLiteral("pref");
    }
    // 2.1 lets the encoding stand alone, as a bare word.
    if (property.types.removeAll(QStringLiteral("quoted-printable")) > 0)
        property.encoding = "QUOTED-PRINTABLE";
    return property;
}

// "=" followed by two hex digits becomes that byte: "a=3Db" gives "a=b". An "=" among the last two
// bytes, or one followed by a non-hex pair, is copied as it is.
QByteArray FromQuotedPrintable(const QByteArray& text)
{
    QByteArray out;
    for (int i = 0; i < text.size(); ++i)
    {
        if (text[i] != '=' || i + 2 >= text.size())
        {
            out += text[i];
            continue;
        }
        bool ok = false;
        const int byte = text.mid(i + 1, 2).toInt(&ok, 16);
        if (!ok)
        {
            out += text[i];
            continue;
        }
        out += char(byte);
        i += 2;
    }
    return out;
}

// The value's bytes as text: in its CHARSET when named and the bytes fit
// it, else as TextEncodingPolicy finds (a phone that wrote GBK and said
// nothing, or said UTF-8), in the whole file's encoding where the value
// alone is too short to tell.
QString DecodeText(const Property& property, const QByteArray& fileEncoding)
{
    QByteArray bytes = property.value;
    // The transfer encoding is undone first ("B" or "BASE64"), so the charset hint applies to the
    // raw bytes of the value.
    if (property.encoding == "QUOTED-PRINTABLE")
        bytes = FromQuotedPrintable(bytes);
    else if (property.encoding == "B" || property.encoding == "BASE64")
        bytes = QByteArray::fromBase64(bytes);
    TextEncodingPolicy::Hint hint;
    hint.declaredCharset = property.charset;
    hint.sourceEncoding = fileEncoding;
    return TextEncodingPolicy::Decode(bytes, hint).text;
}

// Splits a structured value (N, ORG, ADR) at its unescaped semicolons and
// undoes the escapes of each part.
QStringList Components(const QString& value)
{
    // The list starts with one empty part, so an empty value gives one empty part. "Doe;John;;;"
    // gives "Doe", "John", "", "", "". An escaped n or N becomes a newline, and any other escaped
    // character is kept as itself, so "\;" stays inside its part. A backslash at the very end is
    // kept literally.
    QStringList parts{QString()};
    for (int i = 0; i < value.size(); ++i)
    {
        const QChar c = value[i];
        if (c == QLatin1Char('\\') && i + 1 < value.size())
        {
            const QChar next = value[++i];
            parts.last() += next == QLatin1Char('n') || next == QLatin1Char('N')
                                ? QChar(QLatin1Char('\n'))
                                : next;
        }
        else if (c == QLatin1Char(';'))
            parts << QString();
        else
            parts.last() += c;
    }
    for (QString& part : parts)
        part = part.trimmed();
    return parts;
}

// Undoes the same escapes as Components, without splitting at semicolons, and trims the result.
QString Unescaped(const QString& value)
{
    QString text;
    for (int i = 0; i < value.size(); ++i)
    {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size())
        {
            const QChar next = value[++i];
            text += next == QLatin1Char('n') || next == QLatin1Char('N') ? QChar(QLatin1Char('\n'))
                                                                         : next;
        }
        else
            text += value[i];
    }
    return text.trimmed();
}

// Any one character between U+2E80 and U+9FFF counts.
bool HasCjk(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x2E80 && c.unicode() <= 0x9FFF; });
}

// N is family;given;additional;prefix;suffix: a Chinese name is written
// family first without a blank, others given name first.
QString NameFromN(const QStringList& parts)
{
    // Only family and given are used; additional names, prefix and suffix are dropped. "Doe;John"
    // gives "John Doe", and "Doe" alone gives "Doe" because the trim removes the lone blank.
    const QString family = parts.value(0);
    const QString given = parts.value(1);
    if (HasCjk(family + given))
        return family + given;
    return QStringList({given, family}).join(QLatin1Char(' ')).trimmed();
}

// A number as a tel: URI or as written; the URI's parameters (;ext=) go.
QString TelNumber(const QString& value)
{
    QString number = Unescaped(value);
    if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
    {
        number = number.mid(4);
        number =
            number.left(number.indexOf(QLatin1Char(';')) < 0 ? number.size()
                                                             : number.indexOf(QLatin1Char(';')));
    }
    return number.trimmed();
}

// types are lower case, with "mobile" already turned into "cell" by TakeTel.
struct Tel
{
    QString number;
    QStringList types;
    bool Is(const char* type) const { return types.contains(QLatin1String(type)); }
};

// Lower is a better fax number: a work fax, any fax, the work number,
// another fixed line, a mobile.
int FaxRank(const Tel& tel)
{
    // fax is tested before cell, so a number typed both cell and fax ranks as a fax. Ranks: work
    // or plain fax 0, home fax 1, work 2, any other 3, cell 4.
    if (tel.Is("fax"))
        return tel.Is("home") ? 1 : 0;
    if (tel.Is("cell"))
        return 4;
    return tel.Is("work") ? 2 : 3;
}

void TakeNumbers(const QList<Tel>& tels, VCardContact* card)
{
    card->anyNumber = !tels.isEmpty();
    if (tels.isEmpty())
        return;
    // std::min_element keeps the first of equal ranks, so of two plain fax numbers the earlier one
    // wins.
    const auto best =
        std::min_element(tels.begin(), tels.end(),
                         [](const Tel& a, const Tel& b) { return FaxRank(a) < FaxRank(b); });
    card->fax = best->number;
    card->faxKind = best->types.join(QLatin1Char(','));
    // mobile is the first cell number even when it was also chosen as the fax, so a card with only
    // a mobile has that number in both fields. phone is the first number that is neither the
    // chosen one, nor a cell, nor a fax. The address comparison picks out the chosen entry even
    // when two entries hold the same number.
    for (const Tel& tel : tels)
    {
        if (tel.Is("cell") && card->mobile.isEmpty())
            card->mobile = tel.number;
        else if (&tel != &*best && !tel.Is("cell") && !tel.Is("fax") && card->phone.isEmpty())
            card->phone = tel.number;
    }
}

// Gathers one card's properties: Read calls Take for each one and Finish once, at END:VCARD or at
// the end of the file. FN, N, TITLE and NOTE keep their last value, and the last ORG sets both
// company and department. EMAIL, ADR and URL keep their first value.
class CardBuilder
{
public:
    CardBuilder(int line, const QByteArray& fileEncoding) : m_fileEncoding(fileEncoding)
    {
        m_card.line = line;
    }

    void Take(const Property& property)
    {
        const QString text = DecodeText(property, m_fileEncoding);
        const QByteArray& name = property.name;
        if (name == "FN")
            m_card.name = Unescaped(text);
        else if (name == "N")
            m_nName = NameFromN(Components(text));
        else if (name == "ORG")
        {
            const QStringList parts = Components(text);
            m_card.company = parts.value(0);
            m_card.department = parts.mid(1).join(QLatin1Char(' ')).trimmed();
        }
        else if (name == "TITLE")
            m_card.title = Unescaped(text);
        else if (name == "TEL")
            TakeTel(text, property.types);
        else if (name == "EMAIL" && m_card.email.isEmpty())
            m_card.email = Unescaped(text);
        else if (name == "ADR" && m_card.address.isEmpty())
            TakeAddress(Components(text));
        else if (name == "URL" && m_card.homepage.isEmpty())
            m_card.homepage = Unescaped(text);
        else if (name == "NOTE")
            m_card.note = Unescaped(text);
    }

    // N is used only when FN left the name empty, whichever of the two came first.
    VCardContact Finish()
    {
        if (m_card.name.isEmpty())
            m_card.name = m_nName;
        TakeNumbers(m_tels, &m_card);
        return m_card;
    }

private:
    void TakeTel(const QString& text, const QStringList& types)
    {
        const QString number = TelNumber(text);
        // An empty number is dropped before it is stored, so a card whose TEL lines are all empty
        // has anyNumber false.
        if (number.isEmpty())
            return;
        QStringList kinds;
        for (const QString& type : types)
            kinds << (type == QLatin1String("mobile") ? QStringLiteral("cell") : type);
        m_tels.append({number, kinds});
    }

    // ADR is box;extended;street;city;region;code;country.
    void TakeAddress(const QStringList& parts)
    {
        QStringList lines;
        // Street, extended, box, city, region and country are joined by blanks, skipping empty
        // parts. ";;1 Main St;Springfield;;12345;US" gives "1 Main St Springfield US" with
        // postCode "12345".
        for (int i : {2, 1, 0, 3, 4, 6})
            if (!parts.value(i).isEmpty())
                lines << parts.value(i);
        m_card.address = lines.join(QLatin1Char(' '));
        m_card.postCode = parts.value(5);
    }

    const QByteArray m_fileEncoding;
    VCardContact m_card;
    // Held apart from m_card so that an FN coming after N still wins.
    QString m_nName;
    QList<Tel> m_tels;
};

// Backslash, comma and semicolon get a backslash, a newline becomes "\n" and CR is dropped, so
// "A;B" is written "A\;B" and a CRLF inside a note becomes "\n". The result is UTF-8.
QByteArray Escaped(const QString& text)
{
    QString escaped;
    for (const QChar c : text)
    {
        if (c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char(';'))
            escaped += QLatin1Char('\\');
        if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c != QLatin1Char('\r'))
            escaped += c;
    }
    return escaped.toUtf8();
}

// A content line folded at 75 bytes; a UTF-8 character is never split.
QByteArray Folded(const QByteArray& line)
{
    constexpr int kLineBytes = 75;
    QByteArray out;
    int start = 0;
    int room = kLineBytes;
    // The first piece holds 75 bytes and each later piece 74, since the leading blank counts. The
    // cut backs up over UTF-8 continuation bytes (10xxxxxx). A 200-byte ASCII line gives 75 + 74 +
    // 51 bytes on three physical lines.
    while (line.size() - start > room)
    {
        int end = start + room;
        while (end > start && (uchar(line[end]) & 0xC0) == 0x80)
            --end;
        out += line.mid(start, end - start) + "\r\n ";
        start = end;
        room = kLineBytes - 1;
    }
    return out + line.mid(start) + "\r\n";
}

void AddLine(QByteArray* out, const QByteArray& head, const QByteArray& value)
{
    // Lines whose value is empty, ";" or six semicolons are left out.
    if (!value.isEmpty() && value != ";" && value != ";;;;;;")
        *out += Folded(head + ':' + value);
}

// The card's texts and the contact's columns that hold them.
struct FieldPair
{
    // Pointers to members. One table serves both directions, so ToPeople and FromPeople map the
    // same twelve fields. line, faxKind and anyNumber have no column and are not carried over.
    QString VCardContact::*card;
    std::string BOOK_PEOPLE_INFO::*people;
};

const FieldPair kFieldPairs[] = {
    {&VCardContact::name, &BOOK_PEOPLE_INFO::Name},
    {&VCardContact::fax, &BOOK_PEOPLE_INFO::FaxNum},
    {&VCardContact::mobile, &BOOK_PEOPLE_INFO::CellPhone},
    {&VCardContact::phone, &BOOK_PEOPLE_INFO::CorpPhone},
    {&VCardContact::company, &BOOK_PEOPLE_INFO::CorpName},
    {&VCardContact::department, &BOOK_PEOPLE_INFO::Department},
    {&VCardContact::title, &BOOK_PEOPLE_INFO::Principalship},
    {&VCardContact::email, &BOOK_PEOPLE_INFO::EMail},
    {&VCardContact::address, &BOOK_PEOPLE_INFO::CorpAdrs},
    {&VCardContact::postCode, &BOOK_PEOPLE_INFO::PostCode},
    {&VCardContact::homepage, &BOOK_PEOPLE_INFO::Homepage},
    {&VCardContact::note, &BOOK_PEOPLE_INFO::Remarks},
};

} // namespace

bool VCardContact::FaxMarked() const
{
    // Matches the whole word "fax" among the comma-separated kinds, in lower case as TakeTel
    // stores them.
    return faxKind.split(QLatin1Char(',')).contains(QLatin1String("fax"));
}

BOOK_PEOPLE_INFO VCardFile::ToPeople(const VCardContact& card)
{
    BOOK_PEOPLE_INFO people;
    for (const FieldPair& pair : kFieldPairs)
        people.*pair.people = GbkCodec::FromUnicode(card.*pair.card);
    // Name is filled from CorpName after that field has already been converted to GBK.
    if (card.name.isEmpty())
        people.Name = people.CorpName;
    return people;
}

VCardContact VCardFile::FromPeople(const BOOK_PEOPLE_INFO& people)
{
    // line stays 0, faxKind stays empty (so FaxMarked is false) and anyNumber stays false.
    VCardContact card;
    for (const FieldPair& pair : kFieldPairs)
        card.*pair.card = GbkCodec::ToUnicode(people.*pair.people);
    return card;
}

bool VCardFile::LooksLikeVCard(const QByteArray& text)
{
    TextEncodingPolicy::Hint hint;
    hint.cutAtEnd = true;
    // Only the first 512 bytes are decoded, with the hint set to say they are cut off at their
    // end. The trim skips leading blank lines, and the comparison ignores case.
    const QString start = TextEncodingPolicy::Decode(text.left(512), hint).text;
    return start.trimmed().startsWith(QLatin1String("BEGIN:VCARD"), Qt::CaseInsensitive);
}

QList<VCardContact> VCardFile::Read(const QByteArray& text)
{
    QByteArray fileEncoding;
    const QByteArray lines = SplittableText(text, &fileEncoding);
    QList<VCardContact> cards;
    std::unique_ptr<CardBuilder> card;
    // A BEGIN replaces any unfinished builder, so a card with no END that is followed by another
    // BEGIN is dropped. An END with no open card is ignored, and lines outside cards (including
    // VERSION) are fed to no builder. The name was upper-cased by ParseProperty and the value is
    // upper-cased here, so "begin:vcard" also opens a card.
    for (const auto& [line, content] : LogicalLines(lines))
    {
        const Property property = ParseProperty(line, content);
        const QByteArray value = property.value.trimmed().toUpper();
        if (property.name == "BEGIN" && value == "VCARD")
            card = std::make_unique<CardBuilder>(line, fileEncoding);
        else if (property.name == "END" && value == "VCARD" && card)
        {
            cards << card->Finish();
            card.reset();
        }
        else if (card)
            card->Take(property);
    }
    // A file cut after its last card's fields still gives that card.
    if (card)
        cards << card->Finish();
    return cards;
}

QByteArray VCardFile::Write(const QList<VCardContact>& contacts)
{
    QByteArray out;
    for (const VCardContact& c : contacts)
    {
        // FN and N are always written, even for an empty name. N holds the whole name in the
        // family slot, and Read prefers FN anyway.
        out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        out += Folded("FN:" + Escaped(c.name));
        out += Folded("N:" + Escaped(c.name) + ";;;;");
        AddLine(&out, "ORG",
                Escaped(c.company) +
                    (c.department.isEmpty() ? QByteArray() : ';' + Escaped(c.department)));
        AddLine(&out, "TITLE", Escaped(c.title));
        // Read back, the fax is typed work,fax and ranks 0. If the fax is empty, the WORK,VOICE
        // phone (rank 2) becomes the fax and not the phone.
        AddLine(&out, "TEL;TYPE=WORK,FAX", Escaped(c.fax));
        AddLine(&out, "TEL;TYPE=CELL", Escaped(c.mobile));
        AddLine(&out, "TEL;TYPE=WORK,VOICE", Escaped(c.phone));
        AddLine(&out, "EMAIL;TYPE=INTERNET", Escaped(c.email));
        // The address goes in the street slot and the code in the postal-code slot, the places
        // TakeAddress reads them from.
        if (!c.address.isEmpty() || !c.postCode.isEmpty())
            out +=
                Folded("ADR;TYPE=WORK:;;" + Escaped(c.address) + ";;;" + Escaped(c.postCode) + ';');
        AddLine(&out, "URL", Escaped(c.homepage));
        AddLine(&out, "NOTE", Escaped(c.note));
        out += "END:VCARD\r\n";
    }
    return out;
}
