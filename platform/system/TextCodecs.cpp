#include "TextCodecs.h"

#include "GbkCodec.h"

#include <QTextCodec>

#include <uchardet.h>

#include <algorithm>
#include <vector>

namespace
{
bool InRange(unsigned char byte, unsigned char low, unsigned char high)
{
    return byte >= low && byte <= high;
}

// Length of the UTF-8 sequence at p, or 0 when it is broken. The second
// byte's range depends on the lead: that is what keeps out overlong forms,
// surrogates and code points above U+10FFFF.
int Utf8SequenceAt(const unsigned char* s, int p, int n)
{
    const unsigned char lead = s[p];
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (InRange(lead, 0xC2, 0xDF))
        length = 2;
    else if (lead == 0xE0)
        length = 3, low = 0xA0;
    else if (lead == 0xED)
        length = 3, high = 0x9F;
    else if (InRange(lead, 0xE1, 0xEF))
        length = 3;
    else if (lead == 0xF0)
        length = 4, low = 0x90;
    else if (InRange(lead, 0xF1, 0xF3))
        length = 4;
    else if (lead == 0xF4)
        length = 4, high = 0x8F;
    else
        return 0;
    if (p + length > n || !InRange(s[p + 1], low, high))
        return 0;
    for (int k = 2; k < length; ++k)
        if (!InRange(s[p + k], 0x80, 0xBF))
            return 0;
    return length;
}

QTextCodec* Gb18030()
{
    static QTextCodec* const codec = QTextCodec::codecForName("GB18030");
    return codec;
}

bool IsFourByteGb(const unsigned char* s, int p, int n)
{
    return p + 3 < n && InRange(s[p], 0x81, 0xFE) && InRange(s[p + 1], 0x30, 0x39) &&
           InRange(s[p + 2], 0x81, 0xFE) && InRange(s[p + 3], 0x30, 0x39);
}

// Length of the GB18030 sequence at p, or 0 when it is broken. Four-byte
// codes outside the assigned ranges decode to nothing and count as broken.
int GbSequenceAt(const unsigned char* s, int p, int n)
{
    const unsigned char lead = s[p];
    if (lead <= 0x80)
        return 1;
    if (lead == 0xFF || p + 1 >= n)
        return 0;
    const unsigned char second = s[p + 1];
    if (InRange(second, 0x40, 0x7E) || InRange(second, 0x80, 0xFE))
        return 2;
    if (!IsFourByteGb(s, p, n))
        return 0;
    const QString decoded = Gb18030()->toUnicode(reinterpret_cast<const char*>(s + p), 4);
    return decoded.isEmpty() || decoded.contains(QChar::ReplacementCharacter) ? 0 : 4;
}

bool IsAsciiLetter(const QString& text, int i)
{
    return i >= 0 && i < text.size() && text[i].unicode() < 0x80 && text[i].isLetter();
}

template <class SequenceAt> int FirstBadByte(const QByteArray& bytes, SequenceAt sequenceAt)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int n = bytes.size();
    for (int p = 0; p < n;)
    {
        const int length = sequenceAt(s, p, n);
        if (length == 0)
            return p;
        p += length;
    }
    return -1;
}
} // namespace

// The Greek, Cyrillic, Hebrew and Arabic of two-byte UTF-8 count as garbled.
// An accented Latin letter counts as text only next to a plain one, as in
// José; alone it is one GBK character misread.
bool TextCodecs::LooksGarbled(const QString& text)
{
    for (int i = 0; i < text.size(); ++i)
    {
        const ushort u = text[i].unicode();
        const bool latinInWord =
            u >= 0xC0 && u <= 0x24F && (IsAsciiLetter(text, i - 1) || IsAsciiLetter(text, i + 1));
        const bool commonSign =
            u == 0xB7 || u == 0xB0 || u == 0xB1 || u == 0xA7 || u == 0xA8 || u == 0xD7 || u == 0xF7;
        if ((u >= 0x80 && u <= 0x7FF && !latinInWord && !commonSign) ||
            (u >= 0xE000 && u <= 0xF8FF) || u == 0xFFFD)
            return true;
    }
    return false;
}

int TextCodecs::FirstBadUtf8Byte(const QByteArray& bytes)
{
    return FirstBadByte(bytes, Utf8SequenceAt);
}

int TextCodecs::FirstBadGbByte(const QByteArray& bytes)
{
    return FirstBadByte(bytes, GbSequenceAt);
}

