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
} // namespace

QString GbkCodec::ToUnicode(const char* bytes, int length)
{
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
    return std::string(bytes.constData(), size_t(bytes.size()));
}
