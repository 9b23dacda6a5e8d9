#include "CObjRecvSeq.h"
#include "CobjtGetFaxList.h"
#include "CobjtSendFax.h"
#include "DemoFaxDocuments.h"
#include "FakeDocConverter.h"
#include "FakeFaxDemo.h"
#include "FakeFaxImage.h"
#include "FaxImageFile.h"
#include "FaxTaskFixture.h"
#include "UploadServer.h"

#include <QRandomGenerator>

#include <functional>

namespace
{
constexpr uint32_t kLocalId = 7;
constexpr uint32_t kServerId = 5001;

QByteArray RandomBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// A created fax waiting in the outbox with its image made and current.
QByteArray StoreCreatedFax(FaxTaskFixture& f, int numbers, int imageSize, int pages = 2,
                           uint32_t localId = kLocalId)
{
    const std::string attachment = f.folder.AppDir() + "letter.pdf";
    FaxTaskFixture::WritePath(attachment, "%PDF-1.4 letter");
    FAX_INFO_CREATE fax;
    fax.fax_seq_id = localId;
    fax.fax_pages = uint16_t(pages);
    fax.fax_size = uint32_t(imageSize);
    fax.fax_subject = Gbk("报价单");
    fax.attachments = {attachment};
    fax.AccessoryMd5 = f.hub->GetAttachmentsStamp(fax.attachments);
    fax.Flags = LOCAL_BOX_WAIT_SEND;
    for (int i = 0; i < numbers; ++i)
        fax.called_nums.push_back("0755" + std::to_string(8000000 + i));
    if (!f.db->InsertCreatePool(fax))
        return QByteArray();
    const QByteArray image = RandomBytes(imageSize);
    FaxTaskFixture::WritePath(f.db->GetFaxFilePath(localId, POOL_CREATE), image);
    return image;
}

CobjtSendFax* MakeUpload(uint32_t localId = kLocalId)
{
    auto* task = new CobjtSendFax;
    task->SetFaxSource(localId, POOL_CREATE, 0, false, false);
    return task;
}

constexpr uint32_t kModemId = CObjRecvSeq::kFirst + 4;
const std::string kModemCaller = "075512345678";

// A fax the modem received ten minutes ago, stored and not uploaded yet: a
// real fax image, the demo's document "quote".
QByteArray StoreModemFax(FaxTaskFixture& f)
{
    const QByteArray image = DemoFaxDocuments::Load(QStringLiteral("quote"));
    FAX_INFO_RECV fax;
    fax.fax_seq_id = kModemId;
    fax.time_up = uint32_t(f.clock.NowMs() / 1000) - 600;
    fax.caller = kModemCaller;
    fax.fax_pages = uint16_t(FaxImageFile::CountPages(image));
    fax.fax_size = uint32_t(image.size());
    if (!f.db->InsertRecvPool(fax) ||
        !FaxTaskFixture::WritePath(f.db->GetFaxFilePath(kModemId, POOL_RECV), image))
        return QByteArray();
    return image;
}

CobjtSendFax* MakeModemUpload()
{
    auto* task = new CobjtSendFax;
    task->SetFaxSource(kModemId, POOL_RECV, 0, false, false);
    return task;
}

// Stands for the user who cancels: on the first progress event of an
// upload it clears the queue or ends every upload.
class CancelOnProgress : public CInterfaceObserver
{
public:
    CancelOnProgress(CobjTaskPool* pool, bool clearQueue) : m_pool(pool), m_clear(clearQueue) {}
    void UpdateObserver(CXEvent* event) override
    {
        if (cancelled || event->GetType() != XEVENT_PUT_FAX_CONTENT)
            return;
        cancelled = true;
        sentAtCancel = static_cast<XPutFaxContentEvent*>(event)->m_nSent;
        if (m_clear)
            m_pool->ClearTasks();
        else
            m_pool->EndTasksByType(TASK_SEND_FAX);
    }
    bool cancelled = false;
    int sentAtCancel = 0; // bytes the first progress event reported sent

private:
    CobjTaskPool* m_pool;
    bool m_clear;
};

int RowsIn(FaxTaskFixture& f, const char* table)
{
    return f.db->QueryInt(std::string("SELECT COUNT(*) FROM ") + table);
}

// A sent fax as a list sync stores it: the server's id, subject, numbers,
// pages and time.
FAX_INFO_LOCAL SentFax(uint32_t id, const std::string& subject,
                       const std::vector<std::string>& numbers, int pages, uint32_t timeUp)
{
    FAX_INFO_LOCAL fax;
    fax.pool_type = POOL_SEND;
    fax.fax_seq_id = id;
    fax.fax_subject = subject;
    fax.fax_pages = uint16_t(pages);
    fax.time_up = timeUp;
    for (const std::string& number : numbers)
        fax.numbers.push_back({FAX_NUMBER_SENT, 0, 0, number});
    return fax;
}

// Connects and runs the upload of a fax whose earlier upload was cut, with
// the server's box list refused or never answered as fault says ("refused",
// "silent"); a silent server is outwaited by the task's time-out. False when
// the upload never ended.
bool RunAfterCutUpload(FaxTaskFixture& f, CobjtSendFax* upload, const QString& fault)
{
    if (fault == "refused")
        f.server.AnswerResult<LINE_MSG_Fax_Pool_List_Ack>(500);
    if (fault == "silent")
        f.server.IgnoreNext(LINE_PRO_FAX, LINE_MSG_Fax_Pool_List::kMsgType);
    if (!f.Connect())
        return false;
    f.hub->AddTask(upload);
    if (fault == "silent")
    {
        if (!QTest::qWaitFor(
                [&]
                { return f.server.RequestCount(LINE_PRO_FAX, LINE_MSG_Fax_Pool_List::kMsgType); },
                5000))
            return false;
        f.Tick(36);
    }
    return f.WaitForIdlePool();
}

// What the upload events said of the fax's end.
int EventsInState(const FaxEventRecorder& events, char state)
{
    return int(std::count_if(events.uploads.begin(), events.uploads.end(),
                             [state](const XPutFaxContentEvent& e)
                             { return e.m_cState == state; }));
}
} // namespace