QString TextCodecs::FromGb18030(const QByteArray& bytes)
{
    // GB18030 has no single-byte 0x80; Windows' GBK writes the euro sign so.
    // Only a 0x80 that starts a character is one: as a second byte it is
    // part of a pair.
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int n = bytes.size();
    QString text;
    int start = 0;
    for (int p = 0; p < n;)
    {
        if (s[p] == 0x80)
        {
            text += Gb18030()->toUnicode(bytes.constData() + start, p - start);
            text += QChar(0x20AC);
            start = ++p;
        }
        else
        {
            p += s[p] < 0x80 ? 1 : IsFourByteGb(s, p, n) ? 4 : 2;
        }
    }
    return text + Gb18030()->toUnicode(bytes.constData() + start, n - start);
}

bool TextCodecs::WideUnicodeToUtf8(const QByteArray& bytes, QByteArray* utf8)
{
    // UTF-32 is decoded here, unit by unit, with nothing of Qt's UTF-32
    // codec (whose encoder adds a unit of its own at the end).
    const bool utf32le = bytes.startsWith(QByteArray::fromHex("fffe0000"));
    if (utf32le || bytes.startsWith(QByteArray::fromHex("0000feff")))
    {
        std::vector<uint> units;
        for (int at = 4; at + 4 <= bytes.size(); at += 4)
        {
            const auto byte = [&](int k) { return uint(uchar(bytes[at + k])); };
            units.push_back(utf32le ? byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24
                                    : byte(3) | byte(2) << 8 | byte(1) << 16 | byte(0) << 24);
        }
        *utf8 = QString::fromUcs4(units.data(), int(units.size())).toUtf8();
        return true;
    }
    QTextCodec* codec = QTextCodec::codecForUtfText(bytes, nullptr);
    if (codec == nullptr || bytes.startsWith("\xEF\xBB\xBF"))
        return false;
    *utf8 = codec->toUnicode(bytes).toUtf8();
    return true;
}

int TextCodecs::LineOf(const QByteArray& bytes, int position)
{
    return int(bytes.left(position).count('\n')) + 1;
}

namespace
{
// UTF-16 without a byte-order mark, known by its zero bytes: text of
// Latin letters, digits and punctuation has a zero in every other byte,
// which no UTF-8 or GBK text has at all. Chinese alone has few of them,
// and is left to the other readings.
bool LooksLikeUnmarkedUtf16(const QByteArray& bytes, bool* littleEndian)
{
    if (bytes.size() < 4 || bytes.size() % 2 != 0)
        return false;
    int zeroEven = 0, zeroOdd = 0;
    for (int i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0')
            ++(i % 2 ? zeroOdd : zeroEven);
    const int units = bytes.size() / 2;
    *littleEndian = zeroOdd > zeroEven;
    return qMax(zeroOdd, zeroEven) * 4 >= units && qMin(zeroOdd, zeroEven) * 20 <= units;
}

} // namespace

bool TextCodecs::WideTextToUtf8(const QByteArray& bytes, QByteArray* utf8)
{
    if (WideUnicodeToUtf8(bytes, utf8))
        return true;
    bool littleEndian = true;
    if (!LooksLikeUnmarkedUtf16(bytes, &littleEndian))
        return false;
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = QTextCodec::codecForName(littleEndian ? "UTF-16LE" : "UTF-16BE")
                             ->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars != 0)
        return false;
    *utf8 = text.toUtf8();
    return true;
}

namespace
{
QTextCodec* Big5()
{
    static QTextCodec* const codec = QTextCodec::codecForName("Big5");
    return codec;
}

// uchardet's name for the text's encoding; empty when it finds none.
QByteArray UchardetGuess(const QByteArray& bytes)
{
    uchardet_t detector = uchardet_new();
    QByteArray name;
    if (uchardet_handle_data(detector, bytes.constData(), size_t(bytes.size())) == 0)
    {
        uchardet_data_end(detector);
        name = QByteArray(uchardet_get_charset(detector)).toUpper();
    }
    uchardet_delete(detector);
    return name;
}

// Length of the Big5 sequence at p, or 0 when it is broken: a lead byte
// and a second byte in Big5's ranges. Qt's decoder alone lets single high
// bytes (0x80, 0xFF) and some broken pairs through.
int Big5SequenceAt(const unsigned char* s, int p, int n)
{
    if (s[p] < 0x80)
        return 1;
    if (!InRange(s[p], 0x81, 0xFE) || p + 1 >= n)
        return 0;
    return InRange(s[p + 1], 0x40, 0x7E) || InRange(s[p + 1], 0xA1, 0xFE) ? 2 : 0;
}
} // namespace

