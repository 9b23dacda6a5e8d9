// One session of the real client against the fake fax server's demo
// account, driven through its windows as a user works: log in and let the
// boxes sync, open a received fax, send a PDF and a picture to 40 numbers,
// and the server going down in the middle of that upload and coming back on
// the same port. The client logs in again by itself, the fax reaches the
// server once, and the sent box follows its states to the end.
//
// The steps run in order on the one client; after a failed step the rest
// are skipped.

#include "CObjFaxInfoDB.h"
#include "ConversionFixtures.h"
#include "DemoFaxDocuments.h"
#include "DemoSendProgress.h"
#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"
#include "FaxImageFile.h"
#include "GbkCodec.h"
#include "TessaryProcess.h"
#include "TiffFixture.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace
{
constexpr int kRecipients = 40;
constexpr int kNumbersPerFax = 32; // the most one fax row takes
constexpr int kPdfPages = 2;
constexpr int kPiecesBeforeStop = 20;
constexpr int kPieceBytes = 800; // what the client puts in one upload piece
// Uploaded faxes stay waiting on the server until the test ends them.
constexpr int kSendStepMs = 3600 * 1000;
const char* const kSubject = "季度报价";
const char* const kOpenedCaller = "02161230002";

// Numbers ending in 44 fail on the demo server (a busy line): one does here.
QStringList FaxNumbers()
{
    QStringList numbers;
    for (int i = 0; i < kRecipients; ++i)
        numbers << QStringLiteral("0755%1").arg(88000020 + i);
    return numbers;
}

QString RecipientsText(const QStringList& numbers)
{
    QString text;
    for (const QString& number : numbers)
        text += QLatin1Char('<') + number + QStringLiteral(">;");
    return text;
}

QList<QByteArray> Latin1(const QStringList& texts)
{
    QList<QByteArray> bytes;
    for (const QString& text : texts)
        bytes << text.toLatin1();
    return bytes;
}

// The rows of the fax list, each as its column texts.
QList<QStringList> ListRows(TessaryProcess& client)
{
    QString answer;
    if (!client.Ok({"items", "tree_FaxList"}, &answer))
        return {};
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(answer.toUtf8()).array())
    {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

// The rows whose column holds the text, in list order.
QList<QStringList> RowsWith(const QList<QStringList>& rows, int column, const QString& text)
{
    QList<QStringList> found;
    for (const QStringList& row : rows)
        if (row.value(column) == text)
            found << row;
    return found;
}

int DarkPixels(const QImage& image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 96 ? 1 : 0;
    return dark;
}
} // namespace

class TestClientEndToEnd : public QObject
{
    Q_OBJECT

public:
    TestClientEndToEnd() : m_demo(m_server) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void logInAndSyncTheBoxes();
    void openAReceivedFax();
    void sendAPdfAndAPictureToFortyNumbers();
    void serverGoesDownDuringTheUpload();
    void sentBoxFollowsTheStates();
    void serverHoldsOneCopy();

private:
    std::string UserDir() const
    {
        return GbkCodec::PathToGbk(m_client.Folder() + QStringLiteral("users/demo/"));
    }
    bool ShowBox(const QString& caption, int rows);
    void StopServerAfterSomePieces();

    FakeFaxServer m_server;
    FakeFaxDemo m_demo;
    TessaryProcess m_client;
    QTemporaryDir m_files;
    quint16 m_port = 0;
    const QStringList m_numbers = FaxNumbers();
    int m_pieces = 0;
    bool m_stopped = false;
    int m_uploadedBeforeStop = -1;
    bool m_failed = false;
    QElapsedTimer m_clock;
};

void TestClientEndToEnd::initTestCase()
{
    m_clock.start();
    m_demo.SetMaxFaxNumbers(kRecipients);
    m_demo.SetSendStepMs(kSendStepMs);
    QVERIFY(m_server.Listen());
    m_port = m_server.Port();
    m_client.PointAt(m_port);
    QVERIFY(ConversionFixtures::MakePdf(m_files.filePath(QStringLiteral("offer.pdf")), kPdfPages));
    QVERIFY(ConversionFixtures::MakePhoto(m_files.filePath(QStringLiteral("site.png")), 900, 600));
    StopServerAfterSomePieces();
}

void TestClientEndToEnd::init()
{
    if (m_failed)
        QSKIP("an earlier step failed");
}

void TestClientEndToEnd::cleanup()
{
    if (QTest::currentTestFailed())
    {
        m_failed = true;
        qWarning("boxes: %s", qPrintable(m_client.Command({"text", "tree_GroupBox"}, 5000)));
        qWarning("messages: %s", qPrintable(m_client.Messages()));
        qWarning("faxes uploaded to the server: %d", int(m_demo.UploadedIds().size()));
    }
    qInfo("%s ends at %.1f s", QTest::currentTestFunction(), m_clock.elapsed() / 1000.0);
}

// The first upload is cut off: once kPiecesBeforeStop of its pieces are in,
// the server goes down, dropping the client it is reading from.
void TestClientEndToEnd::StopServerAfterSomePieces()
{
    connect(&m_server, &FakeFaxServer::requestReceived, this,
            [this](int proInd, int msgType, int)
            {
                if (m_stopped || proInd != LINE_MSG_Fax_Up_Cont::kProInd ||
                    msgType != LINE_MSG_Fax_Up_Cont::kMsgType || ++m_pieces < kPiecesBeforeStop)
                    return;
                m_stopped = true;
                m_uploadedBeforeStop = m_demo.UploadedIds().size();
                // Once this piece has been handled.
                QTimer::singleShot(0, &m_server, &FakeFaxServer::Close);
            });
}

bool TestClientEndToEnd::ShowBox(const QString& caption, int rows)
{
    return m_client.Ok({"pick", "tree_GroupBox", caption}) &&
           m_client.Ok({"rows", "tree_FaxList", QString::number(rows)});
}

void TestClientEndToEnd::logInAndSyncTheBoxes()
{
    QVERIFY(m_client.Start());
    QVERIFY(m_client.LogIn(QString::fromLatin1(FakeFaxDemo::kAccount),
                           QString::fromLatin1(FakeFaxDemo::kPassword)));
    // The demo account's three received and two sent faxes.
    QVERIFY(m_client.Ok({"text", "tree_GroupBox", QStringLiteral("收件箱 (3)")}));
    QVERIFY(m_client.Ok({"text", "tree_GroupBox", QStringLiteral("已发送箱 (2)")}));
    QVERIFY(ShowBox(QStringLiteral("收件箱"), 3));
    QStringList callers;
    for (const QStringList& row : ListRows(m_client))
        callers << row.value(0);
    callers.sort();
    QCOMPARE(callers, (QStringList{"01088990003", kOpenedCaller, "075526880001"}));
}

// Viewing a fax whose image is still on the server fetches it, and its
// first page shows in the page view.
void TestClientEndToEnd::openAReceivedFax()
{
    const QList<QStringList> rows = ListRows(m_client);
    int index = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].value(0) == QLatin1String(kOpenedCaller))
            index = i;
    QVERIFY(index >= 0);
    const QString pages = rows[index].value(3);
    QVERIFY(m_client.Ok({"select", "tree_FaxList", QString::number(index)}));
    QVERIFY(m_client.Ok({"click", "CtlTbarLookOrStamp"}));
    QString page;
    QVERIFY(m_client.Ok({"text", "edt_Page", "1/"}, &page));
    QCOMPARE(page, QStringLiteral("1/") + pages);

    // What is shown is the server's image.
    {
        CObjFaxInfoDB db(UserDir());
        const SqlParams caller{SqlValue::Text(kOpenedCaller)};
        const int id = db.QueryInt("SELECT fax_seq_id FROM tb_RecvPool WHERE caller=?", caller);
        QFile image(GbkCodec::PathFromGbk(db.GetFaxFilePath(uint32_t(id), POOL_RECV)));
        QVERIFY(image.open(QIODevice::ReadOnly));
        const QByteArray bytes = image.readAll();
        QCOMPARE(bytes, m_demo.ImageOf(quint32(id)));
        QCOMPARE(QString::number(FaxImageFile::CountPages(bytes)), pages);
    }
    const QString picture = m_files.filePath(QStringLiteral("view.png"));
    QVERIFY(m_client.Ok({"grab", "scrollArea", picture}));
    const QImage view(picture);
    QVERIFY(!view.isNull());
    // Text of the page, not an empty pane.
    QVERIFY2(DarkPixels(view) > 300, qPrintable(QString::number(DarkPixels(view))));
}

