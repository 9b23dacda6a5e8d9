// The cover page and the send report through the real client against the
// fake fax server's demo account, driven through its windows: the sender
// and automatic reports set in the options dialog, a fax composed with the
// business cover to two numbers of which the demo fails one, the cover seen
// on the server's copy of the fax, the report saved by itself once the fax
// has ended, and the report window saving the same report on request.
//
// With COVER_SHOTS_DIR set, the compose window and the report window are
// also saved there as pictures to look at.

#include "CObjFaxInfoDB.h"
#include "ConversionFixtures.h"
#include "CoverTemplate.h"
#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"
#include "FaxImageFile.h"
#include "GbkCodec.h"
#include "TessaryProcess.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace ConversionFixtures;

namespace
{
const char* const kSubject = "封面测试";
const QString kTemplates = QStringLiteral(FAX_SOURCE_DIR "/Resources/Cover/");

QString PdfText(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    return process.waitForFinished(30000) ? QString::fromUtf8(process.readAllStandardOutput())
                                          : QString();
}

// Where a window's picture goes: the shots folder when one is given.
QString ShotPath(const QTemporaryDir& files, const QString& name)
{
    const QString shots = qEnvironmentVariable("COVER_SHOTS_DIR");
    return shots.isEmpty() ? files.filePath(name) : QDir(shots).filePath(name);
}
} // namespace

class TestCoverAndReport : public QObject
{
    Q_OBJECT

public:
    TestCoverAndReport() : m_demo(m_server) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void logInAndSetTheOptions();
    void composeWithACover();
    void serverCopyStartsWithTheCover();
    void reportSavedForTheFailedNumber();
    void reportWindowSavesAndShows();

private:
    QString ReportFolder() const { return m_files.filePath(QStringLiteral("reports")); }

    FakeFaxServer m_server;
    FakeFaxDemo m_demo;
    TessaryProcess m_client;
    QTemporaryDir m_files;
    quint32 m_faxId = 0;
    bool m_failed = false;
};

void TestCoverAndReport::initTestCase()
{
    m_demo.SetSendStepMs(200);
    m_demo.SetMaxFaxNumbers(10);
    QVERIFY(m_server.Listen());
    m_client.PointAt(m_server.Port());
    QVERIFY(ConversionFixtures::MakePdf(m_files.filePath(QStringLiteral("offer.pdf")), 2));
    QVERIFY(QDir().mkpath(ReportFolder()));
}

void TestCoverAndReport::init()
{
    if (m_failed)
        QSKIP("an earlier step failed");
}

void TestCoverAndReport::cleanup()
{
    if (QTest::currentTestFailed())
    {
        m_failed = true;
        qWarning("messages: %s", qPrintable(m_client.Messages()));
    }
}

// The sender's name and phone and failures-only reports to a folder, as a
// user sets them in the options dialog.
void TestCoverAndReport::logInAndSetTheOptions()
{
    QVERIFY(m_client.Start());
    QVERIFY(m_client.LogIn(QString::fromLatin1(FakeFaxDemo::kAccount),
                           QString::fromLatin1(FakeFaxDemo::kPassword)));
    QVERIFY(m_client.Ok({"text", "tree_GroupBox", QStringLiteral("已发送箱 (2)")}));
    QVERIFY(m_client.Ok({"click", "CtlMenuOptionSeting"}));
    QVERIFY(m_client.Ok({"visible", "CdlgSysOption"}));
    QVERIFY(m_client.Ok({"set", "CoverReportPage/edt_SenderName", QStringLiteral("王工")}));
    QVERIFY(
        m_client.Ok({"set", "CoverReportPage/edt_SenderPhone", QStringLiteral("0755-26881234")}));
    QVERIFY(m_client.Ok({"click", "CoverReportPage/radio_ReportFailed"}));
    QVERIFY(m_client.Ok({"set", "CoverReportPage/edt_ReportFolder", ReportFolder()}));
    QVERIFY(m_client.Ok({"click", "CdlgSysOption/btn_Ok"}));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]
        {
            QFile user(m_client.Folder() + QStringLiteral("users/demo/user.xml"));
            return user.open(QIODevice::ReadOnly) && user.readAll().contains("0755-26881234");
        }(),
        10000);
}

