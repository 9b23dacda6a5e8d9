#pragma once

// A fax server for tests: listens on 127.0.0.1, speaks the protocol through
// our codec and answers as each test scripts it. Frames it sends stay at or
// below 2000 bytes, as the client accepts no longer ones; the raw senders
// exist to break that rule on purpose.
//
//   FakeFaxServer server;
//   server.Listen();                                     // port 0: any free port
//   server.AnswerResult<LINE_MSG_Auth_Quit_Ack>(200);    // every Auth_Quit
//   server.OnRequest(LINE_PRO_FAX, 4, [&](const FakeFaxRequest& r) {
//       server.Answer(r, piece1);                        // several answers
//       server.Answer(r, piece2);
//   });
//   connection.ConnectServer("127.0.0.1", server.Port());
//
// A request nobody scripted gets no answer. A connection is served only
// once a login on it was accepted (the server answered its login with
// 200): before that, and after a refused login, every request but the
// login and the heartbeat is answered 401 and nothing else, whatever the
// script says. 127.0.0.1 is open to every user of the machine.

#include "CLineFrameCutter.h"
#include "LineCodec.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

// One request as the server received it.
struct FakeFaxRequest
{
    LINE_MSG_HEAD head;
    QByteArray message; // without the frame head
    QPointer<QTcpSocket> from;

    template <class Msg> bool Is() const
    {
        return head.pro_ind == Msg::kProInd && head.msg_type == Msg::kMsgType;
    }

    // Unpacks the message as the given form; false when it does not decode.
    template <class Msg> bool Unpack(Msg& msg) const
    {
        return Vexo_Line_Unpack_Msg(reinterpret_cast<const uint8_t*>(message.constData()),
                                    int32_t(message.size()), &msg) == 1;
    }
};

class FakeFaxServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const FakeFaxRequest&)>;

    // The result of every request a connection sends before its login was
    // accepted.
    static constexpr uint16_t kNotLoggedIn = 401;

    // The largest message the server sends inside a frame.
    static constexpr int kMaxMessage = LINE_FRAME_MAX_RECV - LINE_FRAME_HEAD_SIZE;

    explicit FakeFaxServer(QObject* parent = nullptr);
    ~FakeFaxServer() override;

    // Listens on 127.0.0.1 only; port 0 picks a free one.
    bool Listen(quint16 port = 0);
    quint16 Port() const;
    // Goes down as a server does: stops listening and drops every client at
    // once. The script and the requests received stay; Listen() on the same
    // port starts it again.
    void Close();

    // ---- Script.

    // What to do with each request of this group and number; replaces an
    // earlier script for them.
    void OnRequest(uint8_t proInd, uint8_t msgType, Handler handler);

    // The same, with the request unpacked as Req; a request that does not
    // decode as Req is recorded and left unanswered.
    template <class Req>
    void OnRequest(std::function<void(const Req&, const FakeFaxRequest&)> handler)
    {
        OnRequest(Req::kProInd, Req::kMsgType,
                  [handler](const FakeFaxRequest& request)
                  {
                      auto msg = std::make_shared<Req>();
                      if (request.Unpack(*msg))
                          handler(*msg, request);
                  });
    }

    // Every request of Ack's group and number is answered with this record.
    template <class Ack> void AnswerWith(const Ack& ack)
    {
        OnRequest(Ack::kProInd, Ack::kMsgType,
                  [this, ack](const FakeFaxRequest& request) { Answer(request, ack); });
    }

    // Every request of Ack's group and number is answered with a bare result.
    template <class Ack> void AnswerResult(uint16_t resultCode)
    {
        Ack ack;
        Vexo_Line_Set_Result(resultCode, 0, &ack.result);
        AnswerWith(ack);
    }

    // Stops answering requests of this group and number.
    void Forget(uint8_t proInd, uint8_t msgType);

    // A fault: the next count requests of this group and number are recorded
    // but left unanswered, as a link that lost them silently would; the
    // script answers the ones after.
    void IgnoreNext(uint8_t proInd, uint8_t msgType, int count = 1);

    // For tests that stand for a completed login on the client's side alone
    // (they log the user in without a login exchange): the latest client is
    // served as if its login had been accepted. Nothing a client sends can
    // do this.
    void TrustLatestClient();

    // A hostile server: the next count requests of this group and number
    // (every one for -1) that hostile takes (returns true for) get its
    // answer instead of the script's; the script answers the others.
    using Hostile = std::function<bool(const FakeFaxRequest&)>;
    void Intercept(uint8_t proInd, uint8_t msgType, int count, Hostile hostile);

    // ---- Answers and messages.

    // Packs an answer to the request: the request's group, number and call
    // reference with the answer flag set. Empty when it would not fit a frame.
    template <class Ack> static QByteArray PackAnswer(const FakeFaxRequest& request, Ack ack)
    {
        Vexo_Line_Set_Head(request.head.callref, request.head.pro_ind, 1, 1, 1, 1,
                           request.head.msg_type, &ack.head);
        return PackMessage(ack);
    }

    // Packs a record as it stands (its header included).
    template <class Msg> static QByteArray PackMessage(const Msg& msg)
    {
        QByteArray out(kMaxMessage, '\0');
        out.truncate(Vexo_Line_Pack_Msg(reinterpret_cast<uint8_t*>(out.data()), kMaxMessage, &msg));
        return out;
    }

    // Sends the answer to the client that asked; false when it was not sent.
    template <class Ack> bool Answer(const FakeFaxRequest& request, const Ack& ack)
    {
        return SendMessageTo(request.from, PackAnswer(request, ack));
    }

    // One framed message to the latest client; refused when empty or above
    // the frame limit.
    bool SendMessage(const QByteArray& message);
    bool SendMessageTo(QTcpSocket* client, const QByteArray& message);

    // Several framed messages in one write, so they arrive merged.
    bool SendMerged(const QList<QByteArray>& messages);

    // One framed message in two writes, the second after delayMs.
    bool SendSplit(const QByteArray& message, int splitAt, int delayMs = 30);

    // A message behind a frame head that claims frameLength bytes.
    void SendWithFrameLength(const QByteArray& message, quint16 frameLength);

    // Bytes as they are, frame head or not.
    void SendRaw(const QByteArray& bytes);

    static QByteArray Framed(const QByteArray& message);

    // count copies of the message to the client, framed and written in
    // large writes; false when the client is gone.
    bool Flood(QTcpSocket* client, const QByteArray& message, int count);

    // ---- Hostile messages.

    // A message of random bytes (a header and up to 200 more), framed
    // correctly: the stream stays cuttable, the content makes no sense.
    static QByteArray RandomMessage(quint32 seed);
    // The message with an element claiming 65535 bytes inside a frame that
    // is otherwise sound.
    static QByteArray WithOverlongElement(QByteArray message);

    // Closes the latest client's connection at once.
    void DropConnection();

    // ---- What happened.

    QList<FakeFaxRequest> Requests() const { return m_requests; }
    int RequestCount(uint8_t proInd, uint8_t msgType) const;
    bool HasClient() const { return !m_latest.isNull(); }
    void ClearRequests() { m_requests.clear(); }

signals:
    void clientConnected();
    void clientDisconnected();
    void requestReceived(int proInd, int msgType, int callref);

private:
    void AcceptClients();
    void ReadFrom(QTcpSocket* socket);
    void HandleFrame(QTcpSocket* socket, const uint8_t* frame, int length);
    // The login and the heartbeat are answered on any connection.
    static bool IsOpenWithoutLogin(const LINE_MSG_HEAD& head);
    void RefuseNotLoggedIn(const FakeFaxRequest& request);
    // An answer to a login on its way to the client: accepted (200) opens
    // the connection, any other result closes it.
    void NoteLoginAnswer(const QTcpSocket* client, const QByteArray& message);
    static int Key(uint8_t proInd, uint8_t msgType) { return proInd << 8 | msgType; }

    QTcpServer m_server;
    QHash<QTcpSocket*, std::shared_ptr<CLineFrameCutter>> m_cutters;
    QPointer<QTcpSocket> m_latest;
    QSet<const QTcpSocket*> m_loggedIn;
    QHash<int, Handler> m_handlers;
    QHash<int, int> m_ignore; // requests still to leave unanswered, by key
    struct Interception
    {
        int count;
        Hostile hostile;
    };
    QHash<int, Interception> m_intercepted; // by key
    QList<FakeFaxRequest> m_requests;
};
