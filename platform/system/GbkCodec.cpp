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
// A four-byte GB18030 character: lead, digit, lead, digit. GBK text never
// holds a digit right after a lead byte.
bool IsFourByteAt(const char* text, size_t size, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const auto lead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
    const auto digit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
    return i + 3 < size && lead(byte(0)) && digit(byte(1)) && lead(byte(2)) && digit(byte(3));
}

bool IsPrivateUse(QChar c)
{
    return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF;
}

// A two-byte code that GBK reads as a private-use character while GB18030
// gives the character itself (0xFE9F: 䶮, the radicals and rare characters
// of rows A2, A8, A9 and FE). Such text was written as GB18030; read as GBK
// the character would be stored as a private-use one no font draws.
QString GbCharacterForPrivateUse(const char* text, size_t size, size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    if (i + 1 >= size || (lead != 0xA2 && lead != 0xA8 && lead != 0xA9 && lead != 0xFE))
        return QString();
    const QString asGbk = gbk()->toUnicode(text + i, 2);
    if (asGbk.size() != 1 || !IsPrivateUse(asGbk[0]))
        return QString();
    const QString asGb18030 = gb18030()->toUnicode(text + i, 2);
    return asGb18030.size() == 1 && !IsPrivateUse(asGb18030[0]) &&
                   asGb18030[0] != QChar::ReplacementCharacter
               ? asGb18030
               : QString();
}

// GBK text, and the GB18030 form of each character GBK lacks.
QString DecodeWithFourByteForms(const char* text, size_t size)
{
    QString out;
    size_t run = 0; // start of the GBK text not yet decoded
    size_t i = 0;
    while (i < size)
    {
        const bool fourBytes = IsFourByteAt(text, size, i);
        const QString gbOnly =
            fourBytes ? gb18030()->toUnicode(text + i, 4) : GbCharacterForPrivateUse(text, size, i);
        if (!gbOnly.isEmpty())
        {
            out += gbk()->toUnicode(text + run, int(i - run));
            out += gbOnly;
            i += fourBytes ? 4 : 2;
            run = i;
            continue;
        }
        const bool lead = static_cast<unsigned char>(text[i]) >= 0x81;
        i += lead && i + 1 < size ? 2 : 1;
    }
    out += gbk()->toUnicode(text + run, int(size - run));
    return out;
}
} // namespace

QString GbkCodec::ToUnicode(const char* bytes, int length)
{
    if (length <= 0)
        return QString();
    return DecodeWithFourByteForms(bytes, size_t(length));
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
    if (gbk()->canEncode(text))
        return gbk()->fromUnicode(text);
    QByteArray out;
    for (int i = 0; i < text.size();)
    {
        const int length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        out += gbk()->canEncode(character) ? gbk()->fromUnicode(character)
                                           : gb18030()->fromUnicode(character);
        i += length;
    }
    return out;
}

std::string GbkCodec::FromUnicode(const QString& text)
{
    const QByteArray bytes = FromUnicodeBytes(text);
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString GbkCodec::PathFromGbk(const std::string& path)
{
    return ToUnicode(path);
}

std::string GbkCodec::PathToGbk(const QString& path)
{
    return FromUnicode(path);
}

std::string GbkCodec::ForWire(const std::string& bytes, QString* replaced)
{
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size())
    {
        if (IsFourByteAt(bytes.data(), bytes.size(), i))
        {
            if (replaced != nullptr)
                *replaced += gb18030()->toUnicode(bytes.data() + i, 4);
            out += '?';
            i += 4;
            continue;
        }
        const bool lead = static_cast<unsigned char>(bytes[i]) >= 0x81;
        const size_t length = lead && i + 1 < bytes.size() ? 2 : 1;
        out.append(bytes, i, length);
        i += length;
    }
    return out;
}
