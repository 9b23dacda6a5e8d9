#include "Charset.h"

#include "GbkCodec.h"

#include <QString>
#include <QStringView>
#include <QVector>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr char kUnknown = '?';

// Both directions of GBK's 2-byte characters, built once from the codec on
// first use (a function-local static: the first use from any thread builds
// it, every later one reads it without a lock). Building them takes tens of
// milliseconds: text of ASCII alone (SQL, most names) never asks for them.
class GbkTables
{
public:
    GbkTables() : m_toUnit(0x10000, 0), m_toPair(0x10000, 0)
    {
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            AddRow(lead);
    }

    // The UTF-16 unit of a GBK pair; 0 when the pair is no character.
    uint16_t UnitOf(unsigned char lead, unsigned char trail) const
    {
        return m_toUnit[(unsigned(lead) << 8) | trail];
    }

    // The GBK pair of a unit of U+0080 and above; 0 when GBK lacks it.
    uint16_t PairOf(uint32_t unit) const { return unit < 0x10000 ? m_toPair[unit] : 0; }

private:
    static constexpr unsigned kFirstTrail = 0x40;
    static constexpr unsigned kLastTrail = 0xFE;
    static constexpr int kTrails = int(kLastTrail - kFirstTrail + 1);

    // The pairs of one lead byte go to the codec in one call each way: it
    // opens its converter for every call, and a call per pair made these
    // tables most of the run of a short program (the command line). Each
    // pair is followed by a line feed, which no pair takes for its trail and
    // no character's encoding holds.
    void AddRow(unsigned lead)
    {
        QByteArray pairs;
        pairs.reserve(3 * kTrails);
        for (unsigned trail = kFirstTrail; trail <= kLastTrail; ++trail)
            pairs.append(char(lead)).append(char(trail)).append('\n');
        const QString decoded = GbkCodec::ToUnicode(pairs);
        std::vector<QStringView> parts;
        parts.reserve(kTrails + 1);
        for (int from = 0;;)
        {
            const int end = decoded.indexOf(QLatin1Char('\n'), from);
            parts.push_back(
                QStringView(decoded).mid(from, (end < 0 ? decoded.size() : end) - from));
            if (end < 0)
                break;
            from = end + 1;
        }
        if (int(parts.size()) != kTrails + 1)
        {
            for (unsigned trail = kFirstTrail; trail <= kLastTrail; ++trail)
                AddPair(lead, trail, Decoded(lead, trail));
            return;
        }
        QString characters;
        for (int i = 0; i < kTrails; ++i)
            if (IsCharacter(parts[size_t(i)]))
                characters.append(parts[size_t(i)].at(0)).append(QLatin1Char('\n'));
        const QByteArray encoded = GbkCodec::FromUnicodeBytes(characters);
        // Each character's two bytes and its line feed, when GBK gave every
        // one two bytes; else each character is encoded on its own.
        bool whole = encoded.size() == characters.size() / 2 * 3;
        for (int at = 2; whole && at < encoded.size(); at += 3)
            whole = encoded[at] == '\n';
        int next = 0;
        for (int i = 0; i < kTrails; ++i)
        {
            if (!IsCharacter(parts[size_t(i)]))
                continue;
            const QString character(parts[size_t(i)].at(0));
            AddPair(lead, kFirstTrail + unsigned(i), character,
                    whole ? encoded.mid(3 * next, 2) : GbkCodec::FromUnicodeBytes(character));
            ++next;
        }
    }

    static QString Decoded(unsigned lead, unsigned trail)
    {
        const char pair[2] = {char(lead), char(trail)};
        return GbkCodec::ToUnicode(pair, 2);
    }

    static bool IsCharacter(QStringView decoded)
    {
        return decoded.size() == 1 && !decoded[0].isSurrogate() &&
               decoded[0] != QChar::ReplacementCharacter && decoded[0].unicode() >= 0x80;
    }

