/*
 * Serves scripted HTTP answers on the loopback address, with or without TLS. Connections come from
 * m_server, which wraps each one in TLS once UseTls has loaded a certificate. OnNewConnection
 * wires every socket to OnReadyRead. That method gathers one request, records its path and writes
 * the header. SendPiece then sends the body in timed pieces.
 */
#include "LoopbackHttpServer.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

LoopbackHttpServer::LoopbackHttpServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::OnNewConnection);
}

void LoopbackHttpServer::Server::incomingConnection(qintptr descriptor)
{
    // Without a certificate, the base class makes a plain socket.
    if (certificate.isNull())
    {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor))
    {
        delete socket;
        return;
    }
    socket->setLocalCertificate(certificate);
    socket->setPrivateKey(key);
    // The socket is queued before the handshake starts, so nextPendingConnection sees it right
    // away.
    addPendingConnection(socket);
    socket->startServerEncryption();
}

bool LoopbackHttpServer::UseTls(const QByteArray& certificatePem, const QByteArray& keyPem)
{
    m_server.certificate = QSslCertificate(certificatePem, QSsl::Pem);
    m_server.key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
    return !m_server.certificate.isNull() && !m_server.key.isNull();
}

bool LoopbackHttpServer::Listen()
{
    // Port 0 lets the system pick a free port; Url reads it back afterwards.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString LoopbackHttpServer::Url(const QByteArray& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_server.certificate.isNull() ? QStringLiteral("http") : QStringLiteral("https"))
        .arg(m_server.serverPort())
        .arg(QString::fromLatin1(path));
}

void LoopbackHttpServer::OnNewConnection()
{
    // Drains every connection waiting at this point. A disconnect deletes the socket later, which
    // SendPiece's guard relies on.
    while (QTcpSocket* socket = m_server.nextPendingConnection())
    {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LoopbackHttpServer::OnReadyRead(QTcpSocket* socket)
{
    // Each connection gets one answer; bytes that arrive later are ignored.
    if (socket->property("answered").toBool())
        return;
    // The request builds up in a socket property across reads until the blank line that ends the
    // headers arrives.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n"))
        return;
    socket->setProperty("answered", true);
    // This is the second word of the request line: "GET /a.zip HTTP/1.1" gives "/a.zip".
    const QByteArray path = request.left(request.indexOf("\r\n")).split(' ').value(1);
    m_requested.append(path);

    Answer answer;
    if (m_answers.contains(path))
        answer = m_answers.value(path);
    else
        answer = Answer{404, "not found", QByteArray(), -1, 1, 0};
    // The reason phrase is always "Status"; only the number varies.
    QByteArray header = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n";
    header +=
        "Content-Length: " +
        QByteArray::number(answer.declaredLength < 0 ? answer.body.size() : answer.declaredLength) +
        "\r\n";
    if (!answer.location.isEmpty())
        header += "Location: " + answer.location + "\r\n";
    header += "Connection: close\r\n\r\n";
    socket->write(header);
    SendPiece(socket, answer, 0);
}

void LoopbackHttpServer::SendPiece(QTcpSocket* socket, const Answer& answer, int piece)
{
    // A pause between pieces lets the peer disconnect and the socket be deleted, so the guard
    // checks for this before each write.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(answer.pieceDelayMs, this,
                       [this, guard, answer, piece]
                       {
                           if (!guard)
                               return;
                           // Rounds up, so body.mid covers the whole body. For example, 10 bytes
                           // in 3 pieces gives a size of 4, sent as 4, 4 and 2. Expects pieces to
                           // be at least 1.
                           const int size =
                               (answer.body.size() + answer.pieces - 1) / answer.pieces;
                           // The delay also applies before the first piece, which is sent after
                           // the header.
                           guard->write(answer.body.mid(piece * size, size));
                           if (piece + 1 < answer.pieces)
                               SendPiece(guard, answer, piece + 1);
                           else if (!answer.hold)
                               guard->disconnectFromHost();
                       });
}
