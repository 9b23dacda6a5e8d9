#pragma once

// The client end of a test against the fake fax server, over a real socket:
// frames out, whole messages in (cut by the same cutter the client's
// connection uses).

#include "CLineFrameCutter.h"
#include "FakeFaxServer.h"
#include "LineRecordTools.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QtTest>

class LineTestClient : public QObject
{
public:
    explicit LineTestClient(quint16 port)
    {
        connect(&m_socket, &QTcpSocket::readyRead, this, &LineTestClient::Read);
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    }

    bool WaitConnected() { return m_socket.waitForConnected(5000); }
    QTcpSocket& Socket() { return m_socket; }

    template <class Msg> void Send(const Msg& msg) { SendMessage(LineRecordTools::Pack(msg)); }
    void SendMessage(const QByteArray& message) { m_socket.write(FakeFaxServer::Framed(message)); }

    // Waits until count messages have arrived in all; returns them all.
    QList<QByteArray> WaitMessages(int count, int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (m_messages.size() < count && !deadline.hasExpired())
            QTest::qWait(5);
        return m_messages;
    }

    // The first message, or nothing after the time-out.
    QByteArray WaitFirst() { return WaitMessages(1).value(0); }

    QList<QByteArray> Messages() const { return m_messages; }
    QList<int> ReadSizes() const { return m_readSizes; }
    void Clear() { m_messages.clear(); }

private:
    void Read()
    {
        while (m_socket.bytesAvailable() > 0)
        {
            uint8_t chunk[CLineFrameCutter::kBufferSize];
            const qint64 read = m_socket.read(reinterpret_cast<char*>(chunk), m_cutter.FreeSpace());
            if (read <= 0)
                return;
            m_readSizes << int(read);
            m_cutter.Append(chunk, int(read));
            int length = 0;
            while (const uint8_t* frame = m_cutter.FrontFrame(&length))
            {
                m_messages << QByteArray(reinterpret_cast<const char*>(frame) + 4, length - 4);
                m_cutter.PopFrame();
            }
        }
    }

    QTcpSocket m_socket;
    CLineFrameCutter m_cutter;
    QList<QByteArray> m_messages;
    QList<int> m_readSizes;
};
