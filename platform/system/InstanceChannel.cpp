/*
 * Frames requests and replies for the per-user instance channel and serves them. The listener
 * accepts same-user peers and keeps each peer's unfinished bytes in a socket property between
 * reads. It decodes every whole frame and answers them in order through the handler table. Send
 * connects with retries until a deadline, writes one request frame and blocks until one reply
 * frame arrives. Both sides use LocalPeer for the private folder and the peer's user check.
 */
#include "InstanceChannel.h"

#include "LocalPeer.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

namespace
{
// A larger length field is rejected as soon as its four bytes are read, before any of its body is
// waited for.
constexpr quint32 kMaxFrame = 1024 * 1024;
constexpr int kIdlePeerMs = 30000; // a peer that sends nothing is let go
constexpr int kUnknownVerb = 2;
// The dynamic property on each peer socket that holds the bytes of a frame not yet complete.
constexpr char kBufferProperty[] = "channelBuffer";

QByteArray Frame(const QByteArray& body)
{
    QByteArray frame(4, Qt::Uninitialized);
    // The four uninitialized bytes get the big-endian body length: a 5-byte body gives 00 00 00 05
    // followed by the body.
    qToBigEndian(quint32(body.size()), frame.data());
    return frame + body;
}

// Takes one whole frame's body off the front of buffer. Returns false when
// none is complete yet; sets tooLarge for a frame over the limit.
bool TakeFrame(QByteArray& buffer, QByteArray* body, bool* tooLarge)
{
    *tooLarge = false;
    if (buffer.size() < 4)
        return false;
    const quint32 size = qFromBigEndian<quint32>(buffer.constData());
    if (size > kMaxFrame)
    {
        *tooLarge = true;
        return false;
    }
    // 4 + size cannot overflow here, because size is at most 1 MiB.
    if (quint32(buffer.size()) < 4 + size)
        return false;
    *body = buffer.mid(4, int(size));
    buffer.remove(0, int(4 + size));
    return true;
}

template <class... Values> QByteArray Encode(const Values&... values)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    // The stream version is pinned so both ends encode and decode QString and QStringList the same
    // way.
    out.setVersion(QDataStream::Qt_5_15);
    (out << ... << values);
    return body;
}

int Remaining(const QDeadlineTimer& deadline)
{
    // Never below 1 ms: an expired deadline gives 0 and a deadline with no end gives -1, which
    // Qt's waits read as no limit.
    return int(qMax<qint64>(1, deadline.remainingTime()));
}

bool ConnectWithin(QLocalSocket& socket, const QString& path, const QDeadlineTimer& deadline)
{
    for (;;)
    {
        socket.connectToServer(path);
        if (socket.waitForConnected(Remaining(deadline)))
            return true;
        // The running copy may not listen yet: it takes its lock first.
        const bool notYet = socket.error() == QLocalSocket::ServerNotFoundError ||
                            socket.error() == QLocalSocket::ConnectionRefusedError;
        if (!notYet || deadline.hasExpired())
            return false;
        // Retries every 50 ms until the deadline while no server is there yet; any other error
        // ends the attempt at once.
        QThread::msleep(50);
    }
}
} // namespace

InstanceChannel::InstanceChannel(const QString& name, QObject* parent)
    : QObject(parent), m_name(name)
{
}

InstanceChannel::~InstanceChannel()
{
    if (m_server != nullptr)
        m_server->close(); // removes the socket file
}

QString InstanceChannel::SocketPathFor(const QString& name, QString* error)
{
    const QString folder = LocalPeer::PrivateFolder(error);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

bool InstanceChannel::Listen(QString* error)
{
    m_path = SocketPathFor(m_name, error);
    if (m_path.isEmpty() || !LocalPeer::IsOwnSocketOrFree(m_path, error))
        return false;
    if (QFileInfo::exists(m_path))
    {
        // A live listener answers within 200 ms; a file that nothing answers on is taken as stale
        // and removed.
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (probe.waitForConnected(200))
        {
            if (error != nullptr)
                *error = m_path + QStringLiteral(" is in use by a running copy");
            return false;
        }
        QLocalServer::removeServer(m_path); // left by a copy that is gone
    }
    // Listen may be called again, and the previous server is then replaced.
    delete m_server;
    m_server = new QLocalServer(this);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::Accept);
    if (m_server->listen(m_path))
        return true;
    if (error != nullptr)
        *error = m_server->errorString();
    return false;
}