// The compose window takes more than 32 numbers only because the server's
// answer to the upgrade query at login raised the limit to 40.
void TestClientEndToEnd::sendAPdfAndAPictureToFortyNumbers()
{
    const QString limit = m_client.Folder() + QStringLiteral("UpdateConfig.cfg");
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]
        {
            QFile file(limit);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("<MaxFSend>40<");
        }(),
        30000);
    QVERIFY(m_client.Ok({"click", "CtlTbarCreateFax"}));
    QVERIFY(m_client.Ok({"visible", "CdlgCreateFax"}));
    QVERIFY(m_client.Ok({"set", "CdlgCreateFax/edt_AddressSum", RecipientsText(m_numbers)}));
    QVERIFY(m_client.Ok({"set", "CdlgCreateFax/edt_Theme", QString::fromUtf8(kSubject)}));
    QVERIFY(m_client.Ok({"files", "CdlgCreateFax/CtlTbarAddAccessory",
                         m_files.filePath(QStringLiteral("offer.pdf")),
                         m_files.filePath(QStringLiteral("site.png"))}));
    QVERIFY(m_client.Ok({"click", "CdlgCreateFax/CtlTbarSendFax"}));
    // Converted and stored, the fax goes up: its pieces reach the server.
    QTRY_VERIFY_WITH_TIMEOUT(m_pieces > 0, 60000);
}

