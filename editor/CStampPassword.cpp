/*
 * Builds and checks stored stamp passwords. Hash stores kPrefix, a random 16-byte salt in hex,
 * '$', and the hex SHA-256 of the salt followed by the typed bytes. Matches splits such a value at
 * the first '$' after the prefix, recomputes the digest with that salt and compares the results
 * through SameBytes. Values without the prefix are compared as clear text, and ForStorage hashes
 * only those.
 */
#include "CStampPassword.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace
{
constexpr int kSaltBytes = 16;

QByteArray Digest(const QByteArray& salt, const std::string& typed)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(typed.data(), int(typed.size()));
    return hash.result();
}

// Compares without stopping at the first difference.
bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= uchar(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

// '$' opens the value so that no plausible typed password looks like a digest.
const char* const CStampPassword::kPrefix = "$sha256$";

bool CStampPassword::IsHashed(const std::string& stored)
{
    return stored.rfind(kPrefix, 0) == 0;
}

std::string CStampPassword::Hash(const std::string& typed)
{
    if (typed.empty())
        return std::string();
    QByteArray salt(kSaltBytes, '\0');
    // 16 bytes divided by 4 bytes per quint32 gives 4 words, which exactly fill the salt buffer.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()),
                                          kSaltBytes / int(sizeof(quint32)));
    const QByteArray text = kPrefix + salt.toHex() + '$' + Digest(salt, typed).toHex();
    return text.toStdString();
}

bool CStampPassword::Matches(const std::string& stored, const std::string& typed)
{
    if (!IsHashed(stored))
        return stored == typed;
    const QByteArray rest =
        QByteArray::fromStdString(stored.substr(std::char_traits<char>::length(kPrefix)));
    const int dollar = rest.indexOf('$');
    // Rejects a value with no '$' after the prefix, or one whose salt part is empty.
    if (dollar <= 0)
        return false;
    const QByteArray salt = QByteArray::fromHex(rest.left(dollar));
    const QByteArray expected = QByteArray::fromHex(rest.mid(dollar + 1));
    return SameBytes(Digest(salt, typed), expected);
}

std::string CStampPassword::ForStorage(const std::string& stored)
{
    return IsHashed(stored) ? stored : Hash(stored);
}
