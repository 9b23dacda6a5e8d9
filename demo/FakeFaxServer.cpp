/*
 * Runs a loopback test server that scripts its answers to the client's protocol. Each accepted
 * socket gets its own frame cutter. Bytes read from the socket go into that cutter, and each
 * complete frame is copied out and handed to HandleFrame. HandleFrame decodes the message head,
 * records the request and then applies, in order, the login gate, the ignore counts, the
 * interceptions and the scripted handler. Every answer passes through NoteLoginAnswer, so an
 * accepted or refused login answer opens or closes that connection. The send helpers without a
 * client argument all target m_latest, the most recently accepted socket.
 */
#include "FakeFaxServer.h"

#include <QRandomGenerator>
#include <algorithm>

#include <QHostAddress>
#include <QTimer>

FakeFaxServer::FakeFaxServer(QObject* parent) : QObject(parent)
{
    // One newConnection signal can stand for several waiting sockets, which is why AcceptClients
    // drains the whole queue.
    connect(&m_server, &QTcpServer::newConnection, this, &FakeFaxServer::AcceptClients);
}

FakeFaxServer::~FakeFaxServer()
{
    // Disconnecting from this first keeps each socket's disconnected() lambda from editing the
    // hashes while the server is being destroyed. keys() returns a separate list, so the loop is
    // not disturbed.
    for (QTcpSocket* socket : m_cutters.keys())
    {
        socket->disconnect(this);
        socket->abort();
    }
}

bool FakeFaxServer::Listen(quint16 port)
{
    // Bound to the loopback address only, so nothing off the machine can connect.
    return m_server.listen(QHostAddress::LocalHost, port);
}

quint16 FakeFaxServer::Port() const
{
    return m_server.serverPort();
}

void FakeFaxServer::Close()
{
    m_server.close();
    // Cleared so that any later connection must log in again.
    m_loggedIn.clear();
    // The loop walks a separate list of keys, because each abort can shrink m_cutters while the
    // loop runs.
    for (QTcpSocket* socket : m_cutters.keys())
        socket->abort(); // its disconnected() forgets it
}

void FakeFaxServer::OnRequest(uint8_t proInd, uint8_t msgType, Handler handler)
{
    // QHash::insert replaces an earlier handler for the same key.
    m_handlers.insert(Key(proInd, msgType), std::move(handler));
}

void FakeFaxServer::Forget(uint8_t proInd, uint8_t msgType)
{
    m_handlers.remove(Key(proInd, msgType));
}

void FakeFaxServer::IgnoreNext(uint8_t proInd, uint8_t msgType, int count)
{
    // Sets the count rather than adding to it, so a count of 0 cancels ignores still pending.
    m_ignore.insert(Key(proInd, msgType), count);
}

void FakeFaxServer::AcceptClients()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection())
    {
        // Parented to the server so that sockets still open are deleted with it.
        socket->setParent(this);
        // A cutter per socket keeps partial frames from different clients apart.
        m_cutters.insert(socket, std::make_shared<CLineFrameCutter>());
        // Earlier clients stay served, but only Answer and SendMessageTo can still reach them.
        m_latest = socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this, socket]
                {
                    m_cutters.remove(socket);
                    m_loggedIn.remove(socket);
                    socket->deleteLater();
                    emit clientDisconnected();
                });
        emit clientConnected();
    }
}

void FakeFaxServer::ReadFrom(QTcpSocket* socket)
{
    // A handler may abort or delete the socket mid-loop; the QPointer and the m_cutters check
    // together notice either case.
    const QPointer<QTcpSocket> guard(socket);
    while (guard && m_cutters.contains(socket) && socket->bytesAvailable() > 0)
    {
        // Keep the cutter alive even if a handler drops this connection.
        const std::shared_ptr<CLineFrameCutter> cutter = m_cutters.value(socket);
        uint8_t chunk[CLineFrameCutter::kBufferSize];
        // Reading at most FreeSpace bytes keeps the cutter's buffer from overflowing.
        const qint64 read = socket->read(reinterpret_cast<char*>(chunk), cutter->FreeSpace());
        if (read <= 0)
            return;
        cutter->Append(chunk, int(read));
        int length = 0;
        while (const uint8_t* frame = cutter->FrontFrame(&length))
        {
            // The frame points into the cutter, so its bytes are copied before PopFrame releases
            // them.
            const QByteArray copy(reinterpret_cast<const char*>(frame), length);
            cutter->PopFrame();
            HandleFrame(socket, reinterpret_cast<const uint8_t*>(copy.constData()), length);
            // The handler just called may have dropped this connection.
            if (!guard || !m_cutters.contains(socket))
                return;
        }
    }
}