bool TextCodecs::IsBig5(const QByteArray& bytes)
{
    if (FirstBadByte(bytes, Big5SequenceAt) >= 0)
        return false;
    QTextCodec::ConverterState state;
    Big5()->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

TextCodecs::ChineseEncoding TextCodecs::DetectChinese(const QByteArray& bytes)
{
    const bool gb = IsGb18030(bytes);
    const bool big5 = IsBig5(bytes);
    if (gb != big5)
        return big5 ? ChineseEncoding::Big5 : ChineseEncoding::Gb18030;
    return big5 && UchardetGuess(bytes).startsWith("BIG5") ? ChineseEncoding::Big5
                                                           : ChineseEncoding::Gb18030;
}

QString TextCodecs::FromChinese(const QByteArray& bytes, ChineseEncoding encoding)
{
    return encoding == ChineseEncoding::Big5 ? Big5()->toUnicode(bytes)
                                             : GbkCodec::ToUnicode(bytes);
}

const char* TextCodecs::NameOf(ChineseEncoding encoding)
{
    return encoding == ChineseEncoding::Big5 ? "Big5" : "GB18030";
}

QByteArray TextCodecs::GuessEncoding(const QByteArray& bytes)
{
    QByteArray name = UchardetGuess(bytes);
    if (name == "UHC")
        name = "windows-949"; // EUC-KR and its Windows extension
    QTextCodec* codec = name.isEmpty() ? nullptr : QTextCodec::codecForName(name);
    return codec != nullptr ? codec->name() : QByteArray();
}

bool TextCodecs::IsSingleByteSet(const QByteArray& encoding)
{
    const QByteArray name = encoding.toUpper();
    return name.startsWith("WINDOWS-125") || name.startsWith("ISO-8859-") ||
           name.startsWith("KOI8-") || name == "TIS-620" || name == "IBM866";
}

bool TextCodecs::ReadWhole(const QByteArray& bytes, const QByteArray& encoding, QString* text,
                           QByteArray* name)
{
    QTextCodec* codec = QTextCodec::codecForName(encoding);
    if (codec == nullptr)
        return false;
    QTextCodec::ConverterState state;
    const QString read = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars != 0 || state.remainingChars != 0)
        return false;
    const bool controlOrBroken = std::any_of(
        read.begin(), read.end(),
        [](QChar c)
        { return (c.unicode() >= 0x80 && c.unicode() <= 0x9F) || c.unicode() == 0xFFFD; });
    if (controlOrBroken)
        return false;
    *text = read;
    if (name != nullptr)
        *name = codec->name();
    return true;
}

bool TextCodecs::ReadsAsOneAlphabet(const QString& text, int leastLetters)
{
    static const QString punctuation = QStringLiteral("\u00A0«»‘’‚“”„–—…№°·•€");
    const auto isLetterAt = [&text](int at)
    { return at >= 0 && at < text.size() && text[at].isLetter(); };
    int letters = 0;
    QChar::Script script = QChar::Script_Unknown;
    for (int i = 0; i < text.size(); ++i)
    {
        const QChar c = text[i];
        if (c.unicode() < 0x80 || punctuation.contains(c))
            continue;
        if (c.isMark() && letters > 0)
            continue; // an accent on the letter before it
        if (!c.isLetter())
            return false;
        const QChar::Script own = c.script();
        if (own == QChar::Script_Han || own == QChar::Script_Hiragana ||
            own == QChar::Script_Katakana || own == QChar::Script_Hangul)
            return false;
        if (letters > 0 && own != script)
            return false;
        // Accented Latin letters stand in words; alone between signs they
        // are the bytes of another script read in a Western set.
        if (own == QChar::Script_Latin && !isLetterAt(i - 1) && !isLetterAt(i + 1))
            return false;
        script = own;
        ++letters;
    }
    return letters >= leastLetters;
}

double TextCodecs::CommonChineseShare(const QByteArray& bytes, ChineseEncoding encoding)
{
    const bool big5 = encoding == ChineseEncoding::Big5;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int n = bytes.size();
    int pairs = 0, common = 0;
    for (int p = 0; p < n;)
    {
        const int length = big5 ? Big5SequenceAt(s, p, n) : GbSequenceAt(s, p, n);
        if (length == 0)
        {
            ++p;
            continue;
        }
        if (length == 2)
        {
            ++pairs;
            const unsigned char lead = s[p], trail = s[p + 1];
            common += big5 ? InRange(lead, 0xA1, 0xC6)
                           : InRange(lead, 0xA1, 0xA9) ||
                                 (InRange(lead, 0xB0, 0xD7) && InRange(trail, 0xA1, 0xFE));
        }
        p += length;
    }
    return pairs == 0 ? 1.0 : double(common) / pairs;
}
