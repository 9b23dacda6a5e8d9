// The round of a fax converted by the server, over TCP: its attachments go
// up with their types, the fax waits in the conversion pool under the
// server's number, its state is asked, and the converted image is fetched
// into the created fax.

#include "CobjtCheckFaxState.h"
#include "CobjtDownloadFax.h"
#include "CobjtSendFax.h"
#include "FakeFaxImage.h"
#include "FaxTaskFixture.h"

#include <map>

namespace
{
// The fax's id in the local create pool. The server's conversion number below is what it is known
// by after the upload.
constexpr uint32_t kLocalId = 12;
constexpr uint32_t kConversionNo = 7001;

// The server side of a conversion: takes the attachments file by file,
// answers the state it is told, and serves the converted image.
class ConversionServer
{
public:
    // Registers four handlers on the fixture's server. Its public fields record what arrived and
    // set the state and image it answers with, so the test reads and steers them directly.
    explicit ConversionServer(FaxTaskFixture& f) : m_f(f)
    {
        f.server.OnRequest<LINE_MSG_Fax_Up_Info>(
            [this](const LINE_MSG_Fax_Up_Info& info, const FakeFaxRequest& request)
            {
                // The info must come before any content piece, because the content handler reads
                // infos.front().
                infos.push_back(info);
                LINE_MSG_Fax_Up_Info_Ack ack;
                Vexo_Line_Set_Result(200, 0, &ack.result);
                ack.fax_ind = info.fax_ind;
                m_f.server.Answer(request, ack);
            });
        f.server.OnRequest<LINE_MSG_Fax_Up_Cont>(
            [this](const LINE_MSG_Fax_Up_Cont& piece, const FakeFaxRequest& request)
            {
                // Pieces are appended by file number. Only the last piece of the highest-numbered
                // file is answered: with two attachments, the end of file 1 gets no answer and the
                // end of file 2 gets the ack.
                const int file = piece.fax_ind.file_no;
                files[file].append(piece.fax_content.data.data(),
                                   int(piece.fax_content.data.size()));
                pools.push_back(piece.fax_ind.pool_type);
                if (!piece.fax_content.last_piece ||
                    file < int(infos.front().accessory_type.size()))
                    return;
                LINE_MSG_Fax_Up_Cont_Ack ack;
                Vexo_Line_Set_Result(200, 0, &ack.result);
                // The answer puts the fax in POOL_COV, the fifth argument, under kConversionNo.
                Vexo_Line_Set_Fax_Ind(0, 0, 0, 1, POOL_COV, 0, &ack.fax_ind);
                Vexo_Line_Set_Fax_Seq_Id(kConversionNo, &ack.fax_seq_id);
                m_f.server.Answer(request, ack);
            });
        f.server.OnRequest<LINE_MSG_Fax_Req_State>(
            [this](const LINE_MSG_Fax_Req_State& ask, const FakeFaxRequest& request)
            {
                LINE_MSG_Fax_Req_State_Ack ack;
                Vexo_Line_Set_Result(200, 0, &ack.result);
                Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, ask.fax_ind.pool_type, 0, &ack.fax_ind);
                Vexo_Line_Set_Fax_Seq_Id(ask.fax_seq_id.value, &ack.fax_seq_id);
                // The state reported is whatever the test has put in state, 2 unless changed.
                Vexo_Line_Set_Cov_Status(uint8_t(state), &ack.cov_status);
                m_f.server.Answer(request, ack);
            });
        f.server.OnRequest<LINE_MSG_Fax_Req_Cont>(
            [this](const LINE_MSG_Fax_Req_Cont& ask, const FakeFaxRequest& request)
            {
                fetched.push_back(ask.fax_seq_id.value);
                // The image is served in 800-byte pieces, rounding up: 1900 bytes would give (1900
                // + 799) / 800 = 3 pieces of 800, 800 and 300. An empty image would get no answer
                // at all.
                const int count = int((converted.size() + 799) / 800);
                for (int i = 0; i < count; ++i)
                {
                    LINE_MSG_Fax_Req_Cont_Ack ack;
                    Vexo_Line_Set_Result(200, 0, &ack.result);
                    const QByteArray piece = converted.mid(i * 800, 800);
                    Vexo_Line_Set_Fax_Content(i == 0, i == count - 1, int32_t(piece.size()),
                                              piece.constData(), &ack.fax_content);
                    m_f.server.Answer(request, ack);
                }
            });
    }

    std::vector<LINE_MSG_Fax_Up_Info> infos;
    std::map<int, QByteArray> files; // by file number, from 1
    std::vector<int> pools;
    int state = 2; // converted
    // The image made with 3 pages, which is the page count checked on the created fax at the end.
    QByteArray converted = FakeFaxImage::Make(3, 5);
    std::vector<uint32_t> fetched;

private:
    FaxTaskFixture& m_f;
};
} // namespace

