#include "CInterfaceObserver.h"
#include "CObjSubject.h"
#include "LogCapture.h"
#include "XEvents.h"
#include "XQTcpSocket.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// A frame of the given total length: the head, then a byte pattern that
// names the frame, so a test can tell frames apart.
QByteArray Frame(int length, char tag)
{
    QByteArray frame(length, tag);
    frame[0] = char(length & 0xFF);
    frame[1] = char(length >> 8);
    frame[2] = 3;
    frame[3] = 0;
    return frame;
}

class EventLog : public CInterfaceObserver
{
public:
    void UpdateObserver(CXEvent* event) override { types.push_back(event->GetType()); }
    int Count(int type) const { return int(std::count(types.begin(), types.end(), type)); }
    std::vector<int> types;
};

// A server end that accepts one client at a time and writes raw bytes.
class RawPeer
{
public:
    RawPeer() { server.listen(QHostAddress::LocalHost); }
    quint16 Port() const { return server.serverPort(); }
    bool Accept()
    {
        if (!server.hasPendingConnections() && !server.waitForNewConnection(5000))
            return false;
        client.reset(server.nextPendingConnection());
        return client != nullptr;
    }
    void Write(const QByteArray& bytes)
    {
        client->write(bytes);
        client->flush();
    }
    QByteArray ReadAll(int expected)
    {
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        while (got.size() < expected && timer.elapsed() < 5000)
        {
            QCoreApplication::processEvents();
            client->waitForReadyRead(20);
            got += client->readAll();
        }
        return got;
    }

    QTcpServer server;
    std::unique_ptr<QTcpSocket> client;
};

// A listening end that never accepts, its queue filled: the kernel drops
// further connection requests unanswered, as a server behind a filter that
// drops them does.
class SilentListener
{
public:
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_fd, 0) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        for (int i = 0; i < 4; ++i)
        {
            auto filler = std::make_unique<QTcpSocket>();
            filler->connectToHost(QHostAddress::LocalHost, m_port);
            filler->waitForConnected(200);
            m_fillers.push_back(std::move(filler));
        }
    }
    ~SilentListener()
    {
        m_fillers.clear();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    quint16 Port() const { return m_port; }
    // Whether a plain connection request now goes unanswered.
    bool Drops() const
    {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        return !probe.waitForConnected(500);
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    std::vector<std::unique_ptr<QTcpSocket>> m_fillers;
};

struct Delivered
{
    int length;
    char tag;
};

class SocketFixture
{
public:
    SocketFixture()
        : socket(&subject,
                 [this](const uint8_t* frame, int length)
                 {
                     frames.push_back({length, char(frame[length - 1])});
                     if (onFrame)
                         onFrame(frame, length);
                 })
    {
        subject.Attach(&events);
        // Connected after the socket's own reading slot: runs once it has read.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { ++reads; });
    }
    ~SocketFixture() { subject.Detach(&events); }

    bool Connect()
    {
        socket.ConnectServer("127.0.0.1", peer.Port());
        if (!peer.Accept())
            return false;
        return QTest::qWaitFor([this] { return socket.IsConnected(); }, 5000);
    }
    // Writes and waits until the client has read the bytes, so the next
    // write starts a new read.
    bool WriteAndWaitForRead(const QByteArray& bytes)
    {
        const int before = reads;
        peer.Write(bytes);
        return QTest::qWaitFor([&] { return reads > before; }, 5000);
    }
    bool WaitFrames(size_t count)
    {
        return QTest::qWaitFor([&] { return frames.size() >= count; }, 5000);
    }

    LogCapture log;
    CObjSubject subject;
    EventLog events;
    RawPeer peer;
    std::vector<Delivered> frames;
    std::function<void(const uint8_t*, int)> onFrame;
    int reads = 0;
    XQTcpSocket socket;
};
} // namespace

class TestXQTcpSocket : public QObject
{
    Q_OBJECT

private slots:
    void connectsAndAnnouncesIt()
    {
        SocketFixture f;
        QVERIFY(!f.socket.IsIdle());
        QVERIFY(f.Connect());
        QVERIFY(f.socket.IsIdle());
        QCOMPARE(f.events.Count(XEVENT_CONNECT_SOCKET), 1);
        f.socket.ConnectServer("127.0.0.1", f.peer.Port()); // already connected
        QVERIFY(f.log.HasReport("socket state :3"));
    }