class TestCobjtSendFax : public QObject
{
    Q_OBJECT

private slots:
    // 70 recipients go out in announcements of 32, 32 and 6 flagged 19,
    // 20, 21; the pieces reassemble into the image; the fax moves from the
    // outbox into the sent box under the server's id with its image.
    void uploadReassemblesTheImageAndMovesTheFaxOnce()
    {
        FaxTaskFixture f;
        const QByteArray image = StoreCreatedFax(f, 70, 10 * 800 + 123);
        QVERIFY(!image.isEmpty());
        UploadServer server(f.server, kServerId);
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeUpload());
        QVERIFY(f.WaitForIdlePool());

        QCOMPARE(int(server.infos.size()), 3);
        const int expectedCounts[] = {32, 32, 6};
        const int expectedFlags[] = {19, 20, 21};
        for (int i = 0; i < 3; ++i)
        {
            QCOMPARE(int(server.infos[i].called.size()), expectedCounts[i]);
            QCOMPARE(int(server.infos[i].segment_ind.value), expectedFlags[i]);
            QCOMPARE(int(server.infos[i].fax_ind.pool_type), int(POOL_SEND));
            QCOMPARE(int(server.infos[i].fax_ind.rep), 1);
        }
        QCOMPARE(server.infos[2].called.back().data, std::string("07558000069"));
        QCOMPARE(server.content, image);
        QCOMPARE(int(server.pieces.size()), 11);
        QCOMPARE(int(server.pieces.front().segment_ind.value), 19);
        QCOMPARE(int(server.pieces[5].segment_ind.value), 20);
        QCOMPARE(int(server.pieces.back().segment_ind.value), 21);
        QVERIFY(server.pieces.front().fax_content.first_piece);
        QVERIFY(server.pieces.back().fax_content.last_piece);

