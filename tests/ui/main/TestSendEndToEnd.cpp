// Composing and sending through the whole client against the fake fax
// server's demo account: the real hub wiring, controller and windows, the
// attachments converted by the real converter (Ghostscript), the upload over
// TCP. And a client killed during its upload: after a restart the fax waits
// in the outbox, goes once, and the server holds one copy.

#include "ClientFixture.h"

#include "CObjConfig.h"
#include "CObjFaxInfoDB.h"
#include "CdlgCreateFax.h"
#include "CobjTaskPool.h"
#include "ConversionFixtures.h"
#include "CoverPanel.h"
#include "CoverSheet.h"
#include "DemoSendProgress.h"
#include "FaxNumberList.h"
#include "GbkCodec.h"
#include "SendReportSettings.h"
#include "TiffFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>

#include <csignal>
#include <sys/wait.h>

namespace
{
// One upload as the server received it: the numbers of its announcements
// and the content of its pieces.
struct ReceivedUpload
{
    QStringList numbers;
    QByteArray content;
    bool complete = false;
};

QList<ReceivedUpload> Uploads(const FakeFaxServer& server)
{
    QList<ReceivedUpload> uploads;
    bool streaming = false;
    for (const FakeFaxRequest& request : server.Requests())
    {
        LINE_MSG_Fax_Up_Info info;
        LINE_MSG_Fax_Up_Cont piece;
        if (request.Is<LINE_MSG_Fax_Up_Info>() && request.Unpack(info))
        {
            if (streaming || uploads.isEmpty() || uploads.last().complete)
                uploads.append(ReceivedUpload());
            streaming = false;
            for (const LINE_IE_RAW& called : info.called)
                uploads.last().numbers.append(QString::fromStdString(called.data));
        }
        else if (request.Is<LINE_MSG_Fax_Up_Cont>() && request.Unpack(piece) && !uploads.isEmpty())
        {
            streaming = true;
            uploads.last().content += QByteArray::fromStdString(piece.fax_content.data);
            uploads.last().complete = piece.fax_content.last_piece != 0;
        }
    }
    return uploads;
}

CdlgCreateFax* OpenNewFax(CObjControl* control)
{
    control->Ctl_CreateNewFax();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<CdlgCreateFax*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

QString Recipients(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("<0755%1>;").arg(88000000 + i);
    return text;
}

// The fax TIFF as the server got it, page by page.
QList<TiffFixture::Tags> PagesOf(const QByteArray& tiff)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("fax.tif")));
    if (!file.open(QIODevice::WriteOnly) || file.write(tiff) != tiff.size())
        return {};
    file.close();
    return TiffFixture::ReadTags(file.fileName());
}
} // namespace

class TestSendEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void pdfAndPictureToSeventyNumbers();
    void coverPageSentAndReportOfAFailedNumberSaved();
    void clientKilledDuringTheUploadLosesNothing();
};

