#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;

// The answer of the running copy to one message: an exit code for the
// sender (0 when done) and a text for it to show or print.
struct ChannelReply
{
    int code = 0;
    QString text;
};

// A small message channel between copies of one program of one user: the
// running copy listens, another process sends it a verb with arguments
// ("activate", ...) and waits for the reply. The socket lives in the user's
// private folder (LocalPeer::PrivateFolder()) and both ends check that the
// other runs as the same user; anything else is dropped unanswered.
//
// On the wire each message is a frame: a 32-bit big-endian length, then the
// body (QDataStream, Qt 5.15): a QStringList, verb first, for a request; a
// qint32 code and a QString text for a reply. A frame over 1 MiB ends the
// connection. One connection may carry several requests, answered in order.
class InstanceChannel : public QObject
{
    Q_OBJECT

public:
    // Runs on the GUI thread inside the socket's event delivery: it must
    // not open a modal window, box or event loop itself. Work of that kind
    // is posted (a queued call) and the reply says it was taken.
    using Handler = std::function<ChannelReply(const QStringList& arguments)>;

    // name: a plain file name, the same for the listener and its senders.
    explicit InstanceChannel(const QString& name, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Starts listening. A socket file left by a copy that is gone (nothing
    // answers on it) is removed first; false, with the reason, when the
    // private folder cannot be had or another listener answers.
    bool Listen(QString* error = nullptr);
    QString SocketPath() const { return m_path; }

    // What the running copy does with verb; a request with a verb that has
    // no handler gets code 2 and "unknown request: VERB". An empty handler
    // takes the verb away again.
    void SetHandler(const QString& verb, Handler handler);

    struct Delivery
    {
        bool delivered = false; // false: no running copy took it
        ChannelReply reply;
        QString error; // why it was not delivered
    };
    // Sends one request to the copy listening on name and waits (blocking,
    // no event loop) for its reply. A listener that is still starting is
    // waited for up to timeoutMs.
    static Delivery Send(const QString& name, const QString& verb, const QStringList& arguments,
                         int timeoutMs = 5000);

    // Where the socket of name lives; empty when the private folder cannot
    // be had (error says why).
    static QString SocketPathFor(const QString& name, QString* error = nullptr);

private:
    void Accept();
    void Read(QLocalSocket* peer);
    ChannelReply Dispatch(const QStringList& request) const;

    QString m_name;
    QString m_path;
    QLocalServer* m_server = nullptr;
    QHash<QString, Handler> m_handlers;
};
