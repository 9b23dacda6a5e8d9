// The desktop's keyring for real: a private session bus with GNOME's keyring
// daemon on it, unlocked with a known password, and a home of its own, so
// nothing of the user's keyring is touched.

#include "AppDir.h"
#include "CredentialStore.h"
#include "SecretServiceStore.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// Waits (events turning) for the store's answer.
bool Written(CredentialStore& store, const std::string& account, const std::string& secret)
{
    // Runs the event loop for up to 30 seconds until the callback reports; true only if an answer
    // came and it said the secret was stored.
    bool done = false, stored = false;
    store.WriteSecret(account, secret,
                      [&](bool ok)
                      {
                          stored = ok;
                          done = true;
                      });
    // qWaitFor returns false on time-out, and the && then keeps an unfinished write from counting
    // as stored.
    return QTest::qWaitFor([&] { return done; }, 30000) && stored;
}

// Reads the secret through the callback, waiting up to 30 seconds; a time-out comes back as not
// found with the text "<no answer>", which no stored digest equals.
std::pair<bool, std::string> Read(CredentialStore& store, const std::string& account)
{
    bool done = false;
    std::pair<bool, std::string> answer;
    store.ReadSecret(account,
                     [&](bool found, const std::string& secret)
                     {
                         answer = {found, secret};
                         done = true;
                     });
    if (!QTest::qWaitFor([&] { return done; }, 30000))
        return {false, "<no answer>"};
    return answer;
}
} // namespace

class TestSecretServiceStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void keepsReadsAndForgets_data();
    void keepsReadsAndForgets();
    void demoFolderKeepsOffTheKeyring();

private:
    // Private HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR for both daemons; the directory and
    // everything written in it is removed with the test object.
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
};

void TestSecretServiceStore::initTestCase()
{
    const QString busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyringDaemon =
        QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    // Without either daemon the whole test case is skipped instead of failing.
    if (busDaemon.isEmpty() || keyringDaemon.isEmpty())
        QSKIP("needs dbus-daemon and gnome-keyring-daemon (Debian: dbus, gnome-keyring)");
    // The variables are set before either daemon starts, so both processes inherit the private
    // home instead of the user's.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + "/data"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home.path()));
    // "--print-address=1" makes the bus daemon write its address on standard output, read below as
    // the first line.
    m_bus.start(busDaemon, {"--session", "--nofork", "--print-address=1"});
    QVERIFY(m_bus.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return m_bus.canReadLine(); }, 10000));
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Set before the keyring daemon starts and before any store is made, so both find the private
    // bus and never the user's session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    // Unlocked with a known password given on its input; it makes the
    // login keyring in the private home.
    m_keyring.setProcessChannelMode(QProcess::MergedChannels);
    m_keyring.start(keyringDaemon, {"--foreground", "--unlock", "--components=secrets"});
    QVERIFY(m_keyring.waitForStarted());
    m_keyring.write("known-password");
    // Closing the input ends the password, so the daemon can unlock and go on.
    m_keyring.closeWriteChannel();
    // The login keyring file appears under XDG_DATA_HOME once the daemon has unlocked, which is
    // what the tests need before storing anything.
    QVERIFY2(
        QTest::qWaitFor(
            [&] { return QFile::exists(m_home.path() + "/data/keyrings/login.keyring"); }, 20000),
        m_keyring.readAll().constData());
    CredentialStore::UseDesktop();
    QVERIFY(CredentialStore::Current() != nullptr);
}

void TestSecretServiceStore::cleanupTestCase()
{
    // The keyring daemon stops first, while the bus it uses is still running; each gets 5 seconds
    // to end after terminate before it is killed.
    for (QProcess* daemon : {&m_keyring, &m_bus})
    {
        if (daemon->state() == QProcess::NotRunning)
            continue;
        daemon->terminate();
        if (!daemon->waitForFinished(5000))
            daemon->kill();
    }
}

void TestSecretServiceStore::keepsReadsAndForgets_data()
{
    QTest::addColumn<QByteArray>("account");
    QTest::addColumn<QByteArray>("digest");
    // The digests are 32 hexadecimal characters, the length of a password digest.
    QTest::newRow("an account") << QByteArray("demo")
                                << QByteArray("0123456789ABCDEF0123456789ABCDEF");
    QTest::newRow("a Chinese account (GBK)")
        << QByteArray("\xd5\xc5\xc8\xfd") << QByteArray("FEDCBA9876543210FEDCBA9876543210");
}

void TestSecretServiceStore::keepsReadsAndForgets()
{
    QFETCH(QByteArray, account);
    QFETCH(QByteArray, digest);
    SecretServiceStore store;
    QVERIFY(Written(store, account.toStdString(), digest.toStdString()));
    QCOMPARE(Read(store, account.toStdString()), std::make_pair(true, digest.toStdString()));
    // An account never written must read as not found, not as another account's secret.
    QCOMPARE(Read(store, "someone else").first, false);
    // RemoveSecret gives no answer of its own, so QTRY_COMPARE keeps reading until the secret is
    // gone or its time runs out.
    store.RemoveSecret(account.toStdString());
    QTRY_COMPARE(Read(store, account.toStdString()).first, false);
}

// The demo's account is not the user's: with a folder of its own the client
// keeps its saved digest there, never under that name in the user's keyring.
void TestSecretServiceStore::demoFolderKeepsOffTheKeyring()
{
    QTemporaryDir demo;
    SetUserFolderOverride(QFile::encodeName(demo.path()).toStdString());
    // Current() is taken while the folder override is set, and the override is cleared before the
    // comparison so a failure cannot leave it set for any later test.
    const CredentialStore* during = CredentialStore::Current();
    SetUserFolderOverride(std::string());
    QCOMPARE(during, nullptr);
    QVERIFY(CredentialStore::Current() != nullptr);
}

QTEST_GUILESS_MAIN(TestSecretServiceStore)
#include "TestSecretServiceStore.moc"
