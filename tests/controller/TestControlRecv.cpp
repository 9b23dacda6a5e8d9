// Receiving through the real client against the fake fax server: the box
// lists fetched on the timer (and fetched again after a database error),
// images downloaded on demand and shown, images of finished sends fetched
// after the state queries, modem faxes uploaded one per tick and never
// twice, and the outbox's conversions by the server.

#include "FaxClientFixture.h"

#include "CObjConfig.h"
#include "CObjCurrentUser.h"
#include "CdlgImgwidget.h"
#include "CdlgTag.h"
#include "CobjtGetFaxList.h"
#include "CobjtSendFax.h"
#include "Constants.h"
#include "DemoFaxDocuments.h"
#include "FaxImageFile.h"
#include "ReceiveControl.h"
#include "XEvents.h"

#include <QLabel>

namespace
{
using F = FaxClientFixture;

// The server's boxes as a test scripts them: faxes by pool, each with the
// change number it was listed under. Changes go on from the demo's.
class ScriptedBoxes
{
public:
    explicit ScriptedBoxes(F& f, uint32_t seq = 5) : m_f(f), m_seq(seq)
    {
        f.server.OnRequest<LINE_MSG_Fax_Server_Seq>(
            [this](const LINE_MSG_Fax_Server_Seq& ask, const FakeFaxRequest& request)
            {
                LINE_MSG_Fax_Server_Seq_Ack ack;
                Vexo_Line_Set_Result(200, 0, &ack.result);
                ack.fax_ind = ask.fax_ind;
                Vexo_Line_Set_Sync_Seq(m_seq, &ack.sync_seq);
                m_f.server.Answer(request, ack);
            });
        f.server.OnRequest<LINE_MSG_Fax_Pool_List>(
            [this](const LINE_MSG_Fax_Pool_List& ask, const FakeFaxRequest& request)
            {
                LINE_MSG_Fax_Pool_List_Ack ack;
                Vexo_Line_Set_Result(200, 0, &ack.result);
                ack.fax_ind = ask.fax_ind;
                for (const Fax& fax : m_faxes)
                    if (fax.pool == ask.fax_ind.pool_type && fax.seq > ask.sync_seq.value)
                    {
                        ack.fax_seq_id.emplace_back();
                        Vexo_Line_Set_Fax_Seq_Id(fax.id, &ack.fax_seq_id.back());
                    }
                m_f.server.Answer(request, ack);
            });
        f.server.OnRequest<LINE_MSG_Fax_Info>(
            [this](const LINE_MSG_Fax_Info& ask, const FakeFaxRequest& request)
            {
                LINE_MSG_Fax_Info_Ack ack;
                Vexo_Line_Set_Result(200, 0, &ack.result);
                Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, ask.fax_ind.pool_type, 0, &ack.fax_ind);
                ack.fax_seq_id = ask.fax_seq_id;
                const std::string caller = "0755" + std::to_string(ask.fax_seq_id.value);
                Vexo_Line_Set_Caller(int32_t(caller.size()), caller.data(), &ack.caller);
                Vexo_Line_Set_Time_Up(1700000000 + ask.fax_seq_id.value, &ack.time_up);
                Vexo_Line_Set_Fax_Pages(1, &ack.fax_pages);
                Vexo_Line_Set_Fi_State_Ind(1, &ack.fi_state_ind);
                m_f.server.Answer(request, ack);
            });
    }

    void Add(uint32_t id, int pool) { m_faxes.push_back({id, pool, ++m_seq}); }

private:
    struct Fax
    {
        uint32_t id;
        int pool;
        uint32_t seq;
    };
    F& m_f;
    uint32_t m_seq;
    std::vector<Fax> m_faxes;
};