void InstanceChannel::SetHandler(const QString& verb, Handler handler)
{
    if (handler)
        m_handlers.insert(verb, std::move(handler));
    else
        m_handlers.remove(verb);
}

void InstanceChannel::Accept()
{
    while (QLocalSocket* peer = m_server->nextPendingConnection())
    {
        // Each peer socket deletes itself once disconnected, so the channel never frees peers
        // itself.
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        if (!LocalPeer::IsSameUser(peer->socketDescriptor()))
        {
            peer->abort();
            continue;
        }
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { Read(peer); });
        // The 30 s run from acceptance and are never restarted, so even a busy peer is cut off
        // then.
        QTimer::singleShot(kIdlePeerMs, peer, &QLocalSocket::abort);
        Read(peer); // bytes may have come with the connection
    }
}

void InstanceChannel::Read(QLocalSocket* peer)
{
    // Joins the bytes kept from earlier reads with the new ones, so a frame split across reads is
    // decoded once it is whole.
    QByteArray buffer = peer->property(kBufferProperty).toByteArray() + peer->readAll();
    QByteArray body;
    bool tooLarge = false;
    while (TakeFrame(buffer, &body, &tooLarge))
    {
        QStringList request;
        QDataStream in(body);
        in.setVersion(QDataStream::Qt_5_15);
        in >> request;
        if (in.status() != QDataStream::Ok || request.isEmpty())
        {
            tooLarge = true; // not one of ours: drop it like an oversized one
            break;
        }
        const ChannelReply reply = Dispatch(request);
        // Each request gets its own reply frame, written in request order.
        peer->write(Frame(Encode(qint32(reply.code), reply.text)));
    }
    if (tooLarge)
    {
        // Abort drops the socket's pending writes, so replies queued for earlier frames in this
        // read may never be sent.
        peer->abort();
        return;
    }
    // Keeps the incomplete tail for the next readyRead.
    peer->setProperty(kBufferProperty, buffer);
    peer->flush();
}

ChannelReply InstanceChannel::Dispatch(const QStringList& request) const
{
    // Read passes only non-empty requests, so first() always exists.
    const QString verb = request.first();
    const auto handler = m_handlers.constFind(verb);
    if (handler == m_handlers.constEnd())
        return {kUnknownVerb, QStringLiteral("unknown request: ") + verb};
    // The handler gets the arguments without the verb: ["activate", "x"] calls it with ["x"].
    return (*handler)(request.mid(1));
}

InstanceChannel::Delivery InstanceChannel::Send(const QString& name, const QString& verb,
                                                const QStringList& arguments, int timeoutMs)
{
    Delivery delivery;
    const QString path = SocketPathFor(name, &delivery.error);
    if (path.isEmpty() || !LocalPeer::IsOwnSocketOrFree(path, &delivery.error))
        return delivery;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    if (!ConnectWithin(socket, path, deadline))
    {
        delivery.error = socket.errorString();
        return delivery;
    }
    // The user is checked again on the connected socket, so nothing is sent to another user's
    // process.
    if (!LocalPeer::IsSameUser(socket.socketDescriptor()))
    {
        delivery.error = path + QStringLiteral(" is held by another user");
        return delivery;
    }
    socket.write(Frame(Encode(QStringList(verb) + arguments)));
    // Blocks until every byte is written or the deadline passes; a failed write shows up later as
    // no reply.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(Remaining(deadline)))
    {
    }
    QByteArray buffer;
    QByteArray body;
    bool tooLarge = false;
    // Reads until one whole reply frame is in. Bytes after it are ignored, since one request gets
    // one reply.
    while (!TakeFrame(buffer, &body, &tooLarge))
    {
        if (tooLarge || deadline.hasExpired() || !socket.waitForReadyRead(Remaining(deadline)))
        {
            delivery.error = tooLarge ? QStringLiteral("reply too large") : socket.errorString();
            return delivery;
        }
        buffer += socket.readAll();
    }
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_5_15);
    qint32 code = 0;
    in >> code >> delivery.reply.text;
    delivery.reply.code = code;
    // A reply frame that arrived whole but does not decode counts as not delivered.
    delivery.delivered = in.status() == QDataStream::Ok;
    if (!delivery.delivered)
        delivery.error = QStringLiteral("reply not understood");
    return delivery;
}
