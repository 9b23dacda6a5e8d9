#include "CobjtDownloadFax.h"
#include "FakeFaxImage.h"
#include "FaxTaskFixture.h"
#include "FaxTaskMakers.h"

#include <QDir>

#include <functional>

namespace
{
// Serves one file in pieces of 800 bytes; beforeLast runs before the last
// piece goes out, failAt answers that piece with an error instead.
class DownloadServer
{
public:
    DownloadServer(FaxTaskFixture& f, QByteArray file) : m_f(f), m_file(std::move(file))
    {
        f.server.OnRequest(LINE_PRO_FAX, LINE_MSG_Fax_Req_Cont::kMsgType,
                           [this](const FakeFaxRequest& request) { Serve(request); });
    }

    void Serve(const FakeFaxRequest& request)
    {
        LINE_MSG_Fax_Req_Cont asked;
        request.Unpack(asked);
        const uint32_t id = answerId != 0 ? answerId : asked.fax_seq_id.value;
        const int count = std::max(1, int((m_file.size() + 799) / 800));
        for (int i = 0; i < count; ++i)
        {
            LINE_MSG_Fax_Req_Cont_Ack ack;
            Vexo_Line_Set_Result(i == failAt ? failWith : 200, 0, &ack.result);
            Vexo_Line_Set_Fax_Seq_Id(id, &ack.fax_seq_id);
            if (i == failAt)
            {
                m_f.server.Answer(request, ack);
                return;
            }
            const QByteArray piece = m_file.mid(i * 800, 800);
            if (i == count - 1 && beforeLast)
                beforeLast();
            Vexo_Line_Set_Fax_Content(i == 0, i == count - 1, int32_t(piece.size()),
                                      piece.constData(), &ack.fax_content);
            m_f.server.Answer(request, ack);
        }
    }

    int failAt = -1;
    int failWith = 500;
    uint32_t answerId = 0; // another fax's id in every answer; 0: the one asked for
    std::function<void()> beforeLast;

private:
    FaxTaskFixture& m_f;
    QByteArray m_file;
};

CobjtDownloadFax* MakeDownload(uint32_t id, int boxKind)
{
    auto* task = new CobjtDownloadFax;
    task->m_nFaxId = id;
    task->m_nBoxKind = boxKind;
    return task;
}

bool Exists(const std::string& gbkPath)
{
    return QFileInfo::exists(GbkCodec::PathFromGbk(gbkPath));
}
} // namespace

