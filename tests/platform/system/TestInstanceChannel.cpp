// The channel between copies of a program: requests and replies, the socket
// kept to its user (private folder, peer's uid), and a socket file left by
// a copy that is gone.

#include "ForeignOwner.h"
#include "InstanceChannel.h"
#include "LocalPeer.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

namespace
{
const QString kName = QStringLiteral("Test-channel");

enum Listener
{
    kNothing,
    kClosesAtOnce,
    kClosesOnRequest,
};

// Sends from another thread while this one runs the listener's events.
InstanceChannel::Delivery SendAndServe(const QString& verb, const QStringList& arguments,
                                       int timeoutMs = 5000)
{
    auto sent = std::async(std::launch::async, [=]
                           { return InstanceChannel::Send(kName, verb, arguments, timeoutMs); });
    while (sent.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return sent.get();
}

int Mode(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777)
                                                                    : -1;
}

// A socket file with nothing behind it, as a killed copy leaves one.
bool LeaveDeadSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

enum ForeignAsk
{
    kNoAnswer = 0, // connected, then dropped or refused
    kAnswered = 1, // the listener replied to another user
    kCouldNotTry = 2,
};

// Run in a forked child: as the other user, connects to the socket at path
// and writes frame. The listener may drop the connection before the frame
// is written or read; a closed or reset connection is no answer.
ForeignAsk AskAs(const ForeignOwner& other, const QByteArray& path, const QByteArray& frame)
{
    if (::setgid(other.gid) != 0 || ::setuid(other.uid) != 0)
        return kCouldNotTry;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return kCouldNotTry;
    if (::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL) < 0 && errno != EPIPE &&
        errno != ECONNRESET)
        return kCouldNotTry;
    char reply[64];
    return ::read(fd, reply, sizeof reply) > 0 ? kAnswered : kNoAnswer;
}
} // namespace

class TestInstanceChannel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void requests_data();
    void requests();
    void noAnswer_data();
    void noAnswer();
    void deadCopysSocketIsReplaced();
    void secondListenerIsRefused();
    void folderIsKeptPrivate();
    void linkedFolderIsRefused();
    void anotherUserGetsNoAnswer();
    void anotherUsersFolderOrSocketIsRefused_data();
    void anotherUsersFolderOrSocketIsRefused();
    void foldersAbovePrivateFolderAreChecked_data();
    void foldersAbovePrivateFolderAreChecked();
    void cleanupTestCase();

private:
    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<QTemporaryDir> m_cache;
    std::unique_ptr<QTemporaryDir> m_shared;
    const QByteArray m_tmpDir = qgetenv("TMPDIR");
    const QByteArray m_home = qgetenv("HOME");
};

void TestInstanceChannel::init()
{
    cleanupTestCase(); // the folders below go to the real temporary folder
    m_runtime = std::make_unique<QTemporaryDir>();
    m_cache = std::make_unique<QTemporaryDir>();
    m_shared = std::make_unique<QTemporaryDir>();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache->path()));
    // The shared temporary folder, where another user may make names first.
    QVERIFY(::chmod(QFile::encodeName(m_shared->path()).constData(), 01777) == 0);
    qputenv("TMPDIR", QFile::encodeName(m_shared->path()));
}

void TestInstanceChannel::cleanupTestCase()
{
    if (m_tmpDir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_tmpDir);
}

void TestInstanceChannel::requests_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("verb alone") << "activate" << QStringList() << 0 << "came forward";
    QTest::newRow("arguments, in order")
        << "echo" << QStringList{"--send", "传真 1.pdf", "", "a\tb\nc"} << 0
        << "--send|传真 1.pdf||a\tb\nc";
    QTest::newRow("handler's own code") << "fail" << QStringList{"x"} << 3 << "no x";
    QTest::newRow("unknown verb") << "print-inbox" << QStringList() << 2
                                  << "unknown request: print-inbox";
}