        QCOMPARE(RowsIn(f, "tb_CreatePool"), 0);
        FAX_INFO_SEND sent;
        QVERIFY(f.db->SelectSendPool(kServerId, &sent));
        QCOMPARE(sent.fax_subject, Gbk("报价单"));
        QCOMPARE(FaxTaskFixture::ReadPath(f.db->GetFaxFilePath(kServerId, POOL_SEND)), image);
        QVERIFY(!QFile::exists(GbkCodec::PathFromGbk(f.db->GetFaxFilePath(kLocalId, POOL_CREATE))));
        QCOMPARE(f.events.FinishedUploads(), 1);
        QCOMPARE(f.events.uploads.back().m_nKind, int(POOL_SEND));
        QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), 32);
    }

    // Streaming that takes more than 35 one-second ticks: the reference
    // stays alive with every piece, the server's final answer still reaches
    // the task, and the fax leaves the outbox exactly once.
    void slowUploadStillCompletes()
    {
        FaxTaskFixture f;
        const QByteArray image = StoreCreatedFax(f, 1, 50 * 800);
        UploadServer server(f.server, kServerId);
        server.onPiece = [&f](int) { f.Tick(); }; // one second per piece
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeUpload());
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(int(server.pieces.size()), 50);
        QCOMPARE(server.content, image);
        QCOMPARE(f.events.FinishedUploads(), 1);
        QCOMPARE(RowsIn(f, "tb_CreatePool"), 0);
        QCOMPARE(RowsIn(f, "tb_SendPool"), 1);
        QCOMPARE(f.LogCount("超时"), 0);
        QCOMPARE(f.server.RequestCount(LINE_PRO_FAX, LINE_MSG_Fax_Up_Info::kMsgType), 1);
    }

    // The connection breaks halfway: the fax stays in the outbox with its
    // whole image, and nothing reports the upload as done.
    void droppedConnectionLeavesTheFaxInTheOutbox()
    {
        FaxTaskFixture f;
        const QByteArray image = StoreCreatedFax(f, 3, 20 * 800);
        UploadServer server(f.server, kServerId);
        server.onPiece = [&f](int count)
        {
            if (count == 8)
                f.server.DropConnection();
        };
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeUpload());
        QVERIFY(QTest::qWaitFor([&] { return f.events.Count(XEVENT_CLOSE_SOCKET) > 0; }, 5000));
        f.Tick(36);
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
        QCOMPARE(f.events.FinishedUploads(), 0);
        FAX_INFO_CREATE kept;
        QVERIFY(f.db->SelectCreatePool(kLocalId, &kept));
        QCOMPARE(kept.called_nums.size(), size_t(3));
        QCOMPARE(RowsIn(f, "tb_SendPool"), 0);
        QCOMPARE(FaxTaskFixture::ReadPath(f.db->GetFaxFilePath(kLocalId, POOL_CREATE)), image);
    }

    // The user cancels the upload on its first progress event (the queue is
    // cleared, or every upload ended): the task still goes on with its own
    // members right after posting (AddressSanitizer reports a deleted task),
    // sends nothing more than the pieces of the write that event reported
    // (the fax is longer than one write takes), and the fax stays in the
    // outbox.
    void uploadCancelledOnItsProgressEvent_data()
    {
        QTest::addColumn<bool>("clearQueue");
        QTest::newRow("queue cleared") << true;
        QTest::newRow("uploads ended") << false;
    }
    void uploadCancelledOnItsProgressEvent()
    {
        QFETCH(bool, clearQueue);
        FaxTaskFixture f;
        constexpr int kPieces = 60;
        StoreCreatedFax(f, 1, kPieces * 800);
        UploadServer server(f.server, kServerId);
        QVERIFY(f.Connect());
        CancelOnProgress cancel(f.hub->GetTaskPool(), clearQueue);
        f.hub->GetSubject()->Attach(&cancel);
        f.hub->AddTask(MakeUpload());
        QVERIFY(QTest::qWaitFor([&] { return cancel.cancelled; }, 5000));
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
        QTest::qWait(100);
        f.hub->GetSubject()->Detach(&cancel);
        QVERIFY(cancel.sentAtCancel > 0 && cancel.sentAtCancel < kPieces * 800);
        QCOMPARE(int(server.pieces.size()), cancel.sentAtCancel / 800);
        QCOMPARE(f.events.FinishedUploads(), 0);
        QCOMPARE(RowsIn(f, "tb_CreatePool"), 1);
    }

    // The connection drops while two uploads and a list fetch wait; after
    // the reconnect the queue is emptied keeping fresh copies of the uploads
    // and of the fetch, which run from their start once the new login is
    // done; each fax is sent once.
    void queuedUploadsSurviveAReconnect()
    {
        FaxTaskFixture f;
        const QByteArray first = StoreCreatedFax(f, 1, 3 * 800, 2, kLocalId);
        const QByteArray second = StoreCreatedFax(f, 2, 2 * 800 + 5, 2, kLocalId + 1);
        UploadServer server(f.server, kServerId);
        server.answerInfos = false;
        LINE_MSG_Fax_Server_Seq_Ack upToDate; // the fetch finds the box as it is
        Vexo_Line_Set_Result(200, 0, &upToDate.result);
        f.server.AnswerWith(upToDate);
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeUpload(kLocalId));
        f.hub->AddTask(MakeUpload(kLocalId + 1));
        f.hub->AddTask(new CobjtGetFaxList(POOL_RECV, 0));
        // Bounds for a slow machine (the sanitizer's build beside other
        // tests): waiting ends as soon as the answer is there.
        QVERIFY(QTest::qWaitFor([&] { return server.infos.size() == 1; }, 30000));
        f.server.DropConnection();
        QVERIFY(QTest::qWaitFor([&] { return f.events.Count(XEVENT_CLOSE_SOCKET) == 1; }, 30000));
        f.hub->GetSocket()->abort();
        QVERIFY(f.Connect());

        f.hub->ClearTasksKeepingSends();
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
        QCOMPARE(f.hub->GetKeptTaskCount(), 3);
        QVERIFY(f.events.endedTypes.empty());

        server.answerInfos = true;
        QCOMPARE(f.hub->RequeueKeptTasks(), 3);
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.events.FinishedUploads(), 2);
        QCOMPARE(server.content, first + second);
        QCOMPARE(RowsIn(f, "tb_CreatePool"), 0);
        QCOMPARE(RowsIn(f, "tb_SendPool"), 2);
        QCOMPARE(f.server.RequestCount(LINE_MSG_Fax_Server_Seq::kProInd,
                                       LINE_MSG_Fax_Server_Seq::kMsgType),
                 1);
        QCOMPARE(f.server.RequestCount(LINE_PRO_FAX, LINE_MSG_Fax_Up_Info::kMsgType), 3);
    }

    // Announced in two segments but streamed in one piece: the answer to
    // the second announcement comes after the last piece and starts
    // nothing again.
    void lateInfoAnswerAfterTheLastPieceIsIgnored()
    {
        FaxTaskFixture f;
        const QByteArray image = StoreCreatedFax(f, 33, 500);
        UploadServer server(f.server, kServerId);
        server.answerInfos = false;
        server.confirm = false;
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeUpload());
        QVERIFY(QTest::qWaitFor([&] { return server.infos.size() == 2; }, 5000));
        const FakeFaxRequest first = f.server.Requests().front();
        server.Answer<LINE_MSG_Fax_Up_Info_Ack>(first, 200, POOL_SEND);
        QVERIFY(QTest::qWaitFor([&] { return server.pieces.size() == 1; }, 5000));
        server.Answer<LINE_MSG_Fax_Up_Info_Ack>(first, 200, POOL_SEND);
        QTest::qWait(100);
        QCOMPARE(int(server.pieces.size()), 1);
        QCOMPARE(server.content, image);
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 1); // waits for the server's confirmation
        QCOMPARE(f.LogCount("读取0个字节"), 0);
    }

    // A created fax without recipients is a marketing upload with its
    // region; with the conversion-pool switch it goes to pool 3, which only
    // records the server's conversion number.
    void poolOfTheUpload_data()
    {
        QTest::addColumn<int>("numbers");
        QTest::addColumn<bool>("toConvertPool");
        QTest::addColumn<int>("pool");
        QTest::newRow("recipients") << 2 << false << int(POOL_SEND);
        QTest::newRow("no recipients") << 0 << false << int(POOL_MARKET);
        QTest::newRow("conversion pool") << 2 << true << int(POOL_COV);
    }
    void poolOfTheUpload()
    {
        QFETCH(int, numbers);
        QFETCH(bool, toConvertPool);
        QFETCH(int, pool);
        FaxTaskFixture f;
        StoreCreatedFax(f, numbers, 900);
        FAX_INFO_CREATE fax;
        QVERIFY(f.db->SelectCreatePool(kLocalId, &fax));
        fax.city_info = Gbk("深圳");
        fax.vocation_info = Gbk("所有行业");
        QVERIFY(f.db->UpdateCreatePool(kLocalId, fax));
        UploadServer server(f.server, kServerId);
        QVERIFY(f.Connect());
        auto* task = new CobjtSendFax;
        task->SetFaxSource(kLocalId, POOL_CREATE, 0, false, toConvertPool);
        f.hub->AddTask(task);
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(int(server.infos.front().fax_ind.pool_type), pool);
        QCOMPARE(bool(server.infos.front().city_info.present), pool == POOL_MARKET);
        QVERIFY(!server.infos.front().vocation_info.present); // "all trades" is no trade
        FAX_INFO_CREATE after;
        if (pool == POOL_COV)
        {
            QVERIFY(f.db->SelectCreatePool(kLocalId, &after));
            QCOMPARE(after.server_cov_seq, int32_t(kServerId));
            QCOMPARE(int(after.server_cov_state), 0);
        }
        else
        {
            QVERIFY(!f.db->SelectCreatePool(kLocalId, &after));
            QCOMPARE(RowsIn(f, pool == POOL_SEND ? "tb_SendPool" : "tb_MarketPool"), 1);
        }
    }

    // Pages decide before anything is sent: 0 pages and more than 15 end
    // the upload with the user's tip.
    void pageLimits_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("tip");
        QTest::newRow("none") << 0
                              << QString::fromUtf8(
                                     "此传真生成的图片页数为0,可能是虚拟打印机安装不正确");
        QTest::newRow("sixteen") << 16 << QString::fromUtf8("此传真超过了15页");
        QTest::newRow("fifteen") << 15 << QString();
    }
    void pageLimits()
    {
        QFETCH(int, pages);
        QFETCH(QString, tip);
        FaxTaskFixture f;
        StoreCreatedFax(f, 1, 900, pages);
        UploadServer server(f.server, kServerId);
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeUpload());
        QVERIFY(f.WaitForIdlePool());
        if (tip.isEmpty())
        {
            QCOMPARE(f.events.FinishedUploads(), 1);
            return;
        }
        QCOMPARE(f.events.tips.size(), size_t(1));
        QCOMPARE(GbkCodec::ToUnicode(f.events.tips.front()), tip);
        QCOMPARE(f.server.Requests().size(), 0);
        QCOMPARE(RowsIn(f, "tb_CreatePool"), 1);
    }

    // A refused announcement shows the server's reason and ends every
    // queued upload; the fax stays where it was.
    void refusedAnnouncementEndsEveryUpload()
    {
        FaxTaskFixture f;
        StoreCreatedFax(f, 2, 900);
        f.server.OnRequest<LINE_MSG_Fax_Up_Info>(
            [&f](const LINE_MSG_Fax_Up_Info&, const FakeFaxRequest& request)
            {
                LINE_MSG_Fax_Up_Info_Ack ack;
                Vexo_Line_Set_Result(481, 0, &ack.result);
                f.server.Answer(request, ack);
            });
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeUpload());
        f.hub->AddTask(MakeUpload());
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.server.RequestCount(LINE_PRO_FAX, LINE_MSG_Fax_Up_Info::kMsgType), 1);
        QCOMPARE(GbkCodec::ToUnicode(f.events.tips.front()),
                 QString::fromUtf8("当前余额过少，无法使用群发功能!"));
        QCOMPARE(RowsIn(f, "tb_CreatePool"), 1);
        QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), 32);
    }

    // A changed attachment makes the image again, on a worker, before the
    // upload and stores the new stamp; a failed conversion tells the user why and ends
    // every queued upload.
    void changedAttachmentsAreConvertedFirst_data()
    {
        QTest::addColumn<int>("result");
        QTest::newRow("converted") << 0;
        QTest::newRow("failed") << 9;
    }
    void changedAttachmentsAreConvertedFirst()
    {
        QFETCH(int, result);
        FaxTaskFixture f;
        FakeDocConverter converter;
        converter.result = result;
        converter.image = FakeFaxImage::Make(3, 1);
        converter.error = Gbk("转换失败[9]");
        converter.progressPages = 3;
        StoreCreatedFax(f, 1, 900);
        FAX_INFO_CREATE fax;
        QVERIFY(f.db->SelectCreatePool(kLocalId, &fax));
        fax.AccessoryMd5 = "stale";
        QVERIFY(f.db->UpdateCreatePool(kLocalId, fax));
        UploadServer server(f.server, kServerId);
        f.hub->AddTask(MakeUpload()); // both queued before the connection is there
        f.hub->AddTask(MakeUpload());
        QVERIFY(f.Connect());
        f.hub->RunNextTask();
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(converter.calls, 1);
        // The upload waited for it without holding the window's thread.
        QVERIFY(converter.thread != QThread::currentThreadId());
        // Each page converted is told on the window's thread, for the status bar.
        QCOMPARE(int(f.events.converts.size()), 3);
        for (int i = 0; i < 3; ++i)
        {
            const XConvertProgressEvent& at = f.events.converts[size_t(i)];
            QCOMPARE(at.m_nFaxId, int(kLocalId));
            QCOMPARE(at.m_nPage, i + 1);
            QCOMPARE(at.m_nPages, 3);
            QCOMPARE(at.m_strName,
                     converter.files.front().substr(converter.files.front().find_last_of('/') + 1));
            QCOMPARE(f.events.convertThreads[size_t(i)], QThread::currentThread());
        }
        if (result != 0)
        {
            QCOMPARE(GbkCodec::ToUnicode(f.events.tips.front()), QString::fromUtf8("转换失败[9]"));
            QCOMPARE(f.server.Requests().size(), 0);
            QCOMPARE(RowsIn(f, "tb_CreatePool"), 1);
            return;
        }
        QCOMPARE(server.content, converter.image);
        QCOMPARE(int(server.infos.front().fax_pages.value), 3);
        QCOMPARE(f.events.FinishedUploads(), 1);
        // The second upload finds the fax gone from the outbox.
        QCOMPARE(RowsIn(f, "tb_SendPool"), 1);
    }

    // A subject too long for the announcement is cut to the room the rest
    // leaves, at a whole GBK character, the same in every segment; the
    // upload goes through instead of waiting on a frame that never left.
    void longSubjectIsCutToFit_data()
    {
        QTest::addColumn<QByteArray>("subject");
        QTest::addColumn<bool>("cut");
        const QByteArray chinese = QByteArray::fromHex("b1a8"); // 报
        QTest::newRow("short") << chinese.repeated(20) << false;
        QTest::newRow("3000 bytes") << chinese.repeated(1500) << true;
        QTest::newRow("odd start") << "a" + chinese.repeated(1500) << true;
        QTest::newRow("one byte over") << QByteArray(2000, 'x') << true;
    }
    void longSubjectIsCutToFit()
    {
        QFETCH(QByteArray, subject);
        QFETCH(bool, cut);
        FaxTaskFixture f;
        StoreCreatedFax(f, 70, 900);
        FAX_INFO_CREATE fax;
        QVERIFY(f.db->SelectCreatePool(kLocalId, &fax));
        fax.fax_subject = subject.toStdString();
        QVERIFY(f.db->UpdateCreatePool(kLocalId, fax));
        UploadServer server(f.server, kServerId);
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeUpload());
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.events.FinishedUploads(), 1);
        QCOMPARE(int(server.infos.size()), 3);
        const std::string sent = server.infos.front().fax_subject.data;
        for (const LINE_MSG_Fax_Up_Info& info : server.infos)
            QCOMPARE(info.fax_subject.data, sent);
        QCOMPARE(sent.size() < size_t(subject.size()), cut);
        QVERIFY(subject.startsWith(QByteArray::fromStdString(sent)));
        QVERIFY(!sent.empty());
        // Whole characters only: the text reads back as it was written.
        QCOMPARE(GbkCodec::FromUnicode(GbkCodec::ToUnicode(sent)), sent);
    }

    // A modem fax goes to the received box and takes the server's id, its
    // image the matching name, and the on-server mark; it is never
    // uploaded again, and its remark (the call broke off) stays. A list
    // sync that stored the server's copy before the answer came leaves one
    // fax, with the image received here unless the copy's was fetched; one
    // after it keeps the remark the server's list lacks. When its row
    // cannot be renumbered, row and image both stay under the local id,
    // marked as on the server.
    void modemFaxTakesTheServerId_data()
    {
        QTest::addColumn<QString>("sync"); // when a list sync stores the server's copy
        QTest::addColumn<bool>("copyFetched");
        QTest::addColumn<bool>("renumberRefused");
        QTest::newRow("renumbered") << "none" << false << false;
        QTest::newRow("row update refused") << "none" << false << true;
        QTest::newRow("synced before the answer") << "before" << false << false;
        QTest::newRow("synced before the answer, its image fetched") << "before" << true << false;
        QTest::newRow("synced after the answer") << "after" << false << false;
    }
    void modemFaxTakesTheServerId()
    {
        QFETCH(QString, sync);
        QFETCH(bool, copyFetched);
        QFETCH(bool, renumberRefused);
        FaxTaskFixture f;
        FAX_INFO_RECV fax;
        fax.fax_seq_id = kLocalId;
        fax.fax_pages = 30; // no page limit for modem faxes
        fax.caller = "075512345678";
        fax.fax_remarks = Gbk("接收中断,传真不完整");
        QVERIFY(f.db->InsertRecvPool(fax));
        const QByteArray image = RandomBytes(2000);
        FaxTaskFixture::WritePath(f.db->GetFaxFilePath(kLocalId, POOL_RECV), image);
        if (renumberRefused)
            QVERIFY(f.db->ExecSql("CREATE TRIGGER refuse BEFORE UPDATE OF fax_seq_id ON "
                                  "tb_RecvPool WHEN NEW.fax_seq_id<>OLD.fax_seq_id "
                                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
        // The server's copy as a list sync stores it: no remark.
        FAX_INFO_RECV copy;
        copy.fax_seq_id = kServerId;
        copy.fax_pages = fax.fax_pages;
        copy.fax_size = 2000;
        copy.time_up = 1700000000;
        copy.caller = fax.caller;
        copy.Flags = FAX_FLAG_ON_SERVER;
        const QByteArray serverImage = RandomBytes(1500);
        UploadServer server(f.server, kServerId);
        server.onPiece = [&](int)
        {
            if (sync != "before" || !server.pieces.back().fax_content.last_piece)
                return;
            QVERIFY(f.db->SyncRecvRows({copy}));
            if (copyFetched)
                FaxTaskFixture::WritePath(f.db->GetFaxFilePath(kServerId, POOL_RECV), serverImage);
        };
        QVERIFY(f.Connect());
        auto* task = new CobjtSendFax;
        task->SetFaxSource(kLocalId, POOL_RECV, 0, false, false);
        f.hub->AddTask(task);
        QVERIFY(f.WaitForIdlePool());
        if (sync == "after")
            QVERIFY(f.db->SyncRecvRows({copy}));

        QCOMPARE(int(server.infos.size()), 1);
        QCOMPARE(int(server.infos.front().fax_ind.pool_type), int(POOL_RECV));
        QVERIFY(f.db->RecvIdsNotOnServer().empty()); // the receive pool's timer finds none
        QCOMPARE(f.db->QueryInt("SELECT COUNT(*) FROM tb_RecvPool;"), 1);
        const uint32_t storedId = renumberRefused ? kLocalId : kServerId;
        FAX_INFO_RECV stored;
        QVERIFY(f.db->SelectRecvPool(storedId, &stored));
        QVERIFY(stored.Flags & FAX_FLAG_ON_SERVER);
        QCOMPARE(stored.fax_remarks, fax.fax_remarks);
        QCOMPARE(FaxTaskFixture::ReadPath(f.db->GetFaxFilePath(storedId, POOL_RECV)),
                 copyFetched ? serverImage : image);
        const uint32_t otherId = renumberRefused ? kServerId : kLocalId;
        QVERIFY(!QFile::exists(GbkCodec::PathFromGbk(f.db->GetFaxFilePath(otherId, POOL_RECV))));
        QCOMPARE(f.LogCount("which a list sync had stored already: one fax now"),
                 sync == "before" ? 1 : 0);
    }

    // The server took the upload (200) and named its id: the fax is never
    // asked to be sent again, whatever happens to it here. An id stored for
    // another fax keeps that fax beside the new one; stored for this very
    // fax (a list sync was first), it is not stored twice.
    void acceptedUploadTakesItsIdOnce_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("inSentBox");
        QTest::addColumn<bool>("setAside");
        QTest::newRow("id free") << "none" << true << false;
        QTest::newRow("id stored for another fax") << "another" << true << true;
        QTest::newRow("id stored for this fax") << "this" << true << false;
        QTest::newRow("another fax, no id left to set it aside")
            << "another, full" << false << false;
        QTest::newRow("sent box refuses the row") << "refused" << false << false;
    }
    void acceptedUploadTakesItsIdOnce()
    {
        QFETCH(QString, stored);
        QFETCH(bool, inSentBox);
        QFETCH(bool, setAside);
        FaxTaskFixture f;
        const QByteArray image = StoreCreatedFax(f, 1, 3 * 800, 2);
        QVERIFY(f.db->SetSendAsked(kLocalId, true)); // as every queued upload is
        const std::string subject = Gbk("报价单");
        const uint32_t now = uint32_t(f.clock.NowMs() / 1000);
        if (stored.startsWith("another"))
        {
            QVERIFY(
                f.db->InsertByType(SentFax(kServerId, Gbk("旧传真"), {"02161230002"}, 1, 1000)));
            FaxTaskFixture::WritePath(f.db->GetFaxFilePath(kServerId, POOL_SEND), "old image");
        }
        if (stored == "another, full")
            QVERIFY(
                f.db->InsertByType(SentFax(CObjFaxInfoDB::kSetAsideLast, "full", {"1"}, 1, 1000)));
        if (stored == "this")
            QVERIFY(f.db->InsertByType(SentFax(kServerId, subject, {"07558000000"}, 2, now + 3)));
        if (stored == "refused")
            QVERIFY(f.db->ExecSql("CREATE TRIGGER refuse BEFORE INSERT ON tb_SendPool "
                                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
        UploadServer server(f.server, kServerId);
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeUpload());
        QVERIFY(f.WaitForIdlePool());

        QCOMPARE(int(server.infos.size()), 1);
        QVERIFY(f.db->OutboxIdsAskedToSend().empty());
        QCOMPARE(RowsIn(f, "tb_CreatePool"), inSentBox ? 0 : 1);
        FAX_INFO_SEND sent;
        QCOMPARE(f.db->SelectSendPool(kServerId, &sent) && sent.fax_subject == subject, inSentBox);
        if (inSentBox)
            QCOMPARE(FaxTaskFixture::ReadPath(f.db->GetFaxFilePath(kServerId, POOL_SEND)), image);
        else
            QVERIFY(f.db->UploadBeganOf(POOL_CREATE, kLocalId) !=
                    0); // a send from the outbox looks first
        const uint32_t aside = CObjFaxInfoDB::kSetAsideFirst;
        QCOMPARE(f.db->SelectSendPool(aside, &sent), setAside);
        if (setAside)
        {
            QCOMPARE(sent.fax_subject, Gbk("旧传真"));
            QCOMPARE(FaxTaskFixture::ReadPath(f.db->GetFaxFilePath(aside, POOL_SEND)),
                     QByteArray("old image"));
            QCOMPARE(f.LogCount("stored already for another fax"), 1);
            QCOMPARE(int(f.events.tips.size()), 1);
            QVERIFY(GbkCodec::ToUnicode(f.events.tips.front()).contains("199950000"));
        }
        QCOMPARE(RowsIn(f, "tb_SendPool"), int(inSentBox) + (stored.startsWith("another") ? 1 : 0) +
                                               int(stored == "another, full"));
    }

    // An upload whose last piece went but whose answer never came (the
    // client killed) is looked for on the server before it goes again:
    // kept there, it takes the server's id unsent; not there, it is sent;
    // when that cannot be told, it is not sent and waits in the outbox.
    void cutUploadIsLookedForFirst_data()
    {
        QTest::addColumn<int>("onServer");    // copies the server keeps
        QTest::addColumn<bool>("syncedHere"); // a list sync stored the copy
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("kept by the server") << 1 << false << ""
                                            << "found";
        QTest::newRow("kept, a list sync stored it") << 1 << true << ""
                                                     << "found";
        QTest::newRow("not kept") << 0 << false << ""
                                  << "sent";
        QTest::newRow("only sent before the upload began") << 1 << false << "older"
                                                           << "sent";
        QTest::newRow("kept twice") << 2 << false << ""
                                    << "undecided";
        QTest::newRow("list refused") << 1 << false << "refused"
                                      << "undecided";
        QTest::newRow("server silent") << 1 << false << "silent"
                                       << "undecided";
    }
    void cutUploadIsLookedForFirst()
    {
        QFETCH(int, onServer);
        QFETCH(bool, syncedHere);
        QFETCH(QString, fault);
        QFETCH(QString, outcome);
        FaxTaskFixture f;
        FakeFaxDemo demo(f.server);
        const QByteArray image = StoreCreatedFax(f, 1, 2 * 800, 1);
        QVERIFY(f.db->SetSendAsked(kLocalId, true));
        const uint32_t began = fault == "older"
                                   ? uint32_t(QDateTime::currentSecsSinceEpoch() + 3600)
                                   : uint32_t(f.clock.NowMs() / 1000);
        QVERIFY(f.db->SetUploadBegan(POOL_CREATE, kLocalId, began));
        quint32 kept = 0;
        for (int i = 0; i < onServer; ++i) // the demo's copies: one page, its time now
            kept = demo.AddSending(QStringLiteral("报价单"), {"07558000000"}, 0);
        if (syncedHere)
        {
            FAX_INFO_LOCAL copy = SentFax(kept, Gbk("报价单"), {"07558000000"}, 1,
                                          uint32_t(QDateTime::currentSecsSinceEpoch()));
            QVERIFY(f.db->InsertByType(copy));
            QVERIFY(f.db->SetSyncAnchor(POOL_SEND, 0xFFFFFFF0u)); // nothing new since
        }
        QVERIFY(RunAfterCutUpload(f, MakeUpload(), fault));

        const int uploads = f.server.RequestCount(LINE_PRO_FAX, LINE_MSG_Fax_Up_Info::kMsgType);
        QCOMPARE(uploads, outcome == "sent" ? 1 : 0);
        QCOMPARE(RowsIn(f, "tb_CreatePool"), outcome == "undecided" ? 1 : 0);
        if (outcome == "found")
        {
            FAX_INFO_SEND sent;
            QVERIFY(f.db->SelectSendPool(kept, &sent));
            QCOMPARE(RowsIn(f, "tb_SendPool"), 1);
            QCOMPARE(FaxTaskFixture::ReadPath(f.db->GetFaxFilePath(kept, POOL_SEND)), image);
            QCOMPARE(f.events.FinishedUploads(), 1);
            QVERIFY(f.events.uploads.back().m_bFoundOnServer);
            QCOMPARE(f.events.uploads.back().m_nServerId, uint32_t(kept));
        }
        if (outcome == "sent")
        {
            QCOMPARE(demo.UploadedIds().size(), 1);
            QCOMPARE(demo.ImageOf(demo.UploadedIds().front()), image);
        }
        if (outcome == "undecided")
        {
            QCOMPARE(f.db->OutboxIdsAskedToSend(), std::vector<uint32_t>{kLocalId});
            QCOMPARE(EventsInState(f.events, XPutFaxContentEvent::kUndecided), 1);
            QVERIFY(!f.events.uploads.back().m_strReason.empty());
            QCOMPARE(f.LogCount("whether the server kept its earlier upload is not known"), 1);
        }
    }

    // A modem fax whose whole upload went but whose answer never came is
    // looked for in the server's received box before it goes again: a fax
    // from its caller with its pages and size, taken after the upload
    // began, is it; the row becomes that fax (one with a copy a list sync
    // stored), unsent. Not there, it goes once. When that cannot be told it
    // waits, not on the server, to be looked for again by the next try.
    void cutModemUploadIsLookedForFirst_data()
    {
        QTest::addColumn<int>("onServer");    // copies the server keeps
        QTest::addColumn<bool>("syncedHere"); // a list sync stored the copy
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("kept by the server") << 1 << false << ""
                                            << "found";
        QTest::newRow("kept, a list sync stored it") << 1 << true << ""
                                                     << "found";
        QTest::newRow("not kept") << 0 << false << ""
                                  << "sent";
        QTest::newRow("only received before the upload began") << 1 << false << "older"
                                                               << "sent";
        QTest::newRow("another caller's fax") << 1 << false << "caller"
                                              << "sent";
        QTest::newRow("another fax of the caller") << 1 << false << "image"
                                                   << "sent";
        QTest::newRow("kept twice") << 2 << false << ""
                                    << "undecided";
        QTest::newRow("list refused") << 1 << false << "refused"
                                      << "undecided";
        QTest::newRow("server silent") << 1 << false << "silent"
                                       << "undecided";
    }
    void cutModemUploadIsLookedForFirst()
    {
        QFETCH(int, onServer);
        QFETCH(bool, syncedHere);
        QFETCH(QString, fault);
        QFETCH(QString, outcome);
        FaxTaskFixture f;
        FakeFaxDemo demo(f.server);
        const QByteArray image = StoreModemFax(f);
        QVERIFY(!image.isEmpty());
        const uint32_t began = fault == "older"
                                   ? uint32_t(QDateTime::currentSecsSinceEpoch() + 3600)
                                   : uint32_t(f.clock.NowMs() / 1000);
        QVERIFY(f.db->SetUploadBegan(POOL_RECV, kModemId, began));
        const QByteArray caller =
            fault == "caller" ? QByteArray("02161230002") : QByteArray::fromStdString(kModemCaller);
        const QString document =
            fault == "image" ? QStringLiteral("notice") : QStringLiteral("quote");
        quint32 kept = 0;
        for (int i = 0; i < onServer; ++i) // the demo's copies, their time now
            kept = demo.AddReceived(caller, document);
        if (syncedHere)
        {
            FAX_INFO_RECV copy;
            copy.fax_seq_id = kept;
            copy.time_up = uint32_t(QDateTime::currentSecsSinceEpoch());
            copy.caller = kModemCaller;
            copy.fax_pages = uint16_t(FaxImageFile::CountPages(image));
            copy.fax_size = uint32_t(image.size());
            copy.Flags = FAX_FLAG_ON_SERVER;
            QVERIFY(f.db->SyncRecvRows({copy}));
            QVERIFY(f.db->SetSyncAnchor(POOL_RECV, 0xFFFFFFF0u)); // nothing new since
        }
        QVERIFY(RunAfterCutUpload(f, MakeModemUpload(), fault));

        // Looked for first, in every case.
        QVERIFY(f.server.RequestCount(LINE_PRO_FAX, LINE_MSG_Fax_Pool_List::kMsgType) > 0);
        const int uploads = f.server.RequestCount(LINE_PRO_FAX, LINE_MSG_Fax_Up_Info::kMsgType);
        QCOMPARE(uploads, outcome == "sent" ? 1 : 0);
        QCOMPARE(demo.UploadedIds().size(), outcome == "sent" ? 1 : 0);
        QCOMPARE(RowsIn(f, "tb_RecvPool"), 1);
        if (outcome == "undecided")
        {
            QCOMPARE(f.db->RecvIdsNotOnServer(), std::vector<uint32_t>{kModemId});
            QCOMPARE(f.db->UploadBeganOf(POOL_RECV, kModemId), began);
            QCOMPARE(EventsInState(f.events, XPutFaxContentEvent::kUndecided), 1);
            QCOMPARE(f.events.uploads.back().m_nKind, int(POOL_RECV));
            QVERIFY(GbkCodec::ToUnicode(f.events.uploads.back().m_strReason).contains("收件箱") ||
                    fault == "silent");
            QCOMPARE(f.LogCount("whether the server kept its earlier upload is not known"), 1);
            return;
        }
        const uint32_t serverId = outcome == "found" ? kept : demo.UploadedIds().front();
        FAX_INFO_RECV stored;
        QVERIFY(f.db->SelectRecvPool(serverId, &stored));
        QVERIFY(stored.Flags & FAX_FLAG_ON_SERVER);
        QCOMPARE(stored.caller, kModemCaller);
        QVERIFY(f.db->RecvIdsNotOnServer().empty());
        QCOMPARE(f.db->UploadBeganOf(POOL_RECV, serverId), 0u);
        QCOMPARE(FaxTaskFixture::ReadPath(f.db->GetFaxFilePath(serverId, POOL_RECV)), image);
        QVERIFY(!QFile::exists(GbkCodec::PathFromGbk(f.db->GetFaxFilePath(kModemId, POOL_RECV))));
        QCOMPARE(f.events.FinishedUploads(), 1);
        QCOMPARE(f.events.uploads.back().m_bFoundOnServer, outcome == "found");
        QCOMPARE(f.events.uploads.back().m_nServerId, serverId);
        if (outcome == "sent")
            QCOMPARE(demo.ImageOf(serverId), image);
    }

    // The line breaks after the last piece, before the server's answer: the
    // upload redone after the reconnect finds the fax the server kept and
    // sends nothing. A created fax moves to the sent box; a modem fax
    // becomes the server's received fax, one row, its image kept.
    void answerLostWithTheLineIsNotSentAgain_data()
    {
        QTest::addColumn<bool>("modem");
        QTest::newRow("created fax") << false;
        QTest::newRow("modem fax") << true;
    }
    void answerLostWithTheLineIsNotSentAgain()
    {
        QFETCH(bool, modem);
        FaxTaskFixture f;
        FakeFaxDemo demo(f.server);
        const QByteArray image = modem ? StoreModemFax(f) : StoreCreatedFax(f, 1, 5 * 800, 1);
        QVERIFY(!image.isEmpty());
        demo.HoldUploadAnswers(true);
        QVERIFY(f.Connect());
        f.hub->AddTask(modem ? MakeModemUpload() : MakeUpload());
        QVERIFY(QTest::qWaitFor([&] { return demo.UploadedIds().size() == 1; }, 5000));
        f.server.DropConnection();
        QVERIFY(QTest::qWaitFor([&] { return f.events.Count(XEVENT_CLOSE_SOCKET) == 1; }, 5000));
        f.hub->GetSocket()->abort();
        QVERIFY(f.Connect());
        f.hub->ClearTasksKeepingSends();
        demo.HoldUploadAnswers(false);
        QCOMPARE(f.hub->RequeueKeptTasks(), 1);
        QVERIFY(f.WaitForIdlePool());

        QCOMPARE(demo.UploadedIds().size(), 1);
        QCOMPARE(f.server.RequestCount(LINE_PRO_FAX, LINE_MSG_Fax_Up_Info::kMsgType), 1);
        if (modem)
        {
            const uint32_t serverId = demo.UploadedIds().front();
            QCOMPARE(RowsIn(f, "tb_RecvPool"), 1);
            FAX_INFO_RECV stored;
            QVERIFY(f.db->SelectRecvPool(serverId, &stored));
            QVERIFY(stored.Flags & FAX_FLAG_ON_SERVER);
            QCOMPARE(stored.caller, kModemCaller);
            QCOMPARE(FaxTaskFixture::ReadPath(f.db->GetFaxFilePath(serverId, POOL_RECV)), image);
            QVERIFY(f.db->RecvIdsNotOnServer().empty());
            QCOMPARE(f.events.FinishedUploads(), 1);
            QVERIFY(f.events.uploads.back().m_bFoundOnServer);
            return;
        }
        QCOMPARE(RowsIn(f, "tb_CreatePool"), 0);
        FAX_INFO_SEND sent;
        QVERIFY(f.db->SelectSendPool(demo.UploadedIds().front(), &sent));
        QCOMPARE(
            FaxTaskFixture::ReadPath(f.db->GetFaxFilePath(demo.UploadedIds().front(), POOL_SEND)),
            image);
    }
};

QTEST_GUILESS_MAIN(TestCobjtSendFax)
#include "TestCobjtSendFax.moc"