void TestClientEndToEnd::serverGoesDownDuringTheUpload()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_stopped, 60000);
    QCOMPARE(m_uploadedBeforeStop, 0);
    QVERIFY(m_client.Ok({"text", "QT_CdlgTessary", QStringLiteral("与服务器连接已断开")}));
    QVERIFY(m_server.Listen(m_port));
    // Logged in again by itself: the title names the account once more.
    QVERIFY(m_client.Ok({"text", "QT_CdlgTessary", QStringLiteral(" - demo")}));
    QTRY_COMPARE_WITH_TIMEOUT(m_demo.UploadedIds().size(), 2, 60000);
}

// A fax to several numbers waits in 正在发送 while the server sends it, and
// once every number has ended it is listed under 群发 with its totals.
void TestClientEndToEnd::sentBoxFollowsTheStates()
{
    QVERIFY(m_client.Ok({"text", "tree_GroupBox", QStringLiteral("正在发送 (2)")}));
    QVERIFY(ShowBox(QStringLiteral("正在发送"), 2));
    // Subject, first number starred, upload time, timed, total/sent/succeeded,
    // retries, size, pages.
    QList<QStringList> sending = ListRows(m_client);
    QCOMPARE(sending.size(), 2);
    std::sort(sending.begin(), sending.end(),
              [](const QStringList& a, const QStringList& b) { return a.value(1) < b.value(1); });
    const QString subject = QString::fromUtf8(kSubject);
    const QString pages = QString::number(kPdfPages + 1);
    const QString first = m_numbers.first() + QLatin1Char('*');
    const QString rest = m_numbers.value(kNumbersPerFax) + QLatin1Char('*');
    QCOMPARE(sending[0].mid(0, 2), (QStringList{subject, first}));
    QCOMPARE(sending[0].value(4), QStringLiteral("32/0/0"));
    QCOMPARE(sending[0].value(7), pages);
    QCOMPARE(sending[1].mid(0, 2), (QStringList{subject, rest}));
    QCOMPARE(sending[1].value(4), QStringLiteral("8/0/0"));
    QCOMPARE(sending[1].value(7), pages);

    m_demo.EndSends();
    // Ended, the two move under 群发, beside the demo account's own fax to
    // two numbers; its fax to one number stays in 发送成功. Each of the two
    // has a failed number, which 群发 tells; 发送失败 holds faxes to one
    // number.
    QVERIFY(m_client.Ok({"text", "tree_GroupBox", QStringLiteral("群发 (3)")}));
    QString boxes;
    QVERIFY(m_client.Ok({"text", "tree_GroupBox"}, &boxes));
    for (const char* caption : {"待发件箱 (0)", "已发送箱 (4)", "正在发送 (0)", "发送成功 (1)",
                                "发送失败 (0)", "群发 (3)"})
        QVERIFY2(boxes.contains(QString::fromUtf8(caption)), qPrintable(boxes));
    QVERIFY(ShowBox(QStringLiteral("群发"), 3));
    const QList<QStringList> mass = RowsWith(ListRows(m_client), 0, subject);
    QCOMPARE(mass.size(), 2);
    // Subject, first number starred, upload time, timed, and in place of
    // total/sent/succeeded how many numbers failed.
    QStringList totals;
    for (const QStringList& row : mass)
        totals << row.value(1) + QLatin1Char(' ') + row.value(4);
    totals.sort();
    // ...0044 is busy in the first fax, ...0055 does not answer in the second.
    QCOMPARE(totals, (QStringList{first + " 31/32 成功, 1 失败", rest + " 7/8 成功, 1 失败"}));

    // Every number as the server ended it, in the order given.
    CObjFaxInfoDB db(UserDir());
    const SqlParams bySubject{SqlValue::Text(GbkCodec::FromUnicode(subject))};
    sqlite3_stmt* stmt = db.PrepareQuery(
        "SELECT * FROM tb_SendPool WHERE fax_subject=? ORDER BY fax_seq_id", bySubject);
    QStringList numbers;
    QList<int> states;
    QList<int> expected;
    FAX_INFO_SEND row;
    while (db.StepSendPool(stmt, &row))
    {
        FAX_INFO_SEND whole;
        QVERIFY(db.SelectSendPool(row.fax_seq_id, &whole));
        QCOMPARE(int(whole.is_send_end), 1);
        for (const FAX_INFO_NUMBER& number : whole.numbers)
        {
            numbers << QString::fromStdString(number.num);
            states << number.state_code;
            expected << DemoSendProgress::FinalState(QByteArray::fromStdString(number.num));
        }
    }
    db.FinalizeQuery(stmt);
    QCOMPARE(numbers, m_numbers);
    QCOMPARE(states, expected);
    // ...0044 was busy, ...0055 did not answer.
    QCOMPARE(states.count(FAX_NUMBER_FAILED), 2);
    QCOMPARE(db.QueryInt("SELECT COUNT(*) FROM tb_CreatePool"), 0);
}