    // Where several pairs decode to one character, the codec's own encoding
    // of it is the one written back.
    void AddPair(unsigned lead, unsigned trail, const QString& decoded,
                 QByteArray encoded = QByteArray())
    {
        if (!IsCharacter(decoded))
            return;
        const uint16_t unit = decoded[0].unicode();
        m_toUnit[(lead << 8) | trail] = unit;
        if (m_toPair[unit] != 0)
            return;
        if (encoded.isEmpty())
            encoded = GbkCodec::FromUnicodeBytes(decoded);
        if (encoded.size() == 2 && uint8_t(encoded[0]) >= 0x81)
            m_toPair[unit] = uint16_t((uint8_t(encoded[0]) << 8) | uint8_t(encoded[1]));
    }

    std::vector<uint16_t> m_toUnit;
    std::vector<uint16_t> m_toPair;
};

const GbkTables& Tables()
{
    static const GbkTables tables;
    return tables;
}

size_t InputLength(const char* text, int len)
{
    if (text == nullptr || len < 0)
        return 0;
    return len == 0 ? std::strlen(text) : size_t(len);
}

// Writers of one character at out, which has room for it; they return the
// position after it. The callers size their output for the longest result
// first: writing byte by byte into a growing string costs more than the
// conversion itself.
char* PutUtf8(char* out, uint32_t unit)
{
    if (unit < 0x80)
    {
        *out++ = char(unit);
    }
    else if (unit < 0x800)
    {
        *out++ = char(0xC0 | (unit >> 6));
        *out++ = char(0x80 | (unit & 0x3F));
    }
    else if (unit < 0x10000)
    {
        *out++ = char(0xE0 | (unit >> 12));
        *out++ = char(0x80 | ((unit >> 6) & 0x3F));
        *out++ = char(0x80 | (unit & 0x3F));
    }
    else
    {
        *out++ = char(0xF0 | (unit >> 18));
        *out++ = char(0x80 | ((unit >> 12) & 0x3F));
        *out++ = char(0x80 | ((unit >> 6) & 0x3F));
        *out++ = char(0x80 | (unit & 0x3F));
    }
    return out;
}

// A four-byte GB18030 character at p (lead, digit, lead, digit): the form
// the client's byte strings give a character GBK lacks.
bool IsFourByteAt(const unsigned char* bytes, size_t p, size_t n)
{
    const auto lead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
    const auto digit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
    return p + 3 < n && lead(bytes[p]) && digit(bytes[p + 1]) && lead(bytes[p + 2]) &&
           digit(bytes[p + 3]);
}

// The code point of the four-byte form at text; 0 when it is none.
uint32_t FourByteUnit(const char* text)
{
    const QVector<uint> units = GbkCodec::ToUnicode(text, 4).toUcs4();
    return units.size() == 1 && units[0] != QChar::ReplacementCharacter ? units[0] : 0;
}

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Reads one UTF-8 sequence that starts with a byte of 0x80 or above at p.
// Three-byte sequences are taken as they stand, overlong or not: that is the
// older form of the databases. Returns the bytes used; unit 0 means no
// character the client can hold.
size_t ReadSequence(const unsigned char* bytes, size_t p, size_t n, uint32_t& unit)
{
    const unsigned char lead = bytes[p];
    size_t extra = 0;
    if ((lead & 0xE0) == 0xC0)
    {
        extra = 1;
        unit = lead & 0x1F;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        extra = 2;
        unit = lead & 0x0F;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        extra = 3;
        unit = lead & 0x07;
    }
    else
    {
        unit = 0; // a stray continuation byte or no lead byte at all
        return 1;
    }
    if (extra > n - p - 1)
    {
        unit = 0; // cut off by the end of the input
        return n - p;
    }
    for (size_t k = 1; k <= extra; ++k)
    {
        if (!IsContinuation(bytes[p + k]))
        {
            unit = 0;
            return k; // resume at the byte that broke the sequence
        }
        unit = (unit << 6) | (bytes[p + k] & 0x3F);
    }
    return extra + 1;
}

char* PutGbk(char* out, const GbkTables& tables, uint32_t unit)
{
    if (unit > 0 && unit < 0x80)
    {
        *out++ = char(unit);
        return out;
    }
    const uint16_t pair = unit == 0 ? 0 : tables.PairOf(unit);
    if (pair == 0)
    {
        // A character GBK lacks: its four-byte GB18030 form; the euro sign,
        // which GB18030 also reads as a pair, GBK's single byte 0x80.
        const QByteArray form = unit == 0 || (unit >= 0xD800 && unit < 0xE000) || unit > 0x10FFFF
                                    ? QByteArray()
                                    : GbkCodec::FromUnicodeBytes(QString::fromUcs4(&unit, 1));
        if (form.size() != 4 && !(form.size() == 1 && uint8_t(form[0]) >= 0x80))
        {
            *out++ = kUnknown;
            return out;
        }
        std::memcpy(out, form.constData(), size_t(form.size()));
        return out + form.size();
    }
    *out++ = char(pair >> 8);
    *out++ = char(pair & 0xFF);
    return out;
}

