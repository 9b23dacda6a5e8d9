/*
 * Hashes a text with Qt's QCryptographicHash over its bytes before the first zero, giving
 * lower-case hex, then upper-cases it for the client's form.
 */
#include "CMD5.h"

#include <QCryptographicHash>

#include <cstring>

std::string CMD5::GetHexDigest(const char* text)
{
    const int length = text == nullptr ? 0 : int(std::strlen(text));
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromRawData(text, length), QCryptographicHash::Md5);
    return digest.toHex().toStdString();
}

std::string GetMD5Upper(const std::string& text)
{
    const QByteArray hex = QByteArray::fromStdString(CMD5::GetHexDigest(text.c_str())).toUpper();
    return hex.toStdString();
}