// One fax image, the 40 numbers once: a fax of 32 and one of 8, whatever
// the cut-off upload had sent before.
void TestClientEndToEnd::serverHoldsOneCopy()
{
    const QList<quint32> ids = m_demo.UploadedIds();
    QCOMPARE(ids.size(), 2);
    QCOMPARE(m_demo.NumbersOf(ids[0]), Latin1(m_numbers.mid(0, kNumbersPerFax)));
    QCOMPARE(m_demo.NumbersOf(ids[1]), Latin1(m_numbers.mid(kNumbersPerFax)));
    const QByteArray image = m_demo.ImageOf(ids[0]);
    QCOMPARE(m_demo.ImageOf(ids[1]), image);
    // The cut came in the middle of the first upload.
    QVERIFY(image.size() > kPiecesBeforeStop * kPieceBytes);

    const QString path = m_files.filePath(QStringLiteral("uploaded.tif"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(image) == image.size());
    file.close();
    const QList<TiffFixture::Tags> pages = TiffFixture::ReadTags(path);
    QCOMPARE(pages.size(), kPdfPages + 1);
    for (const TiffFixture::Tags& page : pages)
    {
        QCOMPARE(page.compression, 3); // CCITT Group 3
        QCOMPARE(page.width, 1728);
    }
    CObjFaxInfoDB db(UserDir());
    const SqlParams bySubject{SqlValue::Text(GbkCodec::FromUnicode(QString::fromUtf8(kSubject)))};
    QCOMPARE(db.QueryInt("SELECT COUNT(*) FROM tb_SendPool WHERE fax_subject=?", bySubject), 2);
}

QTEST_MAIN(TestClientEndToEnd)
#include "TestClientEndToEnd.moc"