void TestCoverAndReport::composeWithACover()
{
    // Two numbers in one fax only once the login's upgrade answer allows it.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]
        {
            QFile file(m_client.Folder() + QStringLiteral("UpdateConfig.cfg"));
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("<MaxFSend>10<");
        }(),
        30000);
    QVERIFY(m_client.Ok({"click", "CtlTbarCreateFax"}));
    QVERIFY(m_client.Ok({"visible", "CdlgCreateFax"}));
    QVERIFY(m_client.Ok({"set", "CdlgCreateFax/edt_AddressSum",
                         QStringLiteral("张经理<075588123456>;<075512340044>;")}));
    QVERIFY(m_client.Ok({"set", "CdlgCreateFax/edt_Theme", QString::fromUtf8(kSubject)}));
    QVERIFY(m_client.Ok({"files", "CdlgCreateFax/CtlTbarAddAccessory",
                         m_files.filePath(QStringLiteral("offer.pdf"))}));
    QVERIFY(m_client.Ok({"set", "CdlgCreateFax/combo_Cover", QStringLiteral("商务")}));
    QVERIFY(m_client.Ok({"set", "CdlgCreateFax/edt_CoverNote",
                         QStringLiteral("请于周五前确认。 Please confirm by Friday.")}));
    // The preview is drawn a moment after the last change: at once here
    // (the call is queued before the grab).
    QVERIFY(m_client.Ok({"call", "CdlgCreateFax/CoverPanel", "RedrawNow"}));
    const QString shot = ShotPath(m_files, QStringLiteral("compose-cover.png"));
    QVERIFY(m_client.Ok({"grab", "CdlgCreateFax", shot}));
    QVERIFY(!QImage(shot).isNull());
    QVERIFY(m_client.Ok({"click", "CdlgCreateFax/CtlTbarSendFax"}));
    QTRY_VERIFY_WITH_TIMEOUT(!m_demo.UploadedIds().isEmpty(), 60000);
    m_faxId = m_demo.UploadedIds().first();
}

// The server's copy: three pages, the first the business cover naming both
// numbers, the subject, the note, the sender and the pages.
void TestCoverAndReport::serverCopyStartsWithTheCover()
{
    const QByteArray image = m_demo.ImageOf(m_faxId);
    const QString served = m_files.filePath(QStringLiteral("served.tif"));
    QFile file(served);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(image) == image.size());
    file.close();
    QCOMPARE(FaxImageFile::CountPages(served), 3);
    QString error;
    const CoverTemplate cover =
        CoverTemplate::Load(kTemplates + QStringLiteral("business.xml"), &error);
    QVERIFY2(cover.IsValid(), qPrintable(error));
    const QMap<QString, QString> fields = {
        {QStringLiteral("to"), QStringLiteral("多个收件人 (2 个号码)")},
        {QStringLiteral("subject"), QString::fromUtf8(kSubject)},
        {QStringLiteral("note"), QStringLiteral("请于周五前确认。 Please confirm by Friday.")},
        {QStringLiteral("sender"), QStringLiteral("王工")},
        {QStringLiteral("phone"), QStringLiteral("0755-26881234")},
        {QStringLiteral("account"), QStringLiteral("demo")},
        {QStringLiteral("pages"), QStringLiteral("3")},
    };
    const QImage expected = cover.Render(fields);
    const QImage page = ReadPageImage(served, 0);
    for (auto field = fields.begin(); field != fields.end(); ++field)
    {
        const double likeness = GlyphLikeness(page, expected, cover.FieldBox(field.key()));
        QVERIFY2(likeness > 0.95, qPrintable(field.key() + QStringLiteral(" %1").arg(likeness)));
    }
}

// The demo fails the number ending in 44: once the fax has ended, its
// report is in the folder, naming that number as failed with its reason.
void TestCoverAndReport::reportSavedForTheFailedNumber()
{
    QVERIFY(m_client.Ok({"pick", "tree_GroupBox", QStringLiteral("正在发送")}));
    const QString report =
        QDir(ReportFolder()).filePath(QStringLiteral("发送报告_%1.pdf").arg(m_faxId));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(report), 60000);
    const QString text = PdfText(report);
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("075512340044 +发送失败 +\\S+"))),
             qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("075588123456 +发送成功"))),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("主题: ") + QString::fromUtf8(kSubject)));
    QVERIFY(text.contains(QStringLiteral("页数: 3")));
}

// 发送报告 on the fax's row opens the report, which saves on request.
void TestCoverAndReport::reportWindowSavesAndShows()
{
    QVERIFY(m_client.Ok({"pick", "tree_GroupBox", QStringLiteral("群发")}));
    QVERIFY(m_client.Ok({"rows", "tree_FaxList", "1"}));
    QString answer;
    QVERIFY(m_client.Ok({"items", "tree_FaxList"}, &answer));
    const QJsonArray rows = QJsonDocument::fromJson(answer.toUtf8()).array();
    int index = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].toArray().at(0).toString() == QString::fromUtf8(kSubject))
            index = i;
    QVERIFY2(index >= 0, qPrintable(answer));
    QVERIFY(m_client.Ok({"select", "tree_FaxList", QString::number(index)}));
    QVERIFY(m_client.Ok({"click", "action_SendReport"}));
    QVERIFY(m_client.Ok({"visible", "CdlgSendReport"}));
    const QString shot = ShotPath(m_files, QStringLiteral("send-report.png"));
    QVERIFY(m_client.Ok({"grab", "CdlgSendReport", shot}));
    QVERIFY(!QImage(shot).isNull());
    const QString saved = m_files.filePath(QStringLiteral("mine.pdf"));
    QVERIFY(m_client.Ok({"files", "CdlgSendReport/btn_Save", saved}));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(saved), 10000);
    QVERIFY(PdfText(saved).contains(QStringLiteral("075512340044")));
}

QTEST_MAIN(TestCoverAndReport)
#include "TestCoverAndReport.moc"
