#pragma once

#include <QByteArray>
#include <QString>
#include <string>

// The local code page of the fax system is GBK on every platform. This is the
// one place that turns GBK byte strings into Unicode and back; the windows use
// it wherever they meet byte strings of the core, the wire or the stores.
class GbkCodec
{
public:
    static QString ToUnicode(const char* bytes, int length);
    static QString ToUnicode(const std::string& bytes);
    static QString ToUnicode(const QByteArray& bytes);
    static std::string FromUnicode(const QString& text);
    static QByteArray FromUnicodeBytes(const QString& text);

    // A byte-string path as the file system wants it (UTF-8 names on Linux),
    // and back. The byte form is GBK; a character GBK lacks takes its
    // four-byte GB18030 form, which no GBK text holds, so every file name
    // survives the way there and back.
    static QString PathFromGbk(const std::string& path);
    static std::string PathToGbk(const QString& path);
};
