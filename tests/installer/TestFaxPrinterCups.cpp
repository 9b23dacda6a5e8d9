// The fax printer in a print system of the test's own: documents printed
// with lp land, as PDF, in the printing user's inbox; refused jobs end with
// their reason in the job's log and leave nothing behind.

#include "CObjDocConvert.h"
#include "CRenderlo.h"
#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"
#include "OfficeProfile.h"
#include "PrivateCups.h"
#include "TessaryProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QtTest>

#include <memory>

#include <pwd.h>
#include <unistd.h>

namespace
{
// Big enough for the refusal row, far above what the small documents make.
constexpr qint64 kMaxJobBytes = 400 * 1024;

QString CurrentUser()
{
    const passwd* entry = getpwuid(geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// A PDF of the pages, each with its number in large type; with noise, one
// that no compression makes small.
void WritePdf(const QString& path, int pages, bool noise = false)
{
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(150);
    QPainter painter(&pdf);
    for (int page = 1; page <= pages; ++page)
    {
        if (page > 1)
            pdf.newPage();
        painter.setFont(QFont(QStringLiteral("Sans"), 48));
        painter.drawText(QRect(0, 0, 1000, 400), Qt::AlignCenter,
                         QStringLiteral("Page %1").arg(page));
        if (noise)
        {
            QImage image(600, 600, QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixel(x, y, QRandomGenerator::global()->generate());
            painter.drawImage(QRect(0, 400, 1000, 1000), image);
        }
    }
}

// An OpenDocument text with one line a page, each page after the first
// starting with a page break, so the page count is known.
bool WriteOdt(const QString& path, int pages)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    for (int page = 1; page <= pages; ++page)
    {
        QTextBlockFormat block;
        if (page > 1)
        {
            block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            cursor.insertBlock(block);
        }
        else
            cursor.setBlockFormat(block);
        cursor.insertText(QStringLiteral("Page %1 第%1页").arg(page));
    }
    QTextDocumentWriter writer(path, "odf");
    return writer.write(&document);
}

QStringList Documents(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
}

// A picture of the compose window, into the file the variable names (for
// looking at it; no check).
void GrabIfAsked(TessaryProcess& client, const char* variable)
{
    if (!qEnvironmentVariableIsEmpty(variable))
        client.Ok({"grab", "CdlgCreateFax", qEnvironmentVariable(variable)});
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestFaxPrinterCups : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void printedDocumentsReachTheInbox();
    void refusedJobs_data();
    void refusedJobs();
    void theClientOpensAComposeWindowPerJob();
    void aDocumentPrintedFromLibreOfficeOpensAComposeWindow();

private:
    // The real client against a fake server, logged in with the demo
    // account and watching the private print system's inbox root.
    struct Client
    {
        FakeFaxServer server;
        FakeFaxDemo demo{server};
        TessaryProcess process;
    };
    // With the user's inbox there, as after the user's first print, or not
    // yet (the client looks for it every few seconds).
    enum class Inbox
    {
        Made,
        NotYet
    };
    std::unique_ptr<Client> StartClient(Inbox inbox);
    // The compose window shows the subject and one PDF attachment, taken out
    // of the inbox, whose pages convert; its path in *attachment.
    void CheckComposeWindow(TessaryProcess& client, const QString& subject, int pages,
                            QString* attachment);

    PrivateCups m_cups;
    QTemporaryDir m_files;
};

void TestFaxPrinterCups::initTestCase()
{
    QString why;
    if (!m_cups.Start(kMaxJobBytes, &why))
        QSKIP(qPrintable(QStringLiteral("No private print system here (%1)").arg(why)));
}

// A PDF passes the filters as it is, a text file is made a PDF; each comes
// with its title, under a name of our own.
void TestFaxPrinterCups::printedDocumentsReachTheInbox()
{
    const QString pdf = m_files.filePath("offer.pdf");
    WritePdf(pdf, 3);
    const QString text = m_files.filePath("note.txt");
    QFile note(text);
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write("Delivery on Monday.\n送货时间：星期一。\n");
    note.close();

    QVERIFY(m_cups.Print(pdf, {"-t", "Offer 2026"}) > 0);
    QVERIFY(m_cups.Print(text, {"-t", "送货通知"}) > 0);
    const QString inbox = m_cups.Inbox(CurrentUser());
    QTRY_COMPARE_WITH_TIMEOUT(Documents(inbox).size(), 2, 60000);

    QStringList titles;
    for (const QString& document : Documents(inbox))
    {
        QVERIFY2(document.startsWith("job"), qPrintable(document));
        QVERIFY(Read(inbox + '/' + document).startsWith("%PDF-"));
        titles << QString::fromUtf8(
            Read(inbox + '/' + QFileInfo(document).completeBaseName() + ".title"));
    }
    QCOMPARE(titles, QStringList({"Offer 2026", "送货通知"}));
}

// Printing in another user's name is refused by the print system itself
// (the queue's authenticated policy): the job never reaches the backend. A
// job too large is cancelled by the backend with its reason.
void TestFaxPrinterCups::refusedJobs_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("large");
    QTest::addColumn<QString>("reason"); // in the job's log; "" when lp is refused
    QTest::newRow("another user") << QStringList{"-U", "nobody"} << false << "";
    QTest::newRow("unknown user") << QStringList{"-U", "no-such-user-29"} << false << "";
    QTest::newRow("user as a path") << QStringList{"-U", "../" + CurrentUser()} << false << "";
    QTest::newRow("too large") << QStringList() << true
                               << "Print job refused: larger than " +
                                      QString::number(kMaxJobBytes) + " bytes";
}

void TestFaxPrinterCups::refusedJobs()
{
    QFETCH(QStringList, options);
    QFETCH(bool, large);
    QFETCH(QString, reason);
    const QString pdf = m_files.filePath("refused.pdf");
    WritePdf(pdf, large ? 3 : 1, large);
    const QStringList before =
        QDir(m_cups.InboxRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const QStringList documentsBefore = Documents(m_cups.Inbox(CurrentUser()));

    QString refusal;
    const int job = m_cups.Print(pdf, options, &refusal);
    if (reason.isEmpty())
    {
        QVERIFY2(job == 0, qPrintable(QString::number(job)));
        QVERIFY2(!refusal.isEmpty(), "lp said nothing");
    }
    else
    {
        QVERIFY(job > 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_cups.IsJobDone(job), 60000);
        const QString log = m_cups.JobLog(job).join('\n');
        QVERIFY2(log.contains(reason), qPrintable(log));
        QVERIFY2(log.contains("Job canceled"), qPrintable(log));
    }
    QCOMPARE(QDir(m_cups.InboxRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), before);
    QCOMPARE(Documents(m_cups.Inbox(CurrentUser())), documentsBefore);
}

// The real client, logged in, watching its inbox: each job printed opens a
// compose window with the PDF attached (its pages convert) and the job's
// title as the subject. Also how long a 10-page document takes from lp to
// the window.
void TestFaxPrinterCups::theClientOpensAComposeWindowPerJob()
{
    const std::unique_ptr<Client> started = StartClient(Inbox::Made);
    QVERIFY(started);
    TessaryProcess& client = started->process;

    const QString pdf = m_files.filePath("ten.pdf");
    WritePdf(pdf, 10);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(m_cups.Print(pdf, {"-t", "Price list 价目表"}) > 0);
    QVERIFY(client.Ok({"visible", "CdlgCreateFax"}, nullptr, 60000));
    qInfo("print to window, 10 pages: %lld ms", clock.elapsed());
    QString attachment;
    CheckComposeWindow(client, "Price list 价目表", 10, &attachment);
    if (QTest::currentTestFailed())
        return;

    // A second job opens a window of its own; the first keeps its document.
    QVERIFY(m_cups.Print(pdf, {"-t", "second"}) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(
        QDir(client.Folder() + "users/demo/files/printed").entryList({"*.pdf"}).size(), 2, 60000);
    QCOMPARE(Documents(m_cups.Inbox(CurrentUser())), QStringList());
    QVERIFY(QFile::exists(attachment));
    GrabIfAsked(client, "FAX_PRINT_SHOT");
}

// "Print" in an office program: LibreOffice, with a profile of the test's
// own, prints a text document to the fax printer of the private print
// system, and the running client opens it, titled with the document's name.
// The user's first print: the client finds the inbox the backend makes.
void TestFaxPrinterCups::aDocumentPrintedFromLibreOfficeOpensAComposeWindow()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice is not installed");
    const QString odt = m_files.filePath("letter.odt");
    QVERIFY(WriteOdt(odt, 3));
    const std::unique_ptr<Client> started = StartClient(Inbox::NotYet);
    QVERIFY(started);
    TessaryProcess& client = started->process;

    QProcess office;
    const QString profile = m_files.filePath("office-profile");
    OfficeProfile::Prepare(profile, QFile::encodeName(soffice).toStdString());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), m_cups.Socket());
    const QString userInstallation = QString::fromStdString(OfficeProfile::Environment(profile));
    env.insert(userInstallation.section('=', 0, 0), userInstallation.section('=', 1));
    office.setProcessEnvironment(env);
    office.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    office.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--pt"),
                           QStringLiteral("eFax"), odt});
    // Events keep running meanwhile: the fake server answers the client.
    QTRY_VERIFY_WITH_TIMEOUT(office.state() == QProcess::NotRunning, 120000);
    QCOMPARE(office.exitCode(), 0);
    const bool opened = client.Ok({"visible", "CdlgCreateFax"}, nullptr, 60000);
    QVERIFY2(opened, qPrintable("no compose window; LibreOffice printed nothing to the print "
                                "system (one without printing, such as the -nogui packages?): " +
                                QString::fromLocal8Bit(office.readAll())));
    qInfo("LibreOffice's print to window: %lld ms", clock.elapsed());
    QString attachment;
    CheckComposeWindow(client, "letter.odt", 3, &attachment);
    GrabIfAsked(client, "FAX_OFFICE_PRINT_SHOT");
}