// A PDF of two pages and a picture, sent to 70 numbers: three faxes of 32,
// 32 and 6 numbers, each with the same G3 fax image of three pages; they
// leave the outbox for the sent box under the server's ids.
void TestSendEndToEnd::pdfAndPictureToSeventyNumbers()
{
    ClientFixture f;
    QVERIFY(f.LoginDemo());
    QTRY_VERIFY(f.hub->GetTaskPool()->GetTaskCount() == 0 && f.hub->IsSocketIdle());
    // The server's MaxFSend, which its upgrade answer would carry.
    GetConfig()->SetInt(CONFIG_MAX_FAX_NUMBERS, 100);
    const QString pdf = f.folder.FilePath(QStringLiteral("offer.pdf"));
    const QString png = f.folder.FilePath(QStringLiteral("photo.png"));
    QVERIFY(ConversionFixtures::MakePdf(pdf, 2));
    QVERIFY(ConversionFixtures::MakePhoto(png, 900, 600));
    f.server.ClearRequests();

    CdlgCreateFax* window = OpenNewFax(f.control);
    QVERIFY(window != nullptr);
    window->ui.edt_AddressSum->setPlainText(Recipients(70));
    window->ui.lst_FileSum->addItems({pdf, png});
    window->ui.CtlTbarSendFax->trigger();
    QVERIFY(f.messages.Texts().isEmpty());

    CObjFaxInfoDB* db = f.hub->GetFaxInfoDB();
    const SqlParams noSubject{SqlValue::Text(GbkCodec::FromUnicode(QStringLiteral("无主题")))};
    QTRY_VERIFY_WITH_TIMEOUT(
        db->QueryInt("SELECT COUNT(*) FROM tb_SendPool WHERE fax_subject=?", noSubject) == 3,
        60000);
    QTRY_COMPARE(f.hub->GetTaskPool()->GetTypeCount(TASK_SEND_FAX), 0);
    QCOMPARE(db->QueryInt("SELECT COUNT(*) FROM tb_CreatePool"), 0);

    const QList<ReceivedUpload> uploads = Uploads(f.server);
    QCOMPARE(uploads.size(), 3);
    QStringList all;
    const int counts[] = {32, 32, 6};
    for (int i = 0; i < 3; ++i)
    {
        QVERIFY(uploads[i].complete);
        QCOMPARE(uploads[i].numbers.size(), counts[i]);
        QCOMPARE(uploads[i].content, uploads[0].content);
        all += uploads[i].numbers;
    }
    QCOMPARE(all, SplitFaxNumbers(Recipients(70)));
    const QList<TiffFixture::Tags> pages = PagesOf(uploads[0].content);
    QCOMPARE(pages.size(), 3);
    for (const TiffFixture::Tags& page : pages)
    {
        QCOMPARE(page.compression, 3); // CCITT Group 3
        QCOMPARE(page.width, 1728);
    }

    // In the sent box under the server's ids with their numbers, and the
    // server's word on every number arrives with the box list; the
    // sending box is shown.
    const auto sentRows = [&]
    {
        QList<FAX_INFO_SEND> rows;
        sqlite3_stmt* stmt = db->PrepareQuery(
            "SELECT * FROM tb_SendPool WHERE fax_subject=? ORDER BY fax_seq_id", noSubject);
        FAX_INFO_SEND sent;
        while (db->StepSendPool(stmt, &sent))
        {
            rows.append(FAX_INFO_SEND());
            db->SelectSendPool(sent.fax_seq_id, &rows.last());
        }
        db->FinalizeQuery(stmt);
        return rows;
    };
    // Each number ends as the server tells: sent, or failed for a busy line.
    const auto statesArrived = [&]
    {
        for (const FAX_INFO_SEND& row : sentRows())
            for (const FAX_INFO_NUMBER& number : row.numbers)
                if (number.state_code !=
                    DemoSendProgress::FinalState(QByteArray::fromStdString(number.num)))
                    return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(statesArrived(), 30000);
    QList<int> numbers;
    for (const FAX_INFO_SEND& row : sentRows())
        numbers.append(int(row.numbers.size()));
    QCOMPARE(numbers, (QList<int>{32, 32, 6}));
    QVERIFY(
        f.window->ui.tree_GroupBox->currentItem()->text(0).contains(QStringLiteral("正在发送")));
}

// A fax with the business cover to two numbers, one of which the demo
// fails: the server's copy starts with the cover page, which names the
// recipients and the subject; when the fax has finished, the report is in
// the chosen folder and tells the failed number with its reason.
void TestSendEndToEnd::coverPageSentAndReportOfAFailedNumberSaved()
{
    ClientFixture f;
    QVERIFY(f.LoginDemo());
    QTRY_VERIFY(f.hub->GetTaskPool()->GetTaskCount() == 0 && f.hub->IsSocketIdle());
    GetConfig()->SetInt(CONFIG_MAX_FAX_NUMBERS, 100);
    CoverSheet::SetTemplateFolder(QStringLiteral(FAX_SOURCE_DIR "/Resources/Cover/"));
    QTemporaryDir reports;
    SendReportSettings settings;
    settings.mode = SendReportSettings::FailedOnly;
    settings.folder = reports.path();
    settings.Save();
    const QString pdf = f.folder.FilePath(QStringLiteral("offer.pdf"));
    QVERIFY(ConversionFixtures::MakePdf(pdf, 2));
    f.server.ClearRequests();

    CdlgCreateFax* window = OpenNewFax(f.control);
    QVERIFY(window != nullptr);
    window->ui.edt_AddressSum->setPlainText(QStringLiteral("张经理<075588123456>;<075512340044>;"));
    window->ui.edt_Theme->setText(QStringLiteral("封面测试"));
    window->ui.lst_FileSum->addItems({pdf});
    CoverPanel* panel = window->ui.coverPanel;
    panel->combo_Cover->setCurrentIndex(panel->combo_Cover->findData(QStringLiteral("business")));
    panel->edt_CoverNote->setPlainText(QStringLiteral("请于周五前确认 Please confirm by Friday"));
    window->ui.CtlTbarSendFax->trigger();
    QVERIFY(f.messages.Texts().isEmpty());

    CObjFaxInfoDB* db = f.hub->GetFaxInfoDB();
    const SqlParams subject{SqlValue::Text(GbkCodec::FromUnicode(QStringLiteral("封面测试")))};
    QTRY_VERIFY_WITH_TIMEOUT(
        db->QueryInt("SELECT COUNT(*) FROM tb_SendPool WHERE fax_subject=?", subject) == 1, 60000);
    const QList<ReceivedUpload> uploads = Uploads(f.server);
    QCOMPARE(uploads.size(), 1);
    QVERIFY(uploads[0].complete);
    QTemporaryDir copy;
    const QString served = copy.filePath(QStringLiteral("served.tif"));
    QFile file(served);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(uploads[0].content);
    file.close();
    QCOMPARE(PagesOf(uploads[0].content).size(), 3);
    // Page 1 is the cover drawn for this fax: the same as drawn here now.
    QString warning;
    const CoverTemplate cover = CoverSheet::TemplateNamed(QStringLiteral("business"), &warning);
    QVERIFY(warning.isEmpty());
    const QImage page = ConversionFixtures::ReadPageImage(served, 0);
    CoverSheet::Content content;
    content.to = QStringLiteral("多个收件人 (2 个号码)");
    content.subject = QStringLiteral("封面测试");
    content.note = QStringLiteral("请于周五前确认 Please confirm by Friday");
    content.pages = 3;
    const QImage expected = cover.Render(CoverSheet::Fields(content));
    for (const char* field : {"to", "subject", "note", "pages", "account"})
    {
        const QRect box = cover.FieldBox(QString::fromLatin1(field));
        QVERIFY2(ConversionFixtures::GlyphLikeness(page, expected, box) > 0.95, field);
    }
    // The sent box keeps what went up.
    FAX_INFO_SEND sent;
    sqlite3_stmt* stmt = db->PrepareQuery("SELECT * FROM tb_SendPool WHERE fax_subject=?", subject);
    QVERIFY(db->StepSendPool(stmt, &sent));
    db->FinalizeQuery(stmt);
    QCOMPARE(int(sent.fax_pages), 3);
    QFile kept(GbkCodec::PathFromGbk(db->GetFaxFilePath(sent.fax_seq_id, POOL_SEND)));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), uploads[0].content);

    // Once the fax has finished, its report is saved by itself.
    const QString report =
        QDir(reports.path()).filePath(QStringLiteral("发送报告_%1.pdf").arg(sent.fax_seq_id));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(report), 60000);
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), report, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString read = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(read.contains(QRegularExpression(QStringLiteral("075512340044 +发送失败"))),
             qPrintable(read));
    QVERIFY2(read.contains(QRegularExpression(QStringLiteral("075588123456 +发送成功"))),
             qPrintable(read));
    QVERIFY(read.contains(QStringLiteral("主题: 封面测试")));
}

