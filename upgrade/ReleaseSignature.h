#pragma once

#include <QByteArray>
#include <QString>

// Proof that a downloaded upgrade is a release of ours: an Ed25519 signature
// over the file's bytes, made with the release key that never leaves its
// keeper (scripts/sign-release), checked against the public half built into
// the program. The fax server only passes the signature on: it cannot make
// one, so a server or network that swaps the file is caught.
class ReleaseSignature
{
public:
    // The environment variable that names another public key (32 bytes,
    // base64) in place of the built-in one: test builds and private builds
    // sign with keys of their own. Whoever can set the user's environment
    // can already change the user's programs, so it opens no door.
    static constexpr const char* kKeyVariable = "TESSARY_UPGRADE_PUBLIC_KEY";

    // The public key in use, 32 raw bytes; empty when the variable holds no
    // key of the right form (nothing is then accepted).
    static QByteArray PublicKey();

    // Why the file at path, shown as name, is not proven by signature
    // (base64): empty when it is.
    static QString Mismatch(const QString& path, const QString& name,
                            const QByteArray& signatureBase64);

    // Whether signature (64 raw bytes) over message verifies with publicKey.
    static bool Verify(const QByteArray& message, const QByteArray& signature,
                       const QByteArray& publicKey);
};