class TestServerConversion : public QObject
{
    Q_OBJECT

private slots:
    void attachmentsConvertedOnTheServer();
};

void TestServerConversion::attachmentsConvertedOnTheServer()
{
    FaxTaskFixture f;
    const QByteArray letter = "%PDF-1.4 a letter, not converted here";
    const QByteArray photo = QByteArray(1900, 'p');
    QVERIFY(f.WritePath(f.folder.AppDir() + "letter.pdf", letter));
    QVERIFY(f.WritePath(f.folder.AppDir() + "photo.png", photo));
    FAX_INFO_CREATE fax;
    fax.fax_seq_id = kLocalId;
    fax.Flags = LOCAL_BOX_WAIT_SEND;
    fax.fax_subject = Gbk("报价单");
    fax.attachments = {f.folder.AppDir() + "letter.pdf", f.folder.AppDir() + "photo.png"};
    fax.called_nums = {"075512345678"};
    // Marks the fax as not yet under server conversion; after the upload this becomes 0.
    fax.server_cov_state = -1;
    QVERIFY(f.db->InsertCreatePool(fax));
    ConversionServer server(f);
    QVERIFY(f.Connect());

    auto* upload = new CobjtSendFax;
    // The fax is taken from the create pool under kLocalId.
    upload->SetFaxSource(kLocalId, POOL_CREATE, 0, true, true);
    f.hub->AddTask(upload);
    // Waits until the hub has no task left running, so the upload's records are complete.
    QVERIFY(f.WaitForIdlePool());

    // The attachments as they are, each its own file, with its type.
    QCOMPARE(int(server.infos.size()), 1);
    const LINE_MSG_Fax_Up_Info& info = server.infos.front();
    QCOMPARE(int(info.fax_ind.pool_type), int(POOL_COV));
    QCOMPARE(int(info.fax_ind.srv_convert), 1);
    QCOMPARE(int(info.fax_ind.local_img), 0);
    QCOMPARE(int(info.accessory_type.size()), 2);
    QCOMPARE(info.accessory_type[0].data, std::string("pdf"));
    QCOMPARE(int(info.accessory_type[0].acc_index), 1);
    QCOMPARE(info.accessory_type[1].data, std::string("png"));
    QCOMPARE(int(info.accessory_type[1].acc_index), 2);
    QCOMPARE(server.files[1], letter);
    QCOMPARE(server.files[2], photo);
    // Every content piece was sent to the conversion pool.
    for (int pool : server.pools)
        QCOMPARE(pool, int(POOL_COV));

    // Still in the outbox, now known by the server's conversion number.
    FAX_INFO_CREATE waiting;
    QVERIFY(f.db->SelectCreatePool(kLocalId, &waiting));
    // The local record keeps its own id but now stores the server's conversion number.
    QCOMPARE(waiting.server_cov_seq, int32_t(kConversionNo));
    QCOMPARE(int(waiting.server_cov_state), 0);
    QCOMPARE(f.events.FinishedUploads(), 1);
    QCOMPARE(f.events.uploads.back().m_nKind, int(POOL_COV));

    auto* query = new CobjtCheckFaxState;
    query->m_listFaxId.push_back(kConversionNo);
    query->m_listPoolType.push_back(POOL_COV);
    f.hub->AddTask(query);
    QVERIFY(f.WaitForIdlePool());
    FAX_INFO_CREATE asked;
    QVERIFY(f.db->SelectCreatePool(kLocalId, &asked));
    QCOMPARE(int(asked.server_cov_state), 2);
    // The state query is reported once, under the conversion number.
    QCOMPARE(f.events.stateChanges, (std::vector<int>{int(kConversionNo)}));

    // The converted image, fetched by the conversion number, becomes the
    // created fax's own image with its pages and size.
    auto* download = new CobjtDownloadFax;
    // The download asks by the conversion number in POOL_COV. Its image is written to the file of
    // the local fax in the create pool, as the check below shows.
    download->m_nFaxId = int32_t(asked.server_cov_seq);
    download->m_nBoxKind = POOL_COV;
    f.hub->AddTask(download);
    QVERIFY(f.WaitForIdlePool());
    QCOMPARE(server.fetched, (std::vector<uint32_t>{kConversionNo}));
    QCOMPARE(FaxTaskFixture::ReadPath(f.db->GetFaxFilePath(kLocalId, POOL_CREATE)),
             server.converted);
    FAX_INFO_CREATE after;
    QVERIFY(f.db->SelectCreatePool(kLocalId, &after));
    QCOMPARE(int(after.fax_pages), 3);
    // Size and page count are taken from the fetched image.
    QCOMPARE(after.fax_size, uint32_t(server.converted.size()));
}

QTEST_GUILESS_MAIN(TestServerConversion)
#include "TestServerConversion.moc"