void FakeFaxServer::HandleFrame(QTcpSocket* socket, const uint8_t* frame, int length)
{
    FakeFaxRequest request;
    // The message keeps only what follows the frame head, and the message head is parsed from its
    // first bytes.
    request.message = QByteArray(reinterpret_cast<const char*>(frame) + LINE_FRAME_HEAD_SIZE,
                                 length - LINE_FRAME_HEAD_SIZE);
    request.from = socket;
    const uint8_t* head = frame + LINE_FRAME_HEAD_SIZE;
    request.head.pro_ind = head[0];
    request.head.head_ver = head[1];
    // Byte 2 holds two nibbles, byte 5 holds the answer flag in its top bit, and the callref is
    // stored low byte first. For example, bytes 0x34 0x12 give 0x1234, and byte 0x85 gives
    // rsp_flag 1 and msg_type 5.
    request.head.head_opt_lo = head[2] & 0x0F;
    request.head.head_opt_hi = head[2] >> 4;
    request.head.callref = uint16_t(head[3] | (head[4] << 8));
    request.head.rsp_flag = head[5] >> 7;
    request.head.msg_type = head[5] & 0x7F;
    // Recorded before any gate, so refused, ignored and intercepted requests all count in
    // RequestCount.
    m_requests << request;
    emit requestReceived(request.head.pro_ind, request.head.msg_type, request.head.callref);
    if (!m_loggedIn.contains(socket) && !IsOpenWithoutLogin(request.head))
    {
        RefuseNotLoggedIn(request);
        return;
    }
    // operator[] inserts 0 for an unseen key, which reads as nothing to ignore.
    int& ignore = m_ignore[Key(request.head.pro_ind, request.head.msg_type)];
    if (ignore > 0)
    {
        --ignore;
        return;
    }
    const auto intercepted = m_intercepted.find(Key(request.head.pro_ind, request.head.msg_type));
    // A count of 0 means the interception is used up. A count of -1 never reaches 0, because it is
    // decremented only while above 0.
    if (intercepted != m_intercepted.end() && intercepted->count != 0)
    {
        // The hostile and the key are copied before the call, because the hostile may call
        // Intercept and replace this entry. The count is then looked up again by key.
        const Hostile hostile = intercepted->hostile;
        const int key = intercepted.key();
        // A hostile returning false lets the script answer, and uses up none of the count.
        if (hostile(request))
        {
            if (m_intercepted[key].count > 0)
                --m_intercepted[key].count;
            return;
        }
    }
    const auto handler = m_handlers.find(Key(request.head.pro_ind, request.head.msg_type));
    if (handler != m_handlers.end())
    {
        const Handler copy = handler.value(); // a handler may replace the script
        copy(request);
    }
}

bool FakeFaxServer::IsOpenWithoutLogin(const LINE_MSG_HEAD& head)
{
    // Only the auth group's login and heartbeat pass the gate.
    return head.pro_ind == LINE_PRO_AUTH && (head.msg_type == LINE_MSG_Auth_Login::kMsgType ||
                                             head.msg_type == LINE_MSG_Auth_Heartbeat::kMsgType);
}

// A bare result reads the same in every answer form: nothing of the
// account goes out.
void FakeFaxServer::RefuseNotLoggedIn(const FakeFaxRequest& request)
{
    // PackAnswer overwrites this record's head with the request's group, number and callref. The
    // client thus sees an answer to what it sent, holding 401 only.
    LINE_MSG_Auth_Quit_Ack refusal;
    Vexo_Line_Set_Result(kNotLoggedIn, 0, &refusal.result);
    Answer(request, refusal);
}

void FakeFaxServer::NoteLoginAnswer(const QTcpSocket* client, const QByteArray& message)
{
    LINE_MSG_HEAD head;
    // Any message that is not an auth login ack leaves the login state as it is.
    if (!Vexo_Line_Get_Head(reinterpret_cast<const uint8_t*>(message.constData()),
                            int32_t(message.size()), &head) ||
        head.pro_ind != LINE_PRO_AUTH || head.msg_type != LINE_MSG_Auth_Login_Ack::kMsgType)
        return;
    // A message without a result decides nothing.
    LINE_MSG_Auth_Login_Ack ack;
    if (Vexo_Line_Unpack_Msg(reinterpret_cast<const uint8_t*>(message.constData()),
                             int32_t(message.size()), &ack) != 1 ||
        !ack.result.present)
        return;
    // Any other result removes the client, so a refused second login on the same connection closes
    // it again.
    if (ack.result.result_code == LINE_RESULT_OK)
        m_loggedIn.insert(client);
    else
        m_loggedIn.remove(client);
}

void FakeFaxServer::TrustLatestClient()
{
    if (m_latest)
        m_loggedIn.insert(m_latest.data());
}

