#include "ReleaseSignature.h"

#include <QFile>

#include <memory>
#include <openssl/evp.h>

namespace
{
// The public half of the release key.
const char* const kBuiltInKey = "0NJJWyJKxMvTiyYJC6XJXz3yP58UTZNIqv1GOdSU1CM=";
constexpr int kKeyBytes = 32;
constexpr int kSignatureBytes = 64;

QByteArray KeyFromBase64(const QByteArray& text)
{
    const QByteArray key = QByteArray::fromBase64(text.trimmed());
    return key.size() == kKeyBytes ? key : QByteArray();
}
} // namespace

QByteArray ReleaseSignature::PublicKey()
{
    if (qEnvironmentVariableIsSet(kKeyVariable))
        return KeyFromBase64(qgetenv(kKeyVariable));
    return KeyFromBase64(kBuiltInKey);
}

QString ReleaseSignature::Mismatch(const QString& path, const QString& name,
                                   const QByteArray& signatureBase64)
{
    if (signatureBase64.trimmed().isEmpty())
        return QStringLiteral("%1 carries no release signature").arg(name);
    const QByteArray key = PublicKey();
    if (key.isEmpty())
        return QStringLiteral("%1 holds no Ed25519 public key").arg(QLatin1String(kKeyVariable));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 cannot be read to check its signature").arg(path);
    const QByteArray signature = QByteArray::fromBase64(signatureBase64.trimmed());
    if (!Verify(file.readAll(), signature, key))
        return QStringLiteral("%1 is not signed with the release key").arg(name);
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
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(),
                            reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size())) == 1;
}
