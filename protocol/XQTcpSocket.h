#pragma once

#include "CLineFrameCutter.h"
#include "LineFrame.h"
#include "RepeatedFaultLog.h"

#include <QTcpSocket>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>

class CInterfaceSubject;

// The client's one TCP connection to the fax server. Cuts the incoming
// stream into frames and hands each complete one to the frame handler (the
// hub's router); sends one frame at a time for the tasks and the heartbeat;
// announces connect, error and the end of each send as events.
//
// Frames handed to the handler are copies: whatever the handler does (send,
// or reset the connection through an error) cannot change the frame it
// reads nor the frames still buffered behind it. GUI thread only.
class XQTcpSocket : public QTcpSocket
{
    Q_OBJECT

public:
    using FrameHandler = std::function<void(const uint8_t* frame, int length)>;

    XQTcpSocket(CInterfaceSubject* subject, FrameHandler onFrame, QObject* parent = nullptr);
    ~XQTcpSocket() override;

    // Starts connecting when unconnected; otherwise logs the state and
    // leaves it to the caller's next try. A try the server neither takes nor
    // refuses within the connect limit is given up as a lost connection is
    // (DropConnection), so the session's next try follows its pause instead
    // of the operating system's minutes of retries.
    void ConnectServer(const std::string& host, int port);
    static constexpr int kConnectLimitMs = 20000;
    void SetConnectLimit(int ms) { m_connectLimit.setInterval(ms); }
    // Bytes that may wait in the send buffer: enough to keep the connection
    // busy between two turns of the event loop (20 pieces of an upload), and
    // no more: the server answers an upload only at its end, and the time
    // limit of the task runs from the last piece it handed over.
    static constexpr qint64 kWriteAhead = 16 * 1024;

    // Queues whole frames for sending: one, or a run of them that together
    // fit the room (Room) plus one frame, all or nothing. False when longer
    // than that, not cut into whole frames (WholeFrameLengths), the send
    // buffer holds kWriteAhead bytes or more, or not connected.
    bool SendData(const uint8_t* frames, int length);
    // Bytes the send buffer takes before it counts as full; 0 when not idle.
    qint64 Room() const { return IsIdle() ? kWriteAhead - bytesToWrite() : 0; }
    bool IsConnected() const { return m_nConnected != 0; }
    // Connected and room in the send buffer.
    bool IsIdle() const { return IsConnected() && bytesToWrite() < kWriteAhead; }
    // Forgets the connection state and every buffered byte, both ways.
    void Reset();
    // Ends the connection from this side, as a lost one ends: the reason is
    // logged (a repeat of the last fault only counted) and the close
    // announced (XCloseSocketEvent), so the session's reconnect follows
    // after its pause.
    void DropConnection(const char* reason);
    // A heartbeat went out; the server answers each one.
    void NoteHeartbeatSent() { ++m_nBeatsUnheard; }
    // Drops the connection (DropConnection) when it is up and that many
    // heartbeats went out with nothing at all heard since: a dead link that
    // TCP itself would notice only after many minutes. (A long upload sends
    // no heartbeat and hears nothing until its end: it is not taken for
    // dead.) True when it dropped.
    bool DropIfUnheard(int heartbeats);

private slots:
    void MybytesWritten(qint64 bytes);
    void Myconnect();
    void Myerror(QAbstractSocket::SocketError error);
    void MyreadyRead();
    void Mydisconnected();

private:
    void ParseFrames();
    void Post(class CXEvent& event);
    void OfferTurn();
    void GiveTurns();

    CInterfaceSubject* m_pSubject;
    FrameHandler m_onFrame;
    std::string m_strHost;
    int m_nPort = 0;
    // Heartbeats sent since bytes last came (or the connection was made).
    int m_nBeatsUnheard = 0;
    int32_t m_nConnected = 0;
    CLineFrameCutter m_recv;
    RepeatedFaultLog m_faults;
    // Counts resets, so a delivery can tell that the connection it came
    // from is gone.
    uint32_t m_nResets = 0;
    // A turn to send is announced from the event loop, never from within
    // SendData: the sender's next frame must not nest in it.
    bool m_bTurnOffered = false;
    bool m_bInTurn = false;
    // The send buffer was full: its room is announced when it drains.
    bool m_bFull = false;
    QTimer m_connectLimit;
};
