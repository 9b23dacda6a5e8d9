#pragma once

#include <QByteArray>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

// An Ed25519 key pair made for a test run, standing in for the release key:
// Install makes this process and the programs it starts take its public
// half in place of the built-in one.
class TestReleaseKey
{
public:
    TestReleaseKey();
    ~TestReleaseKey();

    void Install() const;
    // The signature of body, base64, as a description carries it.
    QByteArray Sign(const QByteArray& body) const;

private:
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> m_key;
};
