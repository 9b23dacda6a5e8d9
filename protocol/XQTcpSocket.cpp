#include "XQTcpSocket.h"

#include "CInterfaceSubject.h"
#include "GbkCodec.h"
#include "LocalText.h"
#include "WriteLog.h"
#include "XEvents.h"

#include <QHostAddress>

#include <cstring>

XQTcpSocket::XQTcpSocket(CInterfaceSubject* subject, FrameHandler onFrame, QObject* parent)
    : QTcpSocket(parent), m_pSubject(subject), m_onFrame(std::move(onFrame))
{
    connect(this, &QTcpSocket::bytesWritten, this, &XQTcpSocket::MybytesWritten);
    connect(this, &QTcpSocket::connected, this, &XQTcpSocket::Myconnect);
    connect(this, &QTcpSocket::readyRead, this, &XQTcpSocket::MyreadyRead);
    connect(this, &QTcpSocket::disconnected, this, &XQTcpSocket::Mydisconnected);
    connect(this, &QAbstractSocket::errorOccurred, this, &XQTcpSocket::Myerror);
    m_connectLimit.setSingleShot(true);
    m_connectLimit.setInterval(kConnectLimitMs);
    connect(&m_connectLimit, &QTimer::timeout, this,
            [this]
            {
                if (state() != QAbstractSocket::ConnectedState)
                    DropConnection("the server took no connection within the connect limit");
            });
}

XQTcpSocket::~XQTcpSocket()
{
    // Closing must not announce anything to a hub that is shutting down.
    disconnect(this, nullptr, this, nullptr);
    abort();
}

void XQTcpSocket::ConnectServer(const std::string& host, int port)
{
    if (state() != QAbstractSocket::UnconnectedState)
    {
        WriteLog(2, "socket state :%d", int(state()));
        return;
    }
    m_strHost = host;
    m_nPort = port;
    m_connectLimit.start();
    connectToHost(QString::fromStdString(host), quint16(port), QIODevice::ReadWrite);
}

bool XQTcpSocket::SendData(const uint8_t* frames, int length)
{
    if (length > Room() + LINE_FRAME_MAX_SEND || !IsIdle() || !isWritable() ||
        WholeFrameLengths(frames, length).empty())
        return false;
    // The socket takes all the frames into its buffer, or nothing.
    if (write(reinterpret_cast<const char*>(frames), length) != length)
    {
        XShowTipEvent tip(2, GbkCodec::FromUnicode(errorString()));
        Post(tip);
        return false;
    }
    if (bytesToWrite() >= kWriteAhead)
        m_bFull = true;
    else
        OfferTurn();
    return true;
}

void XQTcpSocket::Reset()
{
    m_nConnected = 0;
    m_recv.Reset();
    ++m_nResets;
    m_bFull = false;
}

void XQTcpSocket::OfferTurn()
{
    if (m_bTurnOffered || m_bInTurn)
        return;
    m_bTurnOffered = true;
    QMetaObject::invokeMethod(
        this, [this] { GiveTurns(); }, Qt::QueuedConnection);
}

// Turns follow each other as long as the senders fill the send buffer and
// it has room: an upload's pieces are written ahead in one pass, not one
// per pass of the event loop.
void XQTcpSocket::GiveTurns()
{
    m_bTurnOffered = false;
    m_bInTurn = true;
    while (IsIdle())
    {
        const qint64 before = bytesToWrite();
        XSendSocketEvent sent;
        Post(sent);
        if (bytesToWrite() <= before)
            break; // nobody had anything to send
    }
    m_bInTurn = false;
}

void XQTcpSocket::DropConnection(const char* reason)
{
    m_faults.Note(std::string("Connection to the server dropped: ") + reason);
    Reset();
    abort();
    XCloseSocketEvent closed;
    Post(closed);
}

bool XQTcpSocket::DropIfUnheard(int heartbeats)
{
    if (!IsConnected() || m_nBeatsUnheard < heartbeats)
        return false;
    DropConnection("heartbeats unanswered, nothing heard from the server");
    return true;
}

void XQTcpSocket::MybytesWritten(qint64)
{
    if (m_bFull && IsIdle())
    {
        m_bFull = false;
        OfferTurn();
    }
}

void XQTcpSocket::Myconnect()
{
    m_connectLimit.stop();
    DebugTrace("%s%s:%d", LocalText("成功连接到"), peerAddress().toString().toLatin1().constData(),
               int(peerPort()));
    // A new connection never continues the byte stream of an earlier one.
    m_recv.Reset();
    // Frames leave as soon as they are written: the pieces written ahead go
    // out in large writes anyway, and a lone request must not wait for the
    // acknowledgement of the one before it.
    setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_nConnected = 1;
    m_nBeatsUnheard = 0;
    XConnectSocketEvent connected;
    Post(connected);
}

void XQTcpSocket::Myerror(QAbstractSocket::SocketError error)
{
    m_connectLimit.stop();
    Reset();
    m_faults.Note(LocalText("socket连接错误:") + std::to_string(int(error)));
    XCloseSocketEvent closed;
    Post(closed);
}

void XQTcpSocket::MyreadyRead()
{
    for (;;)
    {
        if (m_recv.FreeSpace() > 0)
        {
            uint8_t chunk[CLineFrameCutter::kBufferSize];
            const qint64 got = read(reinterpret_cast<char*>(chunk), m_recv.FreeSpace());
            if (got <= 0)
                return;
            m_nBeatsUnheard = 0;
            m_recv.Append(chunk, int(got));
        }
        ParseFrames();
        if (m_recv.TakeLostTrack())
        {
            // Whatever follows cannot be cut into frames reliably; a fresh
            // connection (and login) brings the waiting tasks their answers.
            DropConnection("unreadable frame");
            return;
        }
        if (!isReadable() || bytesAvailable() <= 0)
            return;
    }
}

void XQTcpSocket::ParseFrames()
{
    const uint32_t resets = m_nResets;
    int length = 0;
    while (const uint8_t* front = m_recv.FrontFrame(&length))
    {
        // The frame leaves the buffer before it is delivered: a send, a reset
        // or a read during the delivery then finds the buffer consistent.
        uint8_t frame[CLineFrameCutter::kBufferSize];
        std::memcpy(frame, front, size_t(length));
        m_recv.PopFrame();
        if (m_onFrame)
            m_onFrame(frame, length);
        if (m_nResets != resets)
            return; // the connection the frames came from is gone
    }
}

void XQTcpSocket::Mydisconnected()
{
    m_nConnected = 0;
}

void XQTcpSocket::Post(CXEvent& event)
{
    if (m_pSubject)
        m_pSubject->Notify(&event);
}