    // A run of frames goes in one write when it fits the room and one more
    // frame, whole frames only; anything else is refused and nothing of it
    // is sent.
    void runOfFramesSentWholeOrNotAtAll_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("frameLength");
        QTest::addColumn<int>("cutShort"); // bytes left off the last frame
        QTest::addColumn<bool>("sent");
        const int fill = int(XQTcpSocket::kWriteAhead / 820);
        QTest::newRow("pieces filling the room") << fill << 820 << 0 << true;
        QTest::newRow("and one frame more") << fill + 1 << 820 << 0 << true;
        QTest::newRow("past the room and a frame more") << fill + 4 << 820 << 0 << false;
        QTest::newRow("last frame cut short") << 3 << 820 << 100 << false;
        QTest::newRow("frames too long") << 2 << 2049 << 0 << false;
    }
    void runOfFramesSentWholeOrNotAtAll()
    {
        QFETCH(int, frames);
        QFETCH(int, frameLength);
        QFETCH(int, cutShort);
        QFETCH(bool, sent);
        SocketFixture f;
        QVERIFY(f.Connect());
        QByteArray run;
        for (int i = 0; i < frames; ++i)
            run += Frame(frameLength, char('a' + i % 26));
        run.chop(cutShort);
        QCOMPARE(f.socket.SendData(reinterpret_cast<const uint8_t*>(run.constData()), run.size()),
                 sent);
        const QByteArray marker = Frame(20, 'z'); // what follows arrives next
        QVERIFY(QTest::qWaitFor([&] { return f.socket.IsIdle(); }, 5000));
        QVERIFY(f.socket.SendData(reinterpret_cast<const uint8_t*>(marker.constData()), 20));
        const QByteArray expected = (sent ? run : QByteArray()) + marker;
        QCOMPARE(f.peer.ReadAll(expected.size()), expected);
    }

    void twoFramesInOneReadArriveInOrder()
    {
        SocketFixture f;
        QVERIFY(f.Connect());
        f.peer.Write(Frame(20, 'a') + Frame(300, 'b'));
        QVERIFY(f.WaitFrames(2));
        QCOMPARE(f.frames.size(), size_t(2));
        QCOMPARE(f.frames[0].tag, 'a');
        QCOMPARE(f.frames[1].length, 300);
    }

    void splitFrameArrivesOnceWhole()
    {
        SocketFixture f;
        QVERIFY(f.Connect());
        const QByteArray frame = Frame(300, 'c');
        QVERIFY(f.WriteAndWaitForRead(frame.left(100)));
        QVERIFY(f.frames.empty());
        // A frame behind it: once that one is there, the split one came
        // before it or never.
        f.peer.Write(frame.mid(100) + Frame(10, 'd'));
        QVERIFY(f.WaitFrames(2));
        QCOMPARE(f.frames.size(), size_t(2));
        QCOMPARE(f.frames[0].length, 300);
        QCOMPARE(f.frames[0].tag, 'c');
        QCOMPARE(f.frames[1].tag, 'd');
    }

    void lengthOutOfRangeDropsAndReconnects_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("2001") << 2001;
        QTest::newRow("5") << 5;
    }
    // A length no frame can have: the stream cannot be cut reliably any
    // more, so the connection is dropped and announced; the socket does not
    // connect again by itself (the session does, after its pause), and the
    // next connection starts with a clean stream.
    void lengthOutOfRangeDropsAndReconnects()
    {
        QFETCH(int, length);
        SocketFixture f;
        QVERIFY(f.Connect());
        QByteArray bad = Frame(40, 'x');
        bad[0] = char(length & 0xFF);
        bad[1] = char(length >> 8);
        QVERIFY(f.WriteAndWaitForRead(bad));
        QCOMPARE(f.events.Count(XEVENT_CLOSE_SOCKET), 1);
        QCOMPARE(f.socket.state(), QAbstractSocket::UnconnectedState);
        QVERIFY(!QTest::qWaitFor([&] { return f.peer.server.hasPendingConnections(); }, 500));
        QVERIFY(f.Connect());
        QCOMPARE(f.events.Count(XEVENT_CONNECT_SOCKET), 2);
        f.peer.Write(Frame(30, 'g'));
        QVERIFY(f.WaitFrames(1));
        QCOMPARE(f.frames[0].tag, 'g');
    }

    // Frames of 6 to 9 bytes cannot hold a message header: each is dropped
    // on its own, and what follows in the same read still arrives.
    void tooShortFrameIsDroppedAlone_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("6") << 6;
        QTest::newRow("9") << 9;
    }
    void tooShortFrameIsDroppedAlone()
    {
        QFETCH(int, length);
        SocketFixture f;
        QVERIFY(f.Connect());
        f.peer.Write(Frame(12, 'a') + Frame(length, 's') + Frame(10, 'b'));
        // A later frame marks the end of what the first write delivers.
        f.peer.Write(Frame(10, 'e'));
        QVERIFY(f.WaitFrames(3));
        QCOMPARE(f.frames.size(), size_t(3));
        QCOMPARE(f.frames[0].tag, 'a');
        QCOMPARE(f.frames[1].tag, 'b');
        QCOMPARE(f.frames[2].tag, 'e');
    }

    void sendLimitsAndIdleState()
    {
        SocketFixture f;
        const QByteArray big = Frame(2048, 'z');
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(big.constData());
        QVERIFY(!f.socket.SendData(bytes, 2048)); // not connected
        QVERIFY(f.Connect());
        QByteArray tooBig = Frame(2049, 'z');
        QVERIFY(!f.socket.SendData(reinterpret_cast<const uint8_t*>(tooBig.constData()), 2049));
        QVERIFY(f.socket.SendData(bytes, 2048));
        QCOMPARE(f.peer.ReadAll(2048), big);
        QVERIFY(QTest::qWaitFor([&] { return f.events.Count(XEVENT_SEND_SOCKET) == 1; }, 5000));
        QVERIFY(f.socket.IsIdle());
    }

    // The handler of the first frame meets a connection error (the reset
    // an error causes, and the closed socket). The frame behind it belonged
    // to the lost connection and is not delivered; nothing of it reaches the
    // next one.
    void resetDuringDeliveryLeavesTheBufferSound()
    {
        SocketFixture f;
        QVERIFY(f.Connect());
        f.onFrame = [&](const uint8_t*, int)
        {
            f.socket.Reset();
            f.socket.abort();
        };
        const QByteArray tail = Frame(200, 't');
        f.peer.Write(Frame(20, 'a') + Frame(20, 'b') + tail.left(50));
        QVERIFY(f.WaitFrames(1));
        QTest::qWait(30);
        QCOMPARE(f.frames.size(), size_t(1));
        QVERIFY(!f.socket.IsIdle());

        f.onFrame = nullptr;
        QVERIFY(f.Connect());
        f.peer.Write(Frame(16, 'n'));
        QVERIFY(f.WaitFrames(2));
        QCOMPARE(f.frames[1].length, 16);
        QCOMPARE(f.frames[1].tag, 'n');
    }

    // A server address that swallows connection requests costs one connect
    // limit, not the system's minutes of retries: the try is given up and
    // announced as a lost connection, so the session's backoff goes on.
    void unansweredConnectIsGivenUpAtItsLimit()
    {
        SilentListener silent;
        if (silent.Port() == 0 || !silent.Drops())
            QSKIP("this system answers connection requests beyond a full queue");
        SocketFixture f;
        f.socket.SetConnectLimit(300);
        f.socket.ConnectServer("127.0.0.1", silent.Port());
        QVERIFY(QTest::qWaitFor([&] { return f.events.Count(XEVENT_CLOSE_SOCKET) == 1; }, 10000));
        QVERIFY(!f.socket.IsConnected());
        QCOMPARE(f.socket.state(), QAbstractSocket::UnconnectedState);
        QVERIFY(f.log.HasReport("connect limit"));
        // The next try starts afresh.
        QVERIFY(f.Connect());
        QCOMPARE(f.events.Count(XEVENT_CLOSE_SOCKET), 1);
    }

    void errorResetsAndPartialFrameIsNotJoined()
    {
        SocketFixture f;
        QVERIFY(f.Connect());
        f.peer.Write(Frame(100, 'p').left(40));
        QTest::qWait(30);
        f.peer.client->abort(); // the server drops the connection
        QVERIFY(QTest::qWaitFor([&] { return f.events.Count(XEVENT_CLOSE_SOCKET) == 1; }, 5000));
        QVERIFY(!f.socket.IsIdle());
        QVERIFY(!f.socket.IsConnected());
        QVERIFY(f.log.HasReport("socket连接错误:1"));

        f.socket.abort();
        QVERIFY(f.Connect());
        f.peer.Write(Frame(60, 'q'));
        QVERIFY(f.WaitFrames(1));
        QCOMPARE(f.frames[0].length, 60);
        QCOMPARE(f.frames[0].tag, 'q');
    }
};

QTEST_GUILESS_MAIN(TestXQTcpSocket)
#include "TestXQTcpSocket.moc"