void TestInstanceChannel::requests()
{
    QFETCH(QString, verb);
    QFETCH(QStringList, arguments);
    InstanceChannel channel(kName);
    channel.SetHandler("activate",
                       [](const QStringList&) {
                           return ChannelReply{0, "came forward"};
                       });
    channel.SetHandler("echo",
                       [](const QStringList& args) {
                           return ChannelReply{0, args.join('|')};
                       });
    channel.SetHandler("fail",
                       [](const QStringList& args) {
                           return ChannelReply{3, "no " + args[0]};
                       });
    QString error;
    QVERIFY2(channel.Listen(&error), qPrintable(error));
    QCOMPARE(channel.SocketPath(), m_runtime->path() + "/tessary/" + kName);

    const InstanceChannel::Delivery delivery = SendAndServe(verb, arguments);
    QVERIFY2(delivery.delivered, qPrintable(delivery.error));
    QTEST(delivery.reply.code, "code");
    QTEST(delivery.reply.text, "text");
}

void TestInstanceChannel::noAnswer_data()
{
    // What listens on the socket; the time limit the sender is given.
    QTest::addColumn<int>("listener");
    QTest::addColumn<int>("timeoutMs");
    QTest::newRow("nothing: waits out its time limit") << int(kNothing) << 300;
    QTest::newRow("refuses at once") << int(kClosesAtOnce) << 60000;
    QTest::newRow("closes on the request") << int(kClosesOnRequest) << 60000;
}

// A refusal ends the wait at once; with nothing listening the sender waits
// for a copy that is still starting, but not beyond its limit.
void TestInstanceChannel::noAnswer()
{
    QFETCH(int, listener);
    QFETCH(int, timeoutMs);
    QLocalServer refusing;
    QObject::connect(&refusing, &QLocalServer::newConnection, &refusing,
                     [&refusing, listener]
                     {
                         while (QLocalSocket* peer = refusing.nextPendingConnection())
                         {
                             if (listener == kClosesAtOnce)
                                 peer->abort();
                             else
                                 QObject::connect(peer, &QLocalSocket::readyRead, peer,
                                                  &QLocalSocket::abort);
                         }
                     });
    if (listener != kNothing)
        QVERIFY(refusing.listen(InstanceChannel::SocketPathFor(kName)));
    QElapsedTimer took;
    took.start();
    const InstanceChannel::Delivery delivery = SendAndServe("activate", {}, timeoutMs);
    QVERIFY(!delivery.delivered);
    QVERIFY(!delivery.error.isEmpty());
    const QByteArray ms = QByteArray::number(took.elapsed());
    if (listener == kNothing) // the whole limit; the upper bound only catches a hang
        QVERIFY2(took.elapsed() >= timeoutMs && took.elapsed() < 20000, ms.constData());
    else // the refusal, not the limit, ended the wait
        QVERIFY2(took.elapsed() < timeoutMs, ms.constData());
}

void TestInstanceChannel::deadCopysSocketIsReplaced()
{
    const QString path = InstanceChannel::SocketPathFor(kName);
    QVERIFY(LeaveDeadSocket(path));
    InstanceChannel channel(kName);
    channel.SetHandler("activate", [](const QStringList&) { return ChannelReply{0, "here"}; });
    QString error;
    QVERIFY2(channel.Listen(&error), qPrintable(error));
    QCOMPARE(SendAndServe("activate", {}).reply.text, QStringLiteral("here"));
}

void TestInstanceChannel::secondListenerIsRefused()
{
    InstanceChannel first(kName);
    first.SetHandler("activate", [](const QStringList&) { return ChannelReply{0, "first"}; });
    QVERIFY(first.Listen());
    // The probe of the second listener is answered only while events run.
    auto second = std::async(std::launch::async,
                             []
                             {
                                 InstanceChannel channel(kName);
                                 QString error;
                                 return std::make_pair(channel.Listen(&error), error);
                             });
    while (second.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents();
    const auto [listening, error] = second.get();
    QVERIFY(!listening);
    QVERIFY(error.contains("in use"));
    QCOMPARE(SendAndServe("activate", {}).reply.text, QStringLiteral("first"));
}

void TestInstanceChannel::folderIsKeptPrivate()
{
    const QString folder = m_runtime->path() + "/tessary";
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    InstanceChannel channel(kName);
    QVERIFY(channel.Listen());
    QCOMPARE(Mode(folder), 0700);

    // Without a runtime folder the user's own cache folder holds it, made
    // when missing; nothing is made in the shared temporary folder.
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache->path() + "/cache"));
    const QString fallback = LocalPeer::PrivateFolder();
    QCOMPARE(fallback, m_cache->path() + QStringLiteral("/cache/tessary"));
    QCOMPARE(Mode(fallback), 0700);
    QVERIFY(QDir(m_shared->path()).isEmpty());
    InstanceChannel fallbackChannel(kName);
    QVERIFY(fallbackChannel.Listen());
    QCOMPARE(fallbackChannel.SocketPath(), fallback + "/" + kName);
    QCOMPARE(SendAndServe("activate", {}).reply.code, 2); // no handler: but answered
}