QByteArray FakeFaxServer::Framed(const QByteArray& message)
{
    // The codec writes the frame head for the message's length into the zeroed head bytes.
    QByteArray frame(LINE_FRAME_HEAD_SIZE, '\0');
    Vexo_Line_Put_Frame_Head(int32_t(message.size()), reinterpret_cast<uint8_t*>(frame.data()));
    return frame + message;
}

bool FakeFaxServer::SendMessage(const QByteArray& message)
{
    return SendMessageTo(m_latest, message);
}

bool FakeFaxServer::SendMessageTo(QTcpSocket* client, const QByteArray& message)
{
    if (client == nullptr || message.isEmpty() || message.size() > kMaxMessage)
        return false;
    // Noted before the write, and only for messages that pass the size checks.
    NoteLoginAnswer(client, message);
    return client->write(Framed(message)) > 0;
}

bool FakeFaxServer::SendMerged(const QList<QByteArray>& messages)
{
    QByteArray bytes;
    // Every message is checked before anything is written, so one bad message sends none of them.
    for (const QByteArray& message : messages)
    {
        if (message.isEmpty() || message.size() > kMaxMessage)
            return false;
        bytes += Framed(message);
    }
    SendRaw(bytes);
    // True only if a latest client existed to take the bytes.
    return !m_latest.isNull();
}

bool FakeFaxServer::SendSplit(const QByteArray& message, int splitAt, int delayMs)
{
    if (m_latest.isNull() || message.isEmpty() || message.size() > kMaxMessage)
        return false;
    const QByteArray frame = Framed(message);
    QPointer<QTcpSocket> client = m_latest;
    // For example, a 10-byte frame with splitAt 3 goes out as 3 bytes now and 7 bytes after the
    // delay.
    client->write(frame.left(splitAt));
    // Flushing pushes the first part to the socket before the timer starts.
    client->flush();
    // The QPointer makes the second write a no-op if the client has gone within the delay.
    QTimer::singleShot(delayMs, this,
                       [client, rest = frame.mid(splitAt)]
                       {
                           if (client)
                               client->write(rest);
                       });
    return true;
}

void FakeFaxServer::SendWithFrameLength(const QByteArray& message, quint16 frameLength)
{
    QByteArray frame = Framed(message);
    // Overwrites the first two head bytes, low byte first. For example, 0x0102 becomes the bytes
    // 0x02 and 0x01.
    frame[0] = char(frameLength & 0xFF);
    frame[1] = char(frameLength >> 8);
    SendRaw(frame);
}

void FakeFaxServer::SendRaw(const QByteArray& bytes)
{
    if (m_latest)
        m_latest->write(bytes);
}

void FakeFaxServer::Intercept(uint8_t proInd, uint8_t msgType, int count, Hostile hostile)
{
    // Replaces an earlier interception of this key, together with its remaining count.
    m_intercepted[Key(proInd, msgType)] = Interception{count, std::move(hostile)};
}

bool FakeFaxServer::Flood(QTcpSocket* client, const QByteArray& message, int count)
{
    const QByteArray frame = Framed(message);
    constexpr int kPerWrite = 256;
    // Writes in blocks of at most 256 frames. For example, a count of 600 gives writes of 256, 256
    // and 88 frames.
    for (int sent = 0; sent < count && client != nullptr; sent += kPerWrite)
        client->write(frame.repeated(std::min(kPerWrite, count - sent)));
    return client != nullptr;
}

QByteArray FakeFaxServer::RandomMessage(quint32 seed)
{
    // Seeded, so the same seed always gives the same message.
    QRandomGenerator random(seed);
    // The length is the head size plus 0 to 200 bytes.
    QByteArray message(int(LINE_MSG_HEAD_SIZE + random.bounded(201)), '\0');
    for (char& byte : message)
        byte = char(random.bounded(256));
    return message;
}

QByteArray FakeFaxServer::WithOverlongElement(QByteArray message)
{
    // Behind the header: a result element whose length says 65535.
    const char overlong[] = {LINE_TAG_RESULT, char(0xFF), char(0xFF), 1, 2, 3, 0};
    // The body after the head is replaced, and only four bytes follow the declared 65535.
    return message.left(LINE_MSG_HEAD_SIZE) + QByteArray(overlong, int(sizeof overlong));
}

void FakeFaxServer::DropConnection()
{
    // abort emits disconnected(), whose lambda removes the socket's cutter and login state.
    if (m_latest)
        m_latest->abort();
}

int FakeFaxServer::RequestCount(uint8_t proInd, uint8_t msgType) const
{
    int count = 0;
    // Counts from the recorded list, so ClearRequests resets these counts too.
    for (const FakeFaxRequest& request : m_requests)
        if (request.head.pro_ind == proInd && request.head.msg_type == msgType)
            ++count;
    return count;
}