std::unique_ptr<TestFaxPrinterCups::Client> TestFaxPrinterCups::StartClient(Inbox inbox)
{
    // What earlier jobs left waits no more.
    const QString folder = m_cups.Inbox(CurrentUser());
    QDir(folder).removeRecursively();
    if (inbox == Inbox::Made &&
        (!QDir().mkpath(folder) ||
         !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)))
        return nullptr;
    auto client = std::make_unique<Client>();
    if (!client->server.Listen())
        return nullptr;
    client->process.PointAt(client->server.Port());
    qputenv("TESSARYFAX_SPOOL", m_cups.InboxRoot().toLocal8Bit());
    if (!client->process.Start() ||
        !client->process.LogIn(FakeFaxDemo::kAccount, FakeFaxDemo::kPassword) ||
        !client->process.Ok({"visible", "tree_GroupBox"}))
        return nullptr;
    return client;
}

void TestFaxPrinterCups::CheckComposeWindow(TessaryProcess& client, const QString& subject,
                                            int pages, QString* attachment)
{
    QString shown;
    QVERIFY(client.Ok({"text", "CdlgCreateFax/edt_Theme"}, &shown));
    QCOMPARE(shown, subject);
    QVERIFY(client.Ok({"text", "CdlgCreateFax/lst_FileSum"}, attachment));
    QVERIFY2(attachment->endsWith(".pdf") && QFile::exists(*attachment), qPrintable(*attachment));
    // Taken out of the inbox, into the user's own folder.
    QCOMPARE(Documents(m_cups.Inbox(CurrentUser())), QStringList());
    QVERIFY2(attachment->startsWith(client.Folder() + "users/demo/files/printed/"),
             qPrintable(*attachment));

    const QString tiff = m_files.filePath("printed.tif");
    QFile::remove(tiff);
    QCOMPARE(CObjDocConvert::ConvertOne(attachment->toStdString(), tiff.toStdString()), 0);
    QCOMPARE(CRenderlo().GetTiffPageCount(tiff.toUtf8().constData()), pages);
}

QTEST_MAIN(TestFaxPrinterCups)
#include "TestFaxPrinterCups.moc"