void TestInstanceChannel::linkedFolderIsRefused()
{
    QTemporaryDir elsewhere;
    QVERIFY(QFile::link(elsewhere.path(), m_runtime->path() + "/tessary"));
    InstanceChannel channel(kName);
    QString error;
    QVERIFY(!channel.Listen(&error));
    QVERIFY2(error.contains("not a folder"), qPrintable(error));
    QVERIFY(!InstanceChannel::Send(kName, "activate", {}, 200).delivered);
    QVERIFY(QDir(elsewhere.path()).isEmpty());
}

void TestInstanceChannel::anotherUserGetsNoAnswer()
{
    ForeignOwner other;
    if (!other.Find())
        QSKIP("needs root and the user nobody");
    bool asked = false;
    InstanceChannel channel(kName);
    channel.SetHandler("activate",
                       [&asked](const QStringList&)
                       {
                           asked = true;
                           return ChannelReply{0, "here"};
                       });
    QVERIFY(channel.Listen());
    // Open the way to the socket, so only the peer check stands in between.
    const QByteArray folder = QFile::encodeName(m_runtime->path());
    const QByteArray path = QFile::encodeName(channel.SocketPath());
    QVERIFY(::chmod(folder.constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(m_runtime->path() + "/tessary").constData(), 0755) == 0);
    QVERIFY(::chmod(path.constData(), 0777) == 0);

    // A request frame for "activate", as the channel writes it.
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_15);
        out << QStringList{"activate"};
    }
    QByteArray frame(4, 0);
    qToBigEndian(quint32(body.size()), frame.data());
    frame += body;

    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(AskAs(other, path, frame));
    int status = 0;
    QDeadlineTimer deadline(60000);
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (ended != child)
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        QFAIL("the listener neither answered nor dropped the connection");
    }
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), int(kNoAnswer));
    QVERIFY(!asked);
}

// What another user may have made first: the folder or socket of ours is
// refused (never removed, never connected to); a name in the shared
// temporary folder is no longer ours to need.
void TestInstanceChannel::anotherUsersFolderOrSocketIsRefused_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("runtimeFolder");
    QTest::addColumn<QString>("error");
    QTest::newRow("socket folder in the runtime folder")
        << "folder" << true << "belongs to another user";
    QTest::newRow("socket in the user's folder") << "socket" << true << "belongs to another user";
    QTest::newRow("socket folder in the cache folder")
        << "folder" << false << "belongs to another user";
    QTest::newRow("the old name in /tmp, no runtime folder") << "tmp" << false << "";
}

void TestInstanceChannel::anotherUsersFolderOrSocketIsRefused()
{
    QFETCH(QString, planted);
    QFETCH(bool, runtimeFolder);
    QFETCH(QString, error);
    ForeignOwner other;
    if (!other.Find())
        QSKIP("needs root and a second user (nobody) to own the planted files");
    if (!runtimeFolder)
        qunsetenv("XDG_RUNTIME_DIR");
    const QString parent = runtimeFolder ? m_runtime->path() : m_cache->path();
    const QString folder = parent + "/tessary";
    QString plantedPath;
    if (planted == "folder")
        plantedPath = folder;
    else if (planted == "socket")
    {
        QVERIFY(!LocalPeer::PrivateFolder().isEmpty());
        plantedPath = folder + "/" + kName;
        QVERIFY(LeaveDeadSocket(plantedPath));
    }
    else
        plantedPath = m_shared->path() + QStringLiteral("/tessary-%1").arg(::geteuid());
    if (planted != "socket")
        QVERIFY(QDir().mkdir(plantedPath));
    QVERIFY(::lchown(QFile::encodeName(plantedPath).constData(), other.uid, other.gid) == 0);

    InstanceChannel channel(kName);
    channel.SetHandler("activate", [](const QStringList&) { return ChannelReply{0, "here"}; });
    QString why;
    const bool listening = channel.Listen(&why);
    QCOMPARE(listening, error.isEmpty());
    const InstanceChannel::Delivery delivery = SendAndServe("activate", {}, 500);
    QCOMPARE(delivery.delivered, error.isEmpty());
    if (!error.isEmpty())
    {
        QVERIFY2(why.contains(error), qPrintable(why));
        QVERIFY2(delivery.error.contains(error), qPrintable(delivery.error));
        QVERIFY(QFileInfo::exists(plantedPath)); // left for its owner
        return;
    }
    QCOMPARE(delivery.reply.text, QStringLiteral("here"));
    QVERIFY(!channel.SocketPath().startsWith(m_shared->path()));
}

