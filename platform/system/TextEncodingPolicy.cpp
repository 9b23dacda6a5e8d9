#include "TextEncodingPolicy.h"

#include "TextCodecs.h"

#include <QTextCodec>

#include <algorithm>

namespace
{
using Decoded = TextEncodingPolicy::Decoded;

Decoded Whole(const QString& text, const QByteArray& encoding, bool confident)
{
    Decoded decoded;
    decoded.text = text;
    decoded.encoding = encoding;
    decoded.whole = true;
    decoded.confident = confident;
    return decoded;
}

bool IsAscii(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// The name of the wide Unicode a text is in, by its byte-order mark, or for
// an unmarked one by the side its zero bytes are on.
QByteArray WideName(const QByteArray& bytes)
{
    if (bytes.startsWith(QByteArray::fromHex("fffe0000")))
        return "UTF-32LE";
    if (bytes.startsWith(QByteArray::fromHex("0000feff")))
        return "UTF-32BE";
    if (bytes.startsWith(QByteArray::fromHex("fffe")))
        return "UTF-16LE";
    if (bytes.startsWith(QByteArray::fromHex("feff")))
        return "UTF-16BE";
    int zeroOdd = 0, zeroEven = 0;
    for (int i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0')
            ++(i % 2 ? zeroOdd : zeroEven);
    return zeroOdd > zeroEven ? "UTF-16LE" : "UTF-16BE";
}

bool ReadWide(const QByteArray& bytes, Decoded* decoded)
{
    QByteArray utf8;
    if (!TextCodecs::WideTextToUtf8(bytes, &utf8))
        return false;
    *decoded = Whole(QString::fromUtf8(utf8), WideName(bytes), true);
    return true;
}

// The bytes without a character cut at their end (at most three bytes, none
// of them ASCII), when that leaves them valid UTF-8, else valid GB18030.
QByteArray WithoutCutCharacter(const QByteArray& bytes)
{
    for (bool (*valid)(const QByteArray&) : {&TextCodecs::IsUtf8, &TextCodecs::IsGb18030})
        for (int cut = 0; cut <= 3 && cut <= bytes.size(); ++cut)
        {
            if (cut > 0 && uchar(bytes[bytes.size() - cut]) < 0x80)
                break;
            const QByteArray kept = bytes.left(bytes.size() - cut);
            if (valid(kept))
                return kept;
        }
    return bytes;
}

bool ReadDeclared(const QByteArray& bytes, const QByteArray& declared, Decoded* decoded)
{
    if (TextEncodingPolicy::IsGbFamily(declared))
    {
        if (!TextCodecs::IsGb18030(bytes))
            return false;
        *decoded = Whole(TextCodecs::FromGb18030(bytes), "GB18030", true);
        return true;
    }
    if (declared.toUpper() == "UTF-8" || declared.toUpper() == "UTF8")
    {
        if (!TextCodecs::IsUtf8(bytes))
            return false;
        *decoded = Whole(QString::fromUtf8(bytes), "UTF-8", true);
        return true;
    }
    QString text;
    QByteArray name;
    if (!TextCodecs::ReadWhole(bytes, declared, &text, &name))
        return false;
    *decoded = Whole(text, name, true);
    return true;
}

// A piece of a source in the source's encoding, when it reads whole in it.
bool ReadInSource(const QByteArray& bytes, const QByteArray& source, Decoded* decoded)
{
    QString text;
    if (TextEncodingPolicy::IsGbFamily(source))
    {
        if (!TextCodecs::IsGb18030(bytes))
            return false;
        text = TextCodecs::FromGb18030(bytes);
    }
    else if (source.toUpper() == "BIG5")
    {
        if (!TextCodecs::IsBig5(bytes))
            return false;
        text = TextCodecs::FromChinese(bytes, TextCodecs::ChineseEncoding::Big5);
    }
    else if (!TextCodecs::ReadWhole(bytes, source, &text))
        return false;
    *decoded = Whole(text, TextEncodingPolicy::IsGbFamily(source) ? "GB18030" : source, false);
    return true;
}

// The legacy Chinese reading of bytes: GB18030 or Big5, whichever they are.
Decoded ReadLegacy(const QByteArray& bytes, bool gbWhole)
{
    const TextCodecs::ChineseEncoding chinese = TextCodecs::DetectChinese(bytes);
    const bool big5 = chinese == TextCodecs::ChineseEncoding::Big5;
    Decoded decoded;
    decoded.text = big5 ? TextCodecs::FromChinese(bytes, chinese) : TextCodecs::FromGb18030(bytes);
    decoded.encoding = TextCodecs::NameOf(chinese);
    decoded.whole = big5 || gbWhole;
    decoded.confident = decoded.whole && gbWhole != TextCodecs::IsBig5(bytes);
    return decoded;
}

// Chinese read in a Western set, and Japanese or Russian read as Chinese,
// are what this keeps apart: less than half the two-byte characters of a
// reading common Chinese ones, and the text is no Chinese.
constexpr double kLeastCommonChinese = 0.5;

// The code page uchardet finds, where that is no Chinese one and its
// reading is whole: a multi-byte East Asian set (Shift-JIS, EUC-JP,
// EUC-KR) as found; a single-byte set when its reading is letters of one
// alphabet and the Chinese reading is broken or unlike Chinese.
bool ReadOther(const QByteArray& bytes, const Decoded& chinese, Decoded* decoded)
{
    const QByteArray guess = TextCodecs::GuessEncoding(bytes);
    const QByteArray upper = guess.toUpper();
    const bool eastAsian = upper == "SHIFT_JIS" || upper == "EUC-JP" || upper == "WINDOWS-949";
    QString text;
    if (!(eastAsian || TextCodecs::IsSingleByteSet(guess)) ||
        !TextCodecs::ReadWhole(bytes, guess, &text))
        return false;
    if (!eastAsian)
    {
        const auto encoding = chinese.encoding == "Big5" ? TextCodecs::ChineseEncoding::Big5
                                                         : TextCodecs::ChineseEncoding::Gb18030;
        if (!TextCodecs::ReadsAsOneAlphabet(text, 1) ||
            (chinese.whole &&
             TextCodecs::CommonChineseShare(bytes, encoding) >= kLeastCommonChinese))
            return false;
    }
    *decoded = Whole(text, guess, false);
    return true;
}

// Valid UTF-8 whose reading looks garbled as GBK read as UTF-8 does, but
// is words of one alphabet (Russian, Greek): UTF-8 all the same. Two or
// three GBK characters can read as Cyrillic letters; four hardly do.
bool ReadsAsAlphabet(const QString& utf8)
{
    constexpr int kLeastLetters = 4;
    return TextCodecs::ReadsAsOneAlphabet(utf8, kLeastLetters);
}

Decoded ReadContent(const QByteArray& bytes)
{
    if (IsAscii(bytes))
        return Whole(QString::fromLatin1(bytes), "UTF-8", true);
    const int badUtf8 = TextCodecs::FirstBadUtf8Byte(bytes);
    const int badGb = TextCodecs::FirstBadGbByte(bytes);
    if (badUtf8 < 0)
    {
        const QString utf8 = QString::fromUtf8(bytes);
        if (badGb >= 0 || !TextCodecs::LooksGarbled(utf8) || ReadsAsAlphabet(utf8))
            return Whole(utf8, "UTF-8", badGb >= 0);
        // Valid both ways: the reading that does not look garbled.
        Decoded legacy = ReadLegacy(bytes, true);
        legacy.confident = false;
        return TextCodecs::LooksGarbled(legacy.text) ? Whole(utf8, "UTF-8", false) : legacy;
    }
    Decoded legacy = ReadLegacy(bytes, badGb < 0);
    Decoded other;
    if (ReadOther(bytes, legacy, &other))
        return other;
    if (!legacy.whole)
        legacy.firstBadByte = std::max(badUtf8, badGb);
    return legacy;
}
} // namespace

TextEncodingPolicy::Decoded TextEncodingPolicy::Decode(const QByteArray& bytes, const Hint& hint)
{
    Decoded decoded;
    if (ReadWide(bytes, &decoded))
        return decoded;
    // A UTF-8 mark is believed when the rest is UTF-8: editors also put it
    // before GBK text, which the content then tells.
    const bool utf8Mark = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArray body = utf8Mark ? bytes.mid(3) : bytes;
    const QByteArray text = hint.cutAtEnd ? WithoutCutCharacter(body) : body;
    if (utf8Mark && TextCodecs::IsUtf8(text))
        return Whole(QString::fromUtf8(text), "UTF-8", true);
    if (!hint.declaredCharset.isEmpty() && ReadDeclared(text, hint.declaredCharset, &decoded))
        return decoded;
    // A piece that is no UTF-8, or whose UTF-8 reading looks garbled (a few
    // GBK characters that happen to read as Cyrillic letters), goes by its
    // source.
    if (!hint.sourceEncoding.isEmpty() &&
        !(TextCodecs::IsUtf8(text) && !TextCodecs::LooksGarbled(QString::fromUtf8(text))) &&
        ReadInSource(text, hint.sourceEncoding, &decoded))
        return decoded;
    decoded = ReadContent(text);
    if (!decoded.whole && utf8Mark)
        decoded.firstBadByte += 3;
    return decoded;
}

bool TextEncodingPolicy::WideToUtf8(const QByteArray& bytes, QByteArray* utf8)
{
    return TextCodecs::WideTextToUtf8(bytes, utf8);
}

QString TextEncodingPolicy::DecodeAs(const QByteArray& bytes, const QByteArray& encoding)
{
    if (encoding.toUpper() == "UTF-8")
        return QString::fromUtf8(bytes);
    if (IsGbFamily(encoding))
        return TextCodecs::FromGb18030(bytes);
    QTextCodec* codec = QTextCodec::codecForName(encoding);
    return codec != nullptr ? codec->toUnicode(bytes) : TextCodecs::FromGb18030(bytes);
}

bool TextEncodingPolicy::IsGbFamily(const QByteArray& encoding)
{
    const QByteArray name = encoding.toUpper();
    return name == "GB2312" || name == "GBK" || name == "GB18030" || name == "CP936" ||
           name == "WINDOWS-936" || name == "EUC-CN";
}
