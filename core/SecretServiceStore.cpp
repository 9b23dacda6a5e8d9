/*
 * Runs each keyring request as a QtKeychain job under one fixed service name, keyed by the
 * account's text; each job deletes itself after finishing, and its finished signal carries the
 * answer back to the caller's callback.
 */
#include "SecretServiceStore.h"

#include "GbkCodec.h"

#include <qt5keychain/keychain.h>

namespace
{
const QString kService = QStringLiteral("Tessary");

template <typename JobType> JobType* MakeJob(const std::string& account)
{
    auto* job = new JobType(kService);
    job->setAutoDelete(true);
    // Never the plain-text file QtKeychain falls back to: without a
    // keyring the caller keeps the digest in its own 0600 settings.
    job->setInsecureFallback(false);
    job->setKey(GbkCodec::ToUnicode(account));
    return job;
}
} // namespace

void SecretServiceStore::WriteSecret(const std::string& account, const std::string& secret,
                                     Written done)
{
    auto* job = MakeJob<QKeychain::WritePasswordJob>(account);
    job->setTextData(QString::fromLatin1(secret.data(), int(secret.size())));
    QObject::connect(job, &QKeychain::Job::finished,
                     [done](QKeychain::Job* finished)
                     { done(finished->error() == QKeychain::NoError); });
    job->start();
}

void SecretServiceStore::ReadSecret(const std::string& account, Found done)
{
    auto* job = MakeJob<QKeychain::ReadPasswordJob>(account);
    QObject::connect(job, &QKeychain::Job::finished,
                     [done, job](QKeychain::Job*)
                     {
                         // A missing entry and an unreachable keyring both answer not found with
                         // an empty secret.
                         const bool found = job->error() == QKeychain::NoError;
                         done(found, found ? job->textData().toStdString() : std::string());
                     });
    job->start();
}

void SecretServiceStore::RemoveSecret(const std::string& account)
{
    MakeJob<QKeychain::DeletePasswordJob>(account)->start();
}