// Every image request is answered with this image, in pieces that fit a
// frame, each an answer to the one request.
void AnswerImages(F& f, const QByteArray& image)
{
    f.server.OnRequest<LINE_MSG_Fax_Req_Cont>(
        [&f, image](const LINE_MSG_Fax_Req_Cont& ask, const FakeFaxRequest& request)
        {
            constexpr int kPiece = 1800;
            for (int offset = 0; offset < image.size(); offset += kPiece)
            {
                const QByteArray piece = image.mid(offset, kPiece);
                LINE_MSG_Fax_Req_Cont_Ack ack;
                Vexo_Line_Set_Result(200, 0, &ack.result);
                ack.fax_ind = ask.fax_ind;
                ack.fax_seq_id = ask.fax_seq_id;
                Vexo_Line_Set_Fax_Content(offset == 0, offset + kPiece >= image.size(),
                                          int32_t(piece.size()), piece.constData(),
                                          &ack.fax_content);
                f.server.Answer(request, ack);
            }
        });
}

// The image requests the server received: {id, pool}.
QList<QPair<uint, int>> ImageRequests(const FakeFaxServer& server)
{
    QList<QPair<uint, int>> asked;
    for (const FakeFaxRequest& request : server.Requests())
    {
        LINE_MSG_Fax_Req_Cont ask;
        if (request.Is<LINE_MSG_Fax_Req_Cont>() && request.Unpack(ask))
            asked << qMakePair(uint(ask.fax_seq_id.value), int(ask.fax_ind.pool_type));
    }
    return asked;
}

// The modem faxes whose uploads wait in the task queue.
QList<uint> QueuedModemUploads(F& f)
{
    QList<uint> ids;
    f.hub->GetTaskPool()->AnyTask(
        [&ids](const CInterfaceTask& task)
        {
            if (const auto* upload = dynamic_cast<const CobjtSendFax*>(&task))
                if (upload->GetBoxKind() == POOL_RECV)
                    ids << upload->GetFaxId();
            return false;
        });
    return ids;
}

QList<uint> SortedIds(const F& f)
{
    QList<uint> ids = f.ListIds();
    std::sort(ids.begin(), ids.end());
    return ids;
}

void FireOnce(QTimer* timer)
{
    timer->setSingleShot(true);
    timer->start(1);
}
} // namespace

class TestControlRecv : public QObject
{
    Q_OBJECT

private slots:
    void listsOnTheTimerSurviveADatabaseError();
    void imageDownloadedOnDemandAndShown();
    void phoneFaxDownloadShown_data();
    void phoneFaxDownloadShown();
    void finishedSendsFetchTheirImages();
    void modemFaxesUploadedOnePerTick();
    void modemUploadNeverQueuedTwice();
    void outboxConversionByTheServer();
    void outboxAttachmentsSentForConversion();
};

