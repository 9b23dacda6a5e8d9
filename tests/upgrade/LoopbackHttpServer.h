#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for the downloader's tests: each path
// has a scripted answer, sent all at once or slowly in pieces, with a length
// header that may promise more than is sent.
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
    };

    LoopbackHttpServer();
    bool Listen();
    QString Url(const QByteArray& path) const;
    void SetAnswer(const QByteArray& path, const Answer& answer) { m_answers[path] = answer; }
    QList<QByteArray> RequestedPaths() const { return m_requested; }

private:
    void OnNewConnection();
    void OnReadyRead(QTcpSocket* socket);
    void SendPiece(QTcpSocket* socket, const Answer& answer, int piece);

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QList<QByteArray> m_requested;
};
