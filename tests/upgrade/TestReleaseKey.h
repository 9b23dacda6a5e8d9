#pragma once

#include <QByteArray>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;
struct StuUpgradeModule;

// An Ed25519 key pair made for a test run, standing in for the release key.
class TestReleaseKey
{
public:
    TestReleaseKey();
    ~TestReleaseKey();

    // The public half, 32 raw bytes: what a test process trusts through
    // ReleaseSignature::TrustInsteadForTests.
    QByteArray PublicKey() const;
    // Makes the test variant of the downloader (Renovar-testing) that this
    // process starts trust this key.
    void Install() const;
    // The signature of body, base64, as a description carries it.
    QByteArray Sign(const QByteArray& body) const;
    // The signature of the module's release statement over a download of
    // these bytes, as scripts/sign-release makes it.
    QByteArray SignRelease(const StuUpgradeModule& module, const QByteArray& download) const;

private:
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> m_key;
};
