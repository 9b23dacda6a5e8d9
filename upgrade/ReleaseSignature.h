#pragma once

#include <QByteArray>
#include <QString>

struct StuUpgradeModule;

// Proof that a downloaded upgrade is a release of ours, for what it installs:
// an Ed25519 signature, made with the release key that never leaves its
// keeper (scripts/sign-release), over the module's release statement (its
// name, its files with their versions and folders, and the download's
// SHA-256: ReleaseStatement), checked against the public half built into
// the program. The fax server only passes the signature on: it cannot make
// one, so a server or network that swaps the file, or offers signed bytes
// under another name, version or folder, is caught.
class ReleaseSignature
{
public:
    // The environment variable from which the test variant of Renovar
    // (Renovar-testing) takes a key of the tests' own, base64. The shipped
    // programs never read it: whoever could set it would choose what they
    // install.
    static constexpr const char* kTestKeyVariable = "TESSARY_UPGRADE_PUBLIC_KEY";

    // Trusts publicKey (32 raw bytes) in place of the built-in key, for the
    // rest of this process. Called by tests and the test variant alone; an
    // empty or malformed key trusts nothing.
    static void TrustInsteadForTests(const QByteArray& publicKey);

    // The public key in use, 32 raw bytes; empty when a test key of the
    // wrong form stands in for it (nothing is then accepted).
    static QByteArray PublicKey();

    // Why the download at path is not the module as the description offers
    // it, signed by the release key: empty when it is.
    static QString Mismatch(const QString& path, const StuUpgradeModule& module);

    // Whether signature (64 raw bytes) over message verifies with publicKey.
    static bool Verify(const QByteArray& message, const QByteArray& signature,
                       const QByteArray& publicKey);
};
