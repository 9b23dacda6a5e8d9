// Upload of a 1 MiB fax TIFF over loopback to the fake fax server in pieces
// of 800 bytes: the whole client path (hub, task pool, upload task, codec,
// connection) beside a plain QTcpSocket that writes the same framed pieces,
// each after the previous write completed, and beside the loopback's limit:
// one write of all the framed pieces at once. Each is timed until the fake
// server has read the last piece, on a connection made before (warm: the
// file is in the page cache, the server and the client running). Medians of
// 5 repetitions with the fastest and slowest; the last lines are "RATIO name
// value", "MS name value" and "FIGURE ..." rows for scripts.

#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CobjTaskPool.h"
#include "CobjtSendFax.h"
#include "FakeFaxServer.h"
#include "GbkCodec.h"
#include "RatioReporter.h"
#include "TaskRequest.h"
#include "TempProgramFolder.h"
#include "XEvents.h"
#include "XQTcpSocket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kImageSize = 1024 * 1024;
constexpr uint32_t kFaxId = 1;
constexpr int kPieces = (kImageSize + CobjtSendFax::kPieceSize - 1) / CobjtSendFax::kPieceSize;

void WaitUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QByteArray MakeImage()
{
    QByteArray image(kImageSize, '\0');
    QRandomGenerator generator(7);
    for (char& c : image)
        c = char(generator.bounded(256));
    image[0] = 'I';
    image[1] = 'I';
    return image;
}

// The fake server counting pieces; the last piece of an upload is
// confirmed as the real server does. It runs on a thread of its own, as a
// real server runs apart from the client: its reading of the pieces takes
// none of the sender's turns, for the upload and its anchors alike.
class PieceServer
{
public:
    PieceServer()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        OnServerThread([this] { Make(); });
    }
    ~PieceServer()
    {
        OnServerThread([this] { m_server.reset(); });
        m_thread.quit();
        m_thread.wait();
    }
    quint16 Port() const { return m_port; }
    // Before the clock starts: the connection is seen on the server's
    // thread, within a few seconds or never, and served as one whose login
    // was accepted (the uploads stand after a login).
    bool WaitForClient()
    {
        QDeadlineTimer deadline(5000);
        for (bool has = false; !deadline.hasExpired(); QThread::msleep(1))
        {
            QCoreApplication::processEvents();
            OnServerThread(
                [&]
                {
                    has = m_server->HasClient();
                    if (has)
                        m_server->TrustLatestClient();
                });
            if (has)
                return true;
        }
        return false;
    }
    void Reset()
    {
        OnServerThread([this] { m_server->ClearRequests(); });
        pieces = 0;
        confirmed = 0;
    }

    std::atomic<int> pieces{0};
    std::atomic<int> confirmed{0};

private:
    void OnServerThread(const std::function<void()>& work)
    {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }
    // The main thread waits for events: it is woken when the server has
    // what it waits for.
    static void WakeMainThread()
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    }
    void Make()
    {
        m_server = std::make_unique<FakeFaxServer>();
        m_server->Listen();
        m_port = m_server->Port();
        m_server->AnswerResult<LINE_MSG_Fax_Up_Info_Ack>(200);
        m_server->OnRequest<LINE_MSG_Fax_Up_Cont>(
            [this](const LINE_MSG_Fax_Up_Cont& piece, const FakeFaxRequest& request)
            {
                if (++pieces == kPieces)
                    WakeMainThread();
                if (!piece.fax_content.last_piece)
                    return;
                LINE_MSG_Fax_Up_Cont_Ack ack;
                Vexo_Line_Set_Result(200, 0, &ack.result);
                Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, POOL_COV, 0, &ack.fax_ind);
                Vexo_Line_Set_Fax_Seq_Id(900, &ack.fax_seq_id);
                m_server->Answer(request, ack);
                ++confirmed;
            });
    }

    QThread m_thread;
    QObject m_context;
    std::unique_ptr<FakeFaxServer> m_server;
    quint16 m_port = 0;
};

std::vector<std::vector<uint8_t>> PieceFrames(const QByteArray& image)
{
    std::vector<std::vector<uint8_t>> frames;
    for (int at = 0; at < image.size(); at += CobjtSendFax::kPieceSize)
    {
        const QByteArray piece = image.mid(at, CobjtSendFax::kPieceSize);
        const bool first = at == 0;
        const bool last = at + piece.size() >= image.size();
        LINE_MSG_Fax_Up_Cont msg;
        SetRequestHead(1, msg, last ? 21 : first ? 19 : 20);
        Vexo_Line_Set_Fax_Ind(1, 1, 0, 0, POOL_COV, 0, &msg.fax_ind);
        Vexo_Line_Set_Fax_Content(first, last, int32_t(piece.size()), piece.constData(),
                                  &msg.fax_content);
        frames.push_back(PackRequestFrame(msg));
    }
    return frames;
}