class TestCobjtDownloadFax : public QObject
{
    Q_OBJECT

private slots:
    // The pieces land in the box folder under the fax's name, equal to the
    // server's file; no ".tmp" is left; progress, then completion.
    void downloadEqualsTheServersFile()
    {
        FaxTaskFixture f;
        const QByteArray file = FakeFaxImage::Make(3, 1);
        DownloadServer server(f, file);
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeDownload(4242, POOL_SEND));
        QVERIFY(f.WaitForIdlePool());
        const std::string path = f.db->GetFaxFilePath(4242, POOL_SEND);
        QCOMPARE(FaxTaskFixture::ReadPath(path), file);
        QVERIFY(!Exists(path + ".tmp"));
        QVERIFY(f.events.downloads.size() >= 2);
        QCOMPARE(f.events.downloads[f.events.downloads.size() - 2].m_nBytes, int(file.size()));
        QCOMPARE(int(f.events.downloads.back().m_cState), 2);
        QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), 32);
    }

    // The hub's own download request reaches this task through the makers.
    void hubDownloadRequestUsesTheTask()
    {
        FaxTaskFixture f;
        CObjMain::TaskMakers makers;
        FillFaxTaskMakers(makers);
        f.hub->SetTaskMakers(makers);
        const QByteArray file = FakeFaxImage::Make(2, 4);
        DownloadServer server(f, file);
        QVERIFY(f.Connect());
        f.hub->AddDownloadFaxTask(31, POOL_MARKET);
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(FaxTaskFixture::ReadPath(f.db->GetFaxFilePath(31, POOL_MARKET)), file);
    }

    // Nothing to fetch: an image already there, or no place for it (a
    // conversion number no created fax holds, an unknown box).
    void nothingToFetch_data()
    {
        QTest::addColumn<int>("boxKind");
        QTest::addColumn<bool>("imageThere");
        QTest::newRow("image there") << int(POOL_RECV) << true;
        QTest::newRow("unknown conversion number") << int(POOL_COV) << false;
        QTest::newRow("unknown box") << 9 << false;
    }
    void nothingToFetch()
    {
        QFETCH(int, boxKind);
        QFETCH(bool, imageThere);
        FaxTaskFixture f;
        if (imageThere)
            FaxTaskFixture::WritePath(f.db->GetFaxFilePath(77, boxKind), "II*");
        DownloadServer server(f, "data");
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeDownload(77, boxKind));
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.server.Requests().size(), 0);
        QVERIFY(f.events.downloads.empty());
        QVERIFY(QDir(f.folder.Path()).entryList({"*.tmp"}, QDir::Files).isEmpty());
    }

    // The final name cannot be taken: no completion is announced and the
    // download's ".tmp" file goes.
    void failedRenameIsNoCompletion()
    {
        FaxTaskFixture f;
        const QByteArray file = FakeFaxImage::Make(1, 2);
        DownloadServer server(f, file);
        const std::string path = f.db->GetFaxFilePath(5, POOL_RECV);
        server.beforeLast = [&path]
        {
            const QString target = GbkCodec::PathFromGbk(path);
            QDir().mkpath(target);
            QFile blocker(target + "/keep");
            blocker.open(QIODevice::WriteOnly);
        };
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeDownload(5, POOL_RECV));
        QVERIFY(f.WaitForIdlePool());
        QVERIFY(!f.events.downloads.empty());
        for (const XDownFaxContentEvent& event : f.events.downloads)
            QCOMPARE(int(event.m_cState), 0);
        QVERIFY(!Exists(path + ".tmp"));
        QCOMPARE(f.LogCount("下载传真后rename error"), 1);
    }

    // A conversion-pool image goes to the created fax's image and records
    // its size and pages.
    void conversionPoolImageUpdatesTheCreatedFax()
    {
        FaxTaskFixture f;
        FAX_INFO_CREATE created;
        created.fax_seq_id = 3;
        created.server_cov_seq = 800;
        QVERIFY(f.db->InsertCreatePool(created));
        const QByteArray file = FakeFaxImage::Make(4, 3);
        DownloadServer server(f, file);
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeDownload(800, POOL_COV));
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(FaxTaskFixture::ReadPath(f.db->GetFaxFilePath(3, POOL_CREATE)), file);
        FAX_INFO_CREATE stored;
        QVERIFY(f.db->SelectCreatePool(3, &stored));
        QCOMPARE(int(stored.fax_pages), 4);
        QCOMPARE(stored.fax_size, uint32_t(file.size()));
    }

    // An error in the middle: the user is told, the partial ".tmp" goes
    // and the image is not there.
    void errorInTheMiddleRemovesThePartialFile()
    {
        FaxTaskFixture f;
        DownloadServer server(f, QByteArray(3000, 'x'));
        server.failAt = 2;
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeDownload(6, POOL_RECV));
        QVERIFY(f.WaitForIdlePool());
        const std::string path = f.db->GetFaxFilePath(6, POOL_RECV);
        QVERIFY(!Exists(path));
        QVERIFY(!Exists(path + ".tmp"));
        QCOMPARE(GbkCodec::ToUnicode(f.events.tips.back()),
                 QString::fromUtf8("请求传真内容失败:500"));
    }

    // A fax the server no longer has: the tip says so, not only the code.
    void faxGoneFromTheServerIsExplained()
    {
        FaxTaskFixture f;
        DownloadServer server(f, QByteArray(3000, 'x'));
        server.failAt = 0;
        server.failWith = 404;
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeDownload(6, POOL_RECV));
        QVERIFY(f.WaitForIdlePool());
        QVERIFY(!Exists(f.db->GetFaxFilePath(6, POOL_RECV)));
        QCOMPARE(GbkCodec::ToUnicode(f.events.tips.back()),
                 QString::fromUtf8("请求传真内容失败:404，服务器上已没有这份传真（已被删除或已过"
                                   "保存期限），无法下载。"));
    }

    // The first piece never comes (later pieces only, or nothing at all):
    // the user learns what happened, not that a file could not be written.
    void missingFirstPieceIsTold_data()
    {
        QTest::addColumn<bool>("laterPieces");
        QTest::addColumn<QString>("told");
        QTest::newRow("pieces without the first")
            << true << QString::fromUtf8("下载传真失败:服务器发来的传真内容缺少开头部分");
        QTest::newRow("nothing at all")
            << false << QString::fromUtf8("下载传真失败:没有收到服务器的应答");
    }
    void missingFirstPieceIsTold()
    {
        QFETCH(bool, laterPieces);
        QFETCH(QString, told);
        FaxTaskFixture f;
        f.server.OnRequest(LINE_PRO_FAX, LINE_MSG_Fax_Req_Cont::kMsgType,
                           [&](const FakeFaxRequest& request)
                           {
                               if (!laterPieces)
                                   return;
                               LINE_MSG_Fax_Req_Cont_Ack ack;
                               Vexo_Line_Set_Result(200, 0, &ack.result);
                               Vexo_Line_Set_Fax_Content(0, 0, 3, "abc", &ack.fax_content);
                               f.server.Answer(request, ack);
                           });
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeDownload(8, POOL_RECV));
        if (!laterPieces)
        {
            QTRY_COMPARE(f.server.RequestCount(LINE_PRO_FAX, LINE_MSG_Fax_Req_Cont::kMsgType), 1);
            f.Tick(40);
        }
        QVERIFY(f.WaitForIdlePool());
        QVERIFY(!f.events.tips.empty());
        QCOMPARE(GbkCodec::ToUnicode(f.events.tips.back()), told);
        QVERIFY(!Exists(f.db->GetFaxFilePath(8, POOL_RECV) + ".tmp"));
    }

    // What the server sends is bounded: the answer must be for this fax,
    // no larger than the fax's information declared, and a TIFF. Each
    // fault fails the download with a message, replaces nothing and leaves
    // no ".tmp" behind.
    void boundedDownload_data()
    {
        QTest::addColumn<uint32_t>("answerId");
        QTest::addColumn<uint32_t>("declared");
        QTest::addColumn<bool>("tiff");
        QTest::addColumn<QString>("tip");
        QTest::newRow("another fax's id") << 99u << 0u << true << "回答的传真编号不符";
        QTest::newRow("larger than declared") << 0u << 900u << true << "图像超过传真信息所说的大小";
        QTest::newRow("not a TIFF") << 0u << 0u << false << "收到的不是可读的TIFF图像";
    }
    void boundedDownload()
    {
        QFETCH(uint32_t, answerId);
        QFETCH(uint32_t, declared);
        QFETCH(bool, tiff);
        QFETCH(QString, tip);
        FaxTaskFixture f;
        FAX_INFO_RECV row;
        row.fax_seq_id = 7;
        row.fax_size = declared;
        QVERIFY(f.db->InsertRecvPool(row));
        const QByteArray file = tiff ? FakeFaxImage::Make(2, 1) : QByteArray(3000, 'x');
        QVERIFY(file.size() > 900);
        DownloadServer server(f, file);
        server.answerId = answerId;
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeDownload(7, POOL_RECV));
        QVERIFY(f.WaitForIdlePool());
        const std::string path = f.db->GetFaxFilePath(7, POOL_RECV);
        QVERIFY(!Exists(path));
        QVERIFY(!Exists(path + ".tmp"));
        QVERIFY(!f.events.tips.empty());
        QCOMPARE(GbkCodec::ToUnicode(f.events.tips.back()),
                 QString::fromUtf8("下载传真失败:") + tip);
        for (const XDownFaxContentEvent& event : f.events.downloads)
            QCOMPARE(int(event.m_cState), 0);
        QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), 32);
    }

    // The most a download may bring: the declared size, within 200 MB.
    void sizeLimit_data()
    {
        QTest::addColumn<qint64>("declared");
        QTest::addColumn<qint64>("limit");
        const qint64 ceiling = CobjtDownloadFax::kMaxImageBytes;
        QTest::newRow("unknown") << qint64(0) << ceiling;
        QTest::newRow("50 KB") << qint64(50 * 1024) << qint64(50 * 1024);
        QTest::newRow("2 GB") << qint64(2) * 1024 * 1024 * 1024 << ceiling;
    }
    void sizeLimit()
    {
        QFETCH(qint64, declared);
        QFETCH(qint64, limit);
        QCOMPARE(qint64(CobjtDownloadFax::SizeLimit(declared)), limit);
    }
};

QTEST_GUILESS_MAIN(TestCobjtDownloadFax)
#include "TestCobjtDownloadFax.moc"
