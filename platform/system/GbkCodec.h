#pragma once

#include <QByteArray>
#include <QString>
#include <string>

// The local code page of the fax system is GBK on every platform. This is the
// one place that turns GBK byte strings into Unicode and back; the windows use
// it wherever they meet byte strings of the core, the wire or the stores.
//
// The byte form is GBK, and a character GBK lacks (𠮷, U+3400 and the other
// four-byte GB18030 characters) takes its four-byte GB18030 form, which no
// GBK text holds: every text survives the way there and back, so names and
// settings reach the UTF-8 stores whole. The few two-byte codes that GBK
// reads as private-use characters and GB18030 as real ones (0xFE9F: 䶮) are
// read as GB18030 does, and written back as the same two bytes. Only the
// server reads GBK alone; ForWire is the one step where four-byte
// characters are replaced.
class GbkCodec
{
public:
    static QString ToUnicode(const char* bytes, int length);
    static QString ToUnicode(const std::string& bytes);
    static QString ToUnicode(const QByteArray& bytes);
    static std::string FromUnicode(const QString& text);
    static QByteArray FromUnicodeBytes(const QString& text);

    // A byte-string path as the file system wants it (UTF-8 names on Linux),
    // and back: the same forms as ToUnicode and FromUnicode.
    static QString PathFromGbk(const std::string& path);
    static std::string PathToGbk(const QString& path);

    // The text as the server reads it: pure GBK, each character GBK lacks
    // replaced by "?". The characters replaced are added to replaced (when
    // given), so the caller can say what the server got.
    static std::string ForWire(const std::string& bytes, QString* replaced = nullptr);
};