void UploadTask(benchmark::State& state)
{
    TempProgramFolder folder;
    CObjMain* hub = GetObjMain();
    CObjCurrentUser* user = hub->GetCurrentUser();
    user->SetAccount("bench");
    user->CreateUserDirs();
    user->OnLogin(true);
    XLoginEvent login(4);
    hub->Notify(&login);
    CObjFaxInfoDB* db = hub->GetFaxInfoDB();
    const QByteArray image = MakeImage();
    FAX_INFO_CREATE fax;
    fax.fax_seq_id = kFaxId;
    fax.fax_pages = 10;
    fax.fax_size = kImageSize;
    fax.called_nums = {"075526880000"};
    fax.AccessoryMd5 = hub->GetAttachmentsStamp(fax.attachments); // the image is current
    db->InsertCreatePool(fax);
    QFile out(GbkCodec::PathFromGbk(db->GetFaxFilePath(kFaxId, POOL_CREATE)));
    out.open(QIODevice::WriteOnly);
    out.write(image);
    out.close();
    PieceServer server;
    double confirmedMs = 0;
    hub->GetSocket()->ConnectServer("127.0.0.1", server.Port());
    if (!server.WaitForClient())
    {
        state.SkipWithError("the client did not connect");
        CObjMain::Release();
        return;
    }
    WaitUntil([&] { return hub->IsSocketIdle(); });
    for (auto _ : state)
    {
        server.Reset();
        QElapsedTimer timer;
        timer.start();
        auto* task = new CobjtSendFax;
        // The conversion pool keeps the fax where it is for the next round.
        task->SetFaxSource(kFaxId, POOL_CREATE, 0, false, true);
        hub->AddTask(task);
        // Timed like the plain socket: until the server holds the last
        // piece. The confirmation and the store update come after.
        WaitUntil([&] { return server.pieces == kPieces; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        WaitUntil([&] { return hub->GetTaskPool()->GetTaskCount() == 0; });
        confirmedMs += double(timer.nsecsElapsed()) / 1e6;
        if (server.pieces != kPieces || server.confirmed != 1)
        {
            state.SkipWithError("the upload did not send every piece");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kImageSize);
    // Until the server's confirmation is handled and the fax recorded.
    state.counters["confirmed_ms"] = confirmedMs / double(state.iterations());
    CObjMain::Release();
}

// The same frames through a bare QTcpSocket until the server has taken the
// last one: more are written whenever a write completes, as long as fewer
// than writeAhead bytes wait (0: one frame at a time); all at once, in one
// write, when oneWrite.
void BareSocket(benchmark::State& state, qint64 writeAhead, bool oneWrite = false)
{
    std::vector<std::vector<uint8_t>> frames = PieceFrames(MakeImage());
    if (oneWrite)
    {
        std::vector<uint8_t> all;
        for (const std::vector<uint8_t>& frame : frames)
            all.insert(all.end(), frame.begin(), frame.end());
        frames = {all};
    }
    PieceServer server;
    QTcpSocket socket;
    size_t next = 0;
    const auto fill = [&]
    {
        while (next < frames.size() && socket.bytesToWrite() <= writeAhead)
        {
            const auto& frame = frames[next++];
            socket.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
            if (writeAhead == 0)
                break;
        }
    };
    QObject::connect(&socket, &QTcpSocket::bytesWritten,
                     [&](qint64)
                     {
                         if (writeAhead > 0 || socket.bytesToWrite() == 0)
                             fill();
                     });
    socket.connectToHost("127.0.0.1", server.Port());
    socket.waitForConnected(5000);
    if (!server.WaitForClient())
    {
        state.SkipWithError("the socket did not connect");
        return;
    }
    for (auto _ : state)
    {
        server.Reset();
        QElapsedTimer timer;
        timer.start();
        next = 0;
        fill();
        WaitUntil([&] { return server.pieces == kPieces; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.SetBytesProcessed(state.iterations() * kImageSize);
}

// The floor: one frame per completed write.
void PlainSocket(benchmark::State& state)
{
    BareSocket(state, 0);
}

// The loopback's limit: every frame in one write.
void OneWrite(benchmark::State& state)
{
    BareSocket(state, 0, true);
}

#define UPLOAD_BENCHMARK(name)                                                                     \
    BENCHMARK(name)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0)->Apply(Repeated)

UPLOAD_BENCHMARK(UploadTask);
UPLOAD_BENCHMARK(PlainSocket);
UPLOAD_BENCHMARK(OneWrite);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.RunInRounds();
    reporter.Row("1 MiB upload in 800-byte pieces, warm: the connection open", "UploadTask",
                 "one write of all the pieces on loopback", "OneWrite", "upload_task_vs_one_write",
                 RatioReporter::Goal::AtMost(2.0));
    reporter.Row("the same", "UploadTask", "a plain QTcpSocket, one piece per write", "PlainSocket",
                 "upload_task_vs_plain_socket");
    if (reporter.SpreadOf("UploadTask").median > 0)
        reporter.AddFigure("MS", "upload_task", reporter.SpreadOf("UploadTask").median);
    reporter.PrintFigures();
    benchmark::Shutdown();
    return 0;
}