// What another user may do above the private folder: the folder is not
// made where they could put it elsewhere, and the user is told which
// folder stands in the way.
void TestInstanceChannel::foldersAbovePrivateFolderAreChecked_data()
{
    // place: where the private folder's parent is; error: what names the
    // folder in the way, empty when the folder is made.
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("error");
    QTest::newRow("~/.cache another user's link, in a home others may write")
        << "home-link"
        << "/home/.cache is a link of another user's";
    QTest::newRow("cache folder another user's") << "foreign-cache"
                                                 << "/theirs belongs to another user";
    QTest::newRow("runtime folder others may write") << "open-runtime"
                                                     << "/runtime is open to other users";
    QTest::newRow("cache folder the user's own link to a folder of theirs") << "own-link"
                                                                            << "";
    QTest::newRow("~/.cache not made yet") << "no-cache"
                                           << "";
    // The home is the user's own and closed, but the folder holding it lets
    // anyone move it away and put another in its place.
    QTest::newRow("home of the user's own in a folder others may write")
        << "home-in-open"
        << "/shared is open to other users";
    QTest::newRow("home of the user's own in a sticky folder others may write") << "home-in-sticky"
                                                                                << "";
}

void TestInstanceChannel::foldersAbovePrivateFolderAreChecked()
{
    QFETCH(QString, place);
    QFETCH(QString, error);
    ForeignOwner other;
    if (!other.Find())
        QSKIP("needs root and a second user (nobody) to own the planted folders");
    const QString base = m_shared->path();
    QVERIFY(::chmod(QFile::encodeName(base).constData(), 0700) == 0);
    const QString theirs = base + "/theirs";
    QVERIFY(QDir().mkpath(theirs));
    QVERIFY(other.TakeOver(theirs));
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_CACHE_HOME");
    const bool inShared = place == "home-in-open" || place == "home-in-sticky";
    const QString home = inShared ? base + "/shared/home" : base + "/home";
    QVERIFY(QDir().mkpath(home));
    if (inShared)
    {
        const mode_t shared = place == "home-in-sticky" ? 01777 : 0777;
        QVERIFY(::chmod(QFile::encodeName(base + "/shared").constData(), shared) == 0);
        QVERIFY(::chmod(QFile::encodeName(home).constData(), 0700) == 0);
    }
    qputenv("HOME", QFile::encodeName(home));
    if (place == "home-link")
    {
        QVERIFY(::chmod(QFile::encodeName(home).constData(), 0777) == 0);
        QVERIFY(QFile::link(theirs, home + "/.cache"));
        QVERIFY(::lchown(QFile::encodeName(home + "/.cache").constData(), other.uid, other.gid) ==
                0);
    }
    else if (place == "foreign-cache")
        qputenv("XDG_CACHE_HOME", QFile::encodeName(theirs));
    else if (place == "open-runtime")
    {
        QVERIFY(QDir().mkpath(base + "/runtime"));
        QVERIFY(::chmod(QFile::encodeName(base + "/runtime").constData(), 0777) == 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base + "/runtime"));
    }
    else if (place == "own-link")
    {
        QVERIFY(QDir().mkpath(base + "/mine"));
        QVERIFY(QFile::link(base + "/mine", home + "/.cache"));
    }

    QString why;
    const QString folder = LocalPeer::PrivateFolder(&why);
    QVERIFY2(QDir(theirs).isEmpty(), "made in another user's folder");
    if (!error.isEmpty())
    {
        QCOMPARE(folder, QString());
        QVERIFY2(why.contains(base + error), qPrintable(why));
        // And so is every socket and tool folder in it.
        InstanceChannel channel(kName);
        QVERIFY(!channel.Listen());
        return;
    }
    QCOMPARE(folder, home + "/.cache/tessary");
    QCOMPARE(Mode(folder), 0700);
}

QTEST_MAIN(TestInstanceChannel)
#include "TestInstanceChannel.moc"