// The fax-list timer brings the server's new faxes into the boxes. A sync
// whose rows the database refuses keeps its anchor, so the next one
// fetches them again.
void TestControlRecv::listsOnTheTimerSurviveADatabaseError()
{
    F f;
    QVERIFY(f.Ready());
    const int anchor = int(CobjtGetFaxList::StoredAnchor(f.db, POOL_RECV));
    ScriptedBoxes boxes(f, uint32_t(anchor));
    boxes.Add(2001, POOL_RECV);
    boxes.Add(2002, POOL_RECV);
    QVERIFY(f.db->ExecSql("CREATE TRIGGER refuse BEFORE INSERT ON tb_RecvPool WHEN "
                          "NEW.fax_seq_id=2002 BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
    f.Select(GROUP_INBOX);

    int asked = f.Asked<LINE_MSG_Fax_Server_Seq>();
    FireOnce(f.control->Session()->FaxListTimer());
    QTRY_VERIFY(f.Asked<LINE_MSG_Fax_Server_Seq>() >= asked + 2);
    QVERIFY(f.WaitForIdlePool());
    QCOMPARE(int(CobjtGetFaxList::StoredAnchor(f.db, POOL_RECV)), anchor);
    QCOMPARE(SortedIds(f), (QList<uint>{1001, 1002, 1003, 2001}));

    QVERIFY(f.db->ExecSql("DROP TRIGGER refuse;"));
    asked = f.Asked<LINE_MSG_Fax_Server_Seq>();
    FireOnce(f.control->Session()->FaxListTimer());
    QTRY_VERIFY(f.Asked<LINE_MSG_Fax_Server_Seq>() >= asked + 2);
    QVERIFY(f.WaitForIdlePool());
    QCOMPARE(int(CobjtGetFaxList::StoredAnchor(f.db, POOL_RECV)), anchor + 2);
    QCOMPARE(SortedIds(f), (QList<uint>{1001, 1002, 1003, 2001, 2002}));
    QCOMPARE(f.Box(GROUP_INBOX)->text(0), QStringLiteral("收件箱 (5)"));
}

// A phone fax's download, as its events report it, in the status bar.
void TestControlRecv::phoneFaxDownloadShown_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("shown");
    QTest::newRow("under way") << 1 << "任务[下载电话传真]  进度:已经下载 1.50KB / 10.00KB";
    QTest::newRow("finished") << 2 << "电话传真下载完成!";
}

void TestControlRecv::phoneFaxDownloadShown()
{
    QFETCH(int, state);
    QFETCH(QString, shown);
    F f;
    QVERIFY(f.Ready());
    XGetRPoolRetrEvent retrieval(char(state), 1536, 10240);
    f.hub->Notify(&retrieval);
    QCOMPARE(f.window->StatusLabel()->text(), shown);
}

// Viewing a received fax without its image downloads it and shows it;
// viewing it again opens it in the editor, view only. A draft opens
// editable; a draft without image asks for nothing.
void TestControlRecv::imageDownloadedOnDemandAndShown()
{
    F f;
    QVERIFY(f.Ready());
    // Stands for the editor: writes the arguments it was given, one a line.
    QVERIFY(f.folder.WriteFile(QStringLiteral("Pictavo"),
                               "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n"));
    QFile::setPermissions(f.folder.FilePath(QStringLiteral("Pictavo")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    f.Select(GROUP_INBOX);
    f.SelectRows({1002});
    QVERIFY(!f.window->ImageView()->IsLoaded());

    f.control->Ctl_LookUpFax();
    QTRY_VERIFY(f.window->ImageView()->IsLoaded());
    const QByteArray served = f.demo->ImageOf(1002);
    QCOMPARE(f.ReadImage(1002), served);
    QCOMPARE(f.window->ImageView()->GetPageCount(), FaxImageFile::CountPages(served));
    QCOMPARE(f.window->StatusLabel()->text(), QStringLiteral("任务[下载传真]  进度:已完成"));
    QCOMPARE(ImageRequests(f.server), (QList<QPair<uint, int>>{{1002, 0}}));

    // What the user asked, to look at the fax, is done once its image is in:
    // the editor opens by itself (a second look would start it again, and
    // its late arguments would stand in for the next fax's).
    const QString args = f.folder.FilePath(QStringLiteral("Pictavo.args"));
    QTRY_VERIFY(QFile::exists(args));
    QTRY_COMPARE(f.folder.ReadFile(QStringLiteral("Pictavo.args")),
                 (f.ImagePath(1002) + "\n1\n").toUtf8());

    QFile::remove(args);
    f.StoreCreated(7, LOCAL_BOX_DRAFT);
    f.StoreCreated(8, LOCAL_BOX_DRAFT);
    QVERIFY(f.WriteImage(F::kCreateSeq + 7, FakeFaxImage::Make(1, 7)));
    f.Select(GROUP_DRAFTS);
    f.SelectRows({F::kCreateSeq + 7});
    f.control->Ctl_LookUpFax();
    QTRY_COMPARE(f.folder.ReadFile(QStringLiteral("Pictavo.args")),
                 (f.ImagePath(F::kCreateSeq + 7) + "\n0\n").toUtf8());

    f.SelectRows({F::kCreateSeq + 8});
    f.control->Ctl_LookUpFax();
    QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
    QCOMPARE(ImageRequests(f.server).size(), 1);

    // An image gone meanwhile: the editor is not started, the user is told.
    f.control->OpenFaxEditor(F::kCreateSeq + 8, false);
    QCOMPARE(f.messages.Texts(),
             QStringList{f.ImagePath(F::kCreateSeq + 8) + QStringLiteral("not find file!")});
}

// After a round of state queries, the first converted send still without
// its image is fetched.
void TestControlRecv::finishedSendsFetchTheirImages()
{
    F f;
    QVERIFY(f.Ready());
    f.StoreSending(3001, 1);
    const QByteArray image = FakeFaxImage::Make(1, 31);
    AnswerImages(f, image);
    f.Select(GROUP_SENDING);
    f.server.ClearRequests();
    f.control->Time_FaxSendState();
    QTRY_COMPARE(f.ReadImage(F::kSendSeq + 3001), image);
    QCOMPARE(ImageRequests(f.server), (QList<QPair<uint, int>>{{3001, 1}}));
}

// Two modem faxes the server does not hold yet: one upload per tick,
// oldest first; each takes the server's id and its image goes with it.
void TestControlRecv::modemFaxesUploadedOnePerTick()
{
    F f;
    QVERIFY(f.Ready());
    f.StoreReceived(9001, 0);
    f.StoreReceived(9002, 0);
    QVERIFY(f.WriteImage(9001, FakeFaxImage::Make(1, 91)));
    QVERIFY(f.WriteImage(9002, FakeFaxImage::Make(1, 92)));

    FireOnce(f.control->Session()->RecvPoolTimer());
    QTRY_COMPARE(f.Asked<LINE_MSG_Fax_Up_Info>(), 1);
    QVERIFY(f.WaitForIdlePool());
    QCOMPARE(f.Flags(9001), -1);
    QCOMPARE(f.Flags(9002), 0);
    QCOMPARE(f.ReadImage(1006), FakeFaxImage::Make(1, 91)); // the demo's next id
    QCOMPARE(f.Flags(1006), int(FAX_FLAG_ON_SERVER));

    FireOnce(f.control->Session()->RecvPoolTimer());
    QTRY_COMPARE(f.Asked<LINE_MSG_Fax_Up_Info>(), 2);
    QVERIFY(f.WaitForIdlePool());
    QCOMPARE(f.Flags(1007), int(FAX_FLAG_ON_SERVER));
    f.control->Receiving()->Time_UpRecvPool();
    QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
}

// While a modem fax's upload waits for the server, the next ticks take the
// next fax, never the same one again; offline they queue nothing.
void TestControlRecv::modemUploadNeverQueuedTwice()
{
    F f;
    QVERIFY(f.Ready());
    f.server.OnRequest(LINE_MSG_Fax_Up_Info::kProInd, LINE_MSG_Fax_Up_Info::kMsgType,
                       [](const FakeFaxRequest&) {}); // never answered
    f.StoreReceived(9001, 0);
    f.StoreReceived(9002, 0);
    QVERIFY(f.WriteImage(9001, FakeFaxImage::Make(1, 91)));
    QVERIFY(f.WriteImage(9002, FakeFaxImage::Make(1, 92)));

    f.hub->GetCurrentUser()->SetOnline(false);
    f.control->Receiving()->Time_UpRecvPool();
    QCOMPARE(QueuedModemUploads(f), QList<uint>{});
    f.hub->GetCurrentUser()->SetOnline(true);

    for (int tick = 0; tick < 4; ++tick)
        f.control->Receiving()->Time_UpRecvPool();
    QCOMPARE(QueuedModemUploads(f), (QList<uint>{9001, 9002}));
    QTRY_COMPARE(f.Asked<LINE_MSG_Fax_Up_Info>(), 1);
    QVERIFY(f.messages.Texts().isEmpty());
}

// An outbox fax the server converts: the conversion-state timer follows
// it, the row shows its state, and once converted the image is fetched
// on request. With nothing left to convert the timer stops.
void TestControlRecv::outboxConversionByTheServer()
{
    F f;
    QVERIFY(f.Ready());
    const std::string attachment = f.folder.AppDir() + "letter.pdf";
    QVERIFY(f.folder.WriteFile(QStringLiteral("letter.pdf"), "%PDF-1.4 letter"));
    FAX_INFO_CREATE fax;
    fax.fax_seq_id = 8;
    fax.Flags = LOCAL_BOX_WAIT_SEND;
    fax.called_nums = {"075512345678"};
    fax.attachments = {attachment};
    fax.AccessoryMd5 = f.hub->GetAttachmentsStamp(fax.attachments);
    fax.server_cov_seq = 55;
    fax.server_cov_state = 1;
    QVERIFY(f.db->InsertCreatePool(fax));
    f.AnswerStates([](LINE_MSG_Fax_Req_State_Ack& ack)
                   { Vexo_Line_Set_Cov_Status(2, &ack.cov_status); }); // converted
    const QByteArray image = FakeFaxImage::Make(3, 55);
    AnswerImages(f, image);
    f.Select(GROUP_OUTBOX);
    f.SelectRows({F::kCreateSeq + 8});

    f.control->Receiving()->DownOrCreateImage();
    QCOMPARE(CurrentTagWindow()->Text(), QStringLiteral("还未转换完，请稍等"));

    f.control->Session()->CovStateTimer()->start(60000);
    f.control->Receiving()->checkCovState();
    QVERIFY(f.WaitForIdlePool());
    FAX_INFO_CREATE stored;
    QVERIFY(f.db->SelectCreatePool(8, &stored));
    QCOMPARE(int(stored.server_cov_state), 2);
    QCOMPARE(f.Row(F::kCreateSeq + 8)->text(6), FaxSendStates::ConversionStateText(2));

    f.control->Receiving()->DownOrCreateImage();
    QCOMPARE(CurrentTagWindow()->Text(), QStringLiteral("开始下载"));
    QVERIFY(f.WaitForIdlePool());
    QCOMPARE(ImageRequests(f.server), (QList<QPair<uint, int>>{{55, 3}}));
    QCOMPARE(f.ReadImage(F::kCreateSeq + 8), image);
    QTRY_VERIFY(f.window->ImageView()->IsLoaded());
    QCOMPARE(f.Row(F::kCreateSeq + 8)->text(5), QStringLiteral("3"));

    f.control->Receiving()->DownOrCreateImage();
    QCOMPARE(CurrentTagWindow()->Text(), QStringLiteral("图像已经存在"));
    f.control->Receiving()->checkCovState();
    QVERIFY(!f.control->Session()->CovStateTimer()->isActive());
    QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
}

// Changed attachments of an outbox fax, with conversion by the server:
// they are uploaded as a conversion job and the fax takes the job's number.
void TestControlRecv::outboxAttachmentsSentForConversion()
{
    F f;
    QVERIFY(f.Ready());
    GetConfig()->SetInt(CONFIG_ATTA_SERVER_CONVERT, 1);
    QVERIFY(f.folder.WriteFile(QStringLiteral("letter.pdf"), "%PDF-1.4 letter"));
    FAX_INFO_CREATE fax;
    fax.fax_seq_id = 9;
    fax.Flags = LOCAL_BOX_WAIT_SEND;
    fax.called_nums = {"075512345678"};
    fax.attachments = {f.folder.AppDir() + "letter.pdf"};
    fax.AccessoryMd5 = "stale";
    QVERIFY(f.db->InsertCreatePool(fax));
    QVERIFY(f.WriteImage(F::kCreateSeq + 9, "old image"));
    f.Select(GROUP_OUTBOX);
    f.SelectRows({F::kCreateSeq + 9});

    f.control->Receiving()->DownOrCreateImage();
    QCOMPARE(CurrentTagWindow()->Text(), QStringLiteral("申请服务器转换"));
    QVERIFY(!QFile::exists(f.ImagePath(F::kCreateSeq + 9)));
    QVERIFY(!f.hub->IsAttachmentsChanged(9));
    QVERIFY(f.WaitForIdlePool());
    const QList<FakeFaxRequest> requests = f.server.Requests();
    const auto info =
        std::find_if(requests.begin(), requests.end(),
                     [](const FakeFaxRequest& r) { return r.Is<LINE_MSG_Fax_Up_Info>(); });
    QVERIFY(info != requests.end());
    LINE_MSG_Fax_Up_Info sent;
    QVERIFY(info->Unpack(sent));
    QCOMPARE(int(sent.fax_ind.pool_type), int(POOL_COV));
    FAX_INFO_CREATE stored;
    QVERIFY(f.db->SelectCreatePool(9, &stored));
    QVERIFY(stored.server_cov_seq != 0);
    GetConfig()->SetInt(CONFIG_ATTA_SERVER_CONVERT, 0);
}

QTEST_MAIN(TestControlRecv)
#include "TestControlRecv.moc"
