/*
 * Converts between QString and GBK bytes, with GB18030 as the fallback for file paths. Decoding a
 * path splits out four-byte GB18030 sequences and decodes the GBK runs between them. Encoding uses
 * GBK for the whole string when every character fits, and otherwise goes character by character,
 * using GB18030 only where GBK cannot. Both codecs are looked up once and shared.
 */
#include "GbkCodec.h"

#include <QTextCodec>

namespace
{
QTextCodec* gbk()
{
    // Looked up once; QTextCodec instances are shared and thread-safe to use
    // through fresh encoder/decoder states, which toUnicode/fromUnicode make.
    static QTextCodec* const codec = QTextCodec::codecForName("GBK");
    return codec;
}

QTextCodec* gb18030()
{
    static QTextCodec* const codec = QTextCodec::codecForName("GB18030");
    return codec;
}
} // namespace

QString GbkCodec::ToUnicode(const char* bytes, int length)
{
    // A zero or negative length gives an empty string without calling the codec.
    if (length <= 0)
        return QString();
    return gbk()->toUnicode(bytes, length);
}

QString GbkCodec::ToUnicode(const std::string& bytes)
{
    return ToUnicode(bytes.data(), int(bytes.size()));
}

QString GbkCodec::ToUnicode(const QByteArray& bytes)
{
    return ToUnicode(bytes.constData(), bytes.size());
}

QByteArray GbkCodec::FromUnicodeBytes(const QString& text)
{
    return gbk()->fromUnicode(text);
}

std::string GbkCodec::FromUnicode(const QString& text)
{
    const QByteArray bytes = FromUnicodeBytes(text);
    // The byte count is passed explicitly, so zero bytes inside the encoded text are kept.
    return std::string(bytes.constData(), size_t(bytes.size()));
}

namespace
{
// A four-byte GB18030 character: lead, digit, lead, digit. GBK text never
// holds a digit right after a lead byte.
bool IsFourByteAt(const std::string& text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const auto lead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
    const auto digit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
    // The bounds test comes first, so the byte reads happen only when four bytes remain. For
    // example, 0x81 0x30 0x81 0x30 matches.
    return i + 3 < text.size() && lead(byte(0)) && digit(byte(1)) && lead(byte(2)) &&
           digit(byte(3));
}
} // namespace

QString GbkCodec::PathFromGbk(const std::string& path)
{
    QString out;
    size_t run = 0; // start of the GBK text not yet decoded
    size_t i = 0;
    while (i < path.size())
    {
        if (IsFourByteAt(path, i))
        {
            // The pending GBK run is decoded first, so characters come out in their original
            // order.
            out += ToUnicode(path.data() + run, int(i - run));
            out += gb18030()->toUnicode(path.data() + i, 4);
            i += 4;
            run = i;
            continue;
        }
        // A lead byte steps over its trail byte, so a trail byte is never mistaken for the start
        // of a four-byte sequence. A lead byte at the very end steps alone.
        const bool lead = static_cast<unsigned char>(path[i]) >= 0x81;
        i += lead && i + 1 < path.size() ? 2 : 1;
    }
    // Whatever remains after the last four-byte sequence is decoded as GBK; with no such sequence,
    // this is the whole path.
    out += ToUnicode(path.data() + run, int(path.size() - run));
    return out;
}

std::string GbkCodec::PathToGbk(const QString& path)
{
    if (gbk()->canEncode(path))
        return FromUnicode(path);
    std::string out;
    for (int i = 0; i < path.size();)
    {
        // A surrogate pair is kept together, so a character outside the basic plane reaches
        // GB18030 whole.
        const int length = path[i].isHighSurrogate() && i + 1 < path.size() ? 2 : 1;
        const QString character = path.mid(i, length);
        const QByteArray bytes = gbk()->canEncode(character) ? gbk()->fromUnicode(character)
                                                             : gb18030()->fromUnicode(character);
        out.append(bytes.constData(), size_t(bytes.size()));
        i += length;
    }
    return out;
}