// The length of the longest prefix of text, at most limit bytes, that ends
// on a character boundary. In UTF-8 a character never ends before a
// continuation byte; in GBK every byte of 0x80 and above leads a pair or a
// four-byte form.
size_t Utf8Prefix(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    size_t cut = limit;
    while (cut > 0 && IsContinuation(uint8_t(text[cut])))
        --cut;
    return cut;
}

size_t GbkPrefix(const std::string& text, size_t limit)
{
    size_t p = 0;
    while (p < text.size())
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        const size_t step = IsFourByteAt(bytes, p, text.size()) ? 4
                            : uint8_t(text[p]) >= 0x80          ? 2
                                                                : 1;
        if (p + step > limit)
            break;
        p += step;
    }
    return p;
}

int CopyInto(char* dest, int destSize, const std::string& text, size_t length)
{
    if (dest == nullptr || destSize <= 0)
        return 0;
    std::memcpy(dest, text.data(), length);
    dest[length] = '\0';
    return int(length);
}

std::string GbkToUtf8(const char* text, size_t n)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // At most three bytes for every pair, one for every other byte.
    std::string result(n / 2 * 3 + 1, '\0');
    char* out = &result[0];
    for (size_t p = 0; p < n;)
    {
        if (bytes[p] < 0x80)
        {
            *out++ = char(bytes[p++]);
            continue;
        }
        if (p + 1 >= n)
        {
            *out++ = kUnknown; // a lead byte with its pair cut off
            break;
        }
        if (IsFourByteAt(bytes, p, n))
        {
            const uint32_t unit = FourByteUnit(text + p);
            if (unit == 0)
                *out++ = kUnknown;
            else
                out = PutUtf8(out, unit);
            p += 4;
            continue;
        }
        const uint16_t unit = Tables().UnitOf(bytes[p], bytes[p + 1]);
        if (unit == 0)
            *out++ = kUnknown;
        else
            out = PutUtf8(out, unit);
        p += 2;
    }
    result.resize(size_t(out - result.data()));
    return result;
}

std::string Utf8ToGbk(const char* text, size_t n)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // A character GBK lacks takes four bytes, twice the two of the shortest
    // sequence that can hold it (U+0080 and above: ß, ÿ); a byte that is
    // no sequence gives one.
    std::string result(2 * n + 1, '\0');
    char* out = &result[0];
    for (size_t p = 0; p < n;)
    {
        if (bytes[p] < 0x80)
        {
            *out++ = char(bytes[p++]);
            continue;
        }
        uint32_t unit = 0;
        p += ReadSequence(bytes, p, n, unit);
        out = PutGbk(out, Tables(), unit);
    }
    result.resize(size_t(out - result.data()));
    return result;
}

} // namespace

std::string AnsiToUtf8(const char* text, int len)
{
    return GbkToUtf8(text, InputLength(text, len));
}

std::string AnsiToUtf8(const std::string& text)
{
    return GbkToUtf8(text.data(), text.size());
}

std::string Utf8ToAnsi(const char* text, int len)
{
    return Utf8ToGbk(text, InputLength(text, len));
}

std::string Utf8ToAnsi(const std::string& text)
{
    return Utf8ToGbk(text.data(), text.size());
}

int AnsiToUtf8(char* dest, int destSize, const char* text, int len)
{
    const std::string utf8 = AnsiToUtf8(text, len);
    return CopyInto(dest, destSize, utf8, Utf8Prefix(utf8, size_t(std::max(destSize - 1, 0))));
}

int Utf8ToAnsi(char* dest, int destSize, const char* text, int len)
{
    const std::string gbk = Utf8ToAnsi(text, len);
    return CopyInto(dest, destSize, gbk, GbkPrefix(gbk, size_t(std::max(destSize - 1, 0))));
}
