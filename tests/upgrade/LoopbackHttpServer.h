#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for the downloader's tests: each path
// has a scripted answer, sent all at once or slowly in pieces, with a length
// header that may promise more than is sent, then closed or held open (a
// server that stalls).
class LoopbackHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray location;        // for redirections
        qint64 declaredLength = -1; // -1: the body's own length
        int pieces = 1;             // the body is sent in this many pieces...
        int pieceDelayMs = 0;       // ...with this pause before each
        bool hold = false;          // after the body the connection stays open, silent
    };

    LoopbackHttpServer();
    bool Listen();
    // Serves https with this certificate and key (PEM) from now on; false
    // when they do not load.
    bool UseTls(const QByteArray& certificatePem, const QByteArray& keyPem);
    QString Url(const QByteArray& path) const;
    void SetAnswer(const QByteArray& path, const Answer& answer) { m_answers[path] = answer; }
    QList<QByteArray> RequestedPaths() const { return m_requested; }

private:
    void OnNewConnection();
    void OnReadyRead(QTcpSocket* socket);
    void SendPiece(QTcpSocket* socket, const Answer& answer, int piece);

    // Wraps each connection in TLS once a certificate is set.
    class Server : public QTcpServer
    {
    public:
        QSslCertificate certificate;
        QSslKey key;

    protected:
        void incomingConnection(qintptr descriptor) override;
    };

    Server m_server;
    QHash<QByteArray, Answer> m_answers;
    QList<QByteArray> m_requested;
};
