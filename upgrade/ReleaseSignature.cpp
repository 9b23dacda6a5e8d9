/*
 * Checks a download against the release key. Mismatch reads the module's base64 signature and
 * takes the trusted public key. It hashes the file, rebuilds the release statement from the
 * description and that digest, and verifies the Ed25519 signature over it with OpenSSL. The
 * built-in key is trusted unless TrustInsteadForTests has set a test key for this process. Each
 * step that fails returns its reason; success returns an empty string.
 */
#include "ReleaseSignature.h"

#include "CUpdateConfig.h"
#include "FileSha256.h"
#include "GbkCodec.h"
#include "ReleaseStatement.h"

#include <memory>
#include <openssl/evp.h>

namespace
{
// The public half of the release key.
const char* const kBuiltInKey = "0NJJWyJKxMvTiyYJC6XJXz3yP58UTZNIqv1GOdSU1CM=";
constexpr int kKeyBytes = 32;
constexpr int kSignatureBytes = 64;

// set tells a test key that was given apart from none, so a malformed test key leaves PublicKey
// empty instead of falling back to the built-in key.
struct TestKey
{
    bool set = false;
    QByteArray key;
};

TestKey& KeyForTests()
{
    // A function-local static: made on first use and shared by every call for the rest of the
    // process.
    static TestKey key;
    return key;
}

QByteArray KeyFromBase64(const QByteArray& text)
{
    const QByteArray key = QByteArray::fromBase64(text.trimmed());
    // Any other decoded length, say 31 bytes, gives an empty key, which Verify refuses on its size
    // check.
    return key.size() == kKeyBytes ? key : QByteArray();
}
} // namespace

void ReleaseSignature::TrustInsteadForTests(const QByteArray& publicKey)
{
    KeyForTests().set = true;
    KeyForTests().key = publicKey.size() == kKeyBytes ? publicKey : QByteArray();
}

QByteArray ReleaseSignature::PublicKey()
{
    if (KeyForTests().set)
        return KeyForTests().key;
    return KeyFromBase64(kBuiltInKey);
}

QString ReleaseSignature::Mismatch(const QString& path, const StuUpgradeModule& module)
{
    const QString name = GbkCodec::ToUnicode(module.name);
    const QByteArray signatureBase64 = QByteArray::fromStdString(module.signature).trimmed();
    if (signatureBase64.isEmpty())
        return QStringLiteral("%1 carries no release signature").arg(name);
    const QByteArray key = PublicKey();
    if (key.isEmpty())
        return QStringLiteral("the release key in use is no Ed25519 public key");
    const QByteArray digest = FileSha256(path);
    if (digest.isEmpty())
        return QStringLiteral("%1 cannot be read to check its signature").arg(path);
    QString problem;
    const QByteArray statement = ReleaseStatement::Of(module, digest, &problem);
    if (statement.isEmpty())
        return QStringLiteral("%1 cannot be checked against its signature: %2").arg(name, problem);
    // Malformed base64 decodes to bytes of some other length than 64, which Verify refuses before
    // any OpenSSL call.
    if (!Verify(statement, QByteArray::fromBase64(signatureBase64), key))
        return QStringLiteral("%1 is not signed with the release key as offered: module %1%2 "
                              "delivering %3")
            .arg(name, module.isPack ? QStringLiteral(" (an archive)") : QString(),
                 ReleaseStatement::FilesText(module));
    return QString();
}

bool ReleaseSignature::Verify(const QByteArray& message, const QByteArray& signature,
                              const QByteArray& publicKey)
{
    if (signature.size() != kSignatureBytes || publicKey.size() != kKeyBytes)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    size_t(publicKey.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    // No digest is named because Ed25519 hashes the message itself, so the whole statement goes to
    // a single EVP_DigestVerify call instead of update and final steps.
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(),
                            reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size())) == 1;
}