// A child client composes and sends; it is killed (SIGKILL) once the
// server has some of its pieces, and the rest of that connection is lost
// with it. The fax waits in the outbox whole; a client started again sends
// it from the outbox dialog once, and the server holds that one copy.
void TestSendEndToEnd::clientKilledDuringTheUploadLosesNothing()
{
    QTemporaryDir program;
    const QString folder = program.path() + QLatin1Char('/');
    FakeFaxServer server;
    FakeFaxDemo demo(server);
    QVERIFY(server.Listen());
    QFile ip(folder + QStringLiteral("ip.txt"));
    QVERIFY(ip.open(QIODevice::WriteOnly));
    ip.write("127.0.0.1:" + QByteArray::number(server.Port()) + "\n");
    ip.close();
    const QString pdf = folder + QStringLiteral("contract.pdf");
    QVERIFY(ConversionFixtures::MakePdf(pdf, 3));

    const QString child =
        QCoreApplication::applicationDirPath() + QStringLiteral("/TessarySendChild");
    QProcess sender;
    sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    int pieces = 0;
    bool killed = false;
    server.OnRequest<LINE_MSG_Fax_Up_Cont>(
        [&](const LINE_MSG_Fax_Up_Cont&, const FakeFaxRequest&)
        {
            if (killed || ++pieces < 10)
                return;
            ::kill(pid_t(sender.processId()), SIGKILL);
            killed = true;
            server.DropConnection();
        });
    sender.start(child, {folder, QStringLiteral("compose"), pdf});
    QVERIFY(sender.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(killed, 60000);
    // Its end may already have been seen while the server was waited for.
    QTRY_VERIFY_WITH_TIMEOUT(sender.state() == QProcess::NotRunning, 10000);
    QCOMPARE(sender.exitStatus(), QProcess::CrashExit);

    // Nothing lost: the fax waits in the outbox with its whole image.
    const std::string userDir = GbkCodec::PathToGbk(folder + QStringLiteral("users/demo/"));
    const SqlParams contract{SqlValue::Text(GbkCodec::FromUnicode(QStringLiteral("合同")))};
    QByteArray image;
    {
        CObjFaxInfoDB db(userDir);
        FAX_INFO_CREATE fax;
        QVERIFY(db.SelectCreatePool(1, &fax));
        QCOMPARE(int(fax.Flags), int(LOCAL_BOX_WAIT_SEND));
        QCOMPARE(fax.called_nums, (std::vector<std::string>{"075512345678", "02087654321"}));
        QFile file(GbkCodec::PathFromGbk(db.GetFaxFilePath(1, POOL_CREATE)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        image = file.readAll();
        QVERIFY(image.size() > 10 * 800); // killed before its last piece
        QCOMPARE(uint32_t(image.size()), fax.fax_size);
        QCOMPARE(PagesOf(image).size(), 3);
        // The demo account's own sent faxes come with the box lists.
        QCOMPARE(db.QueryInt("SELECT COUNT(*) FROM tb_SendPool WHERE fax_subject=?", contract), 0);
    }

    // Started again: the outbox dialog sends it, once.
    FakeFaxDemo again(server); // answers uploads as the server does
    server.ClearRequests();
    QProcess resender;
    resender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    resender.start(child, {folder, QStringLiteral("outbox")});
    QVERIFY(resender.waitForStarted());
    // The server lives in this process: wait with its events running.
    QTRY_VERIFY_WITH_TIMEOUT(resender.state() == QProcess::NotRunning, 60000);
    QCOMPARE(resender.exitStatus(), QProcess::NormalExit);
    QCOMPARE(resender.exitCode(), 0);
    QStringList said; // what the child reports, among what the libraries print
    for (const QString& line : QString::fromUtf8(resender.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QStringLiteral("outbox:")) || line.startsWith(QStringLiteral("sent:")))
            said.append(line);
    QCOMPARE(said, (QStringList{"outbox: 1", "sent: 1"}));
    const QList<ReceivedUpload> uploads = Uploads(server);
    QCOMPARE(uploads.size(), 1);
    QVERIFY(uploads[0].complete);
    QCOMPARE(uploads[0].content, image);
    QCOMPARE(uploads[0].numbers, (QStringList{"075512345678", "02087654321"}));

    CObjFaxInfoDB db(userDir);
    QCOMPARE(db.QueryInt("SELECT COUNT(*) FROM tb_CreatePool"), 0);
    QCOMPARE(db.QueryInt("SELECT COUNT(*) FROM tb_SendPool WHERE fax_subject=?", contract), 1);
}

QTEST_MAIN(TestSendEndToEnd)
#include "TestSendEndToEnd.moc"
