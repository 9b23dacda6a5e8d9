/*
 * Makes a fresh Ed25519 key with OpenSSL and signs release data with it for tests. Install puts
 * the base64 public key into the variable named by ReleaseSignature::kTestKeyVariable, so
 * processes started afterwards inherit it. SignRelease hex-encodes the SHA-256 of the download,
 * builds the statement with ReleaseStatement::Of and passes it to Sign, which returns the
 * signature in base64.
 */
#include "TestReleaseKey.h"

#include "ReleaseSignature.h"
#include "ReleaseStatement.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

namespace
{
// Returns null when the context cannot be made or key generation fails; the context is freed
// either way.
EVP_PKEY* NewKey()
{
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (context && EVP_PKEY_keygen_init(context) == 1)
        EVP_PKEY_keygen(context, &key);
    EVP_PKEY_CTX_free(context);
    return key;
}
} // namespace

TestReleaseKey::TestReleaseKey() : m_key(NewKey(), &EVP_PKEY_free) {}

TestReleaseKey::~TestReleaseKey() = default;

QByteArray TestReleaseKey::PublicKey() const
{
    // Ed25519 public keys are 32 raw bytes; size is updated to the length written, and any
    // failure, such as a null key, gives an empty array.
    unsigned char raw[32];
    size_t size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(m_key.get(), raw, &size) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(raw), int(size));
}

void TestReleaseKey::Install() const
{
    qputenv(ReleaseSignature::kTestKeyVariable, PublicKey().toBase64());
}

QByteArray TestReleaseKey::Sign(const QByteArray& body) const
{
    unsigned char signature[64];
    size_t size = sizeof signature;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Ed25519 signs the message itself, so no digest is named and one EVP_DigestSign call covers
    // the whole body, writing 64 bytes.
    const bool signed_ = context &&
                         EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key.get()) == 1 &&
                         EVP_DigestSign(context, signature, &size,
                                        reinterpret_cast<const unsigned char*>(body.constData()),
                                        size_t(body.size())) == 1;
    EVP_MD_CTX_free(context);
    return signed_ ? QByteArray(reinterpret_cast<const char*>(signature), int(size)).toBase64()
                   : QByteArray();
}

QByteArray TestReleaseKey::SignRelease(const StuUpgradeModule& module,
                                       const QByteArray& download) const
{
    return Sign(ReleaseStatement::Of(
        module, QCryptographicHash::hash(download, QCryptographicHash::Sha256).toHex()));
}
