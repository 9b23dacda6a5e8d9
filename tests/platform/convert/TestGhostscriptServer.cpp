#include "CRenderlo.h"
#include "ConversionFixtures.h"
#include "GbkCodec.h"
#include "GhostscriptServer.h"
#include "ProgramRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <thread>

using namespace ConversionFixtures;

// The kept Ghostscripts: the pages they print are the pages a Ghostscript of
// its own prints, one serves document after document, side-by-side callers
// get one each, a document it cannot print leaves no broken one behind, one
// that hangs is killed at the time limit, each is renewed after a hundred
// documents, unused ones end, and one serves only jobs with its prologue.
// One counts a PDF's pages and prints a range of them, and a range does not
// outlast its job.
class TestGhostscriptServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void printsAsOneStartedForIt_data();
    void printsAsOneStartedForIt();
    void oneServesDocumentAfterDocument();
    void pageRangesAndCounts_data();
    void pageRangesAndCounts();
    void sideBySideCallersGetOneEach();
    void failureLeavesNothingBroken_data();
    void failureLeavesNothingBroken();
    void hangingOneIsKilledAtTheLimit();
    void renewedAfterAHundredDocuments();
    void unusedOnesEnd();
    void programsAreNeverRunThere();
    void preparedOneServesTheFirstDocument();
    void servesOnlyJobsWithItsPrologue();
    void warmedUpOneServesTheConverter();

private:
    GhostscriptServer::Job JobFor(const QString& pdf, const QString& output) const;
    bool PlainPrint(const QString& pdf, const QString& output) const;
    int Starts() const;
    QList<pid_t> Started() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_work;
    QString m_gs; // a Ghostscript that writes its pid, a line a start
};

namespace
{
const std::vector<std::string> kDevice = {"-sDEVICE=tiffg3", "-r204x196", "-g1728x2292",
                                          "-dFIXEDMEDIA",    "-dFitPage", "-dMaxStripSize=0"};

std::string Native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

bool IsAlive(pid_t pid)
{
    return ::kill(pid, 0) == 0;
}

// An empty output file, as the converter makes it before printing.
bool Touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}
} // namespace

void TestGhostscriptServer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_work = m_dir->path() + '/';
    m_gs = m_work + "gs";
    QVERIFY(MakeScript(m_gs, "echo $$ >> \"$(dirname \"$0\")/starts\"\nexec /usr/bin/gs \"$@\"\n"));
}

void TestGhostscriptServer::cleanup()
{
    GhostscriptServer::Shared().Stop();
}

GhostscriptServer::Job TestGhostscriptServer::JobFor(const QString& pdf,
                                                     const QString& output) const
{
    GhostscriptServer::Job job;
    job.ghostscript = Native(m_gs);
    job.options = kDevice;
    job.pdf = Native(pdf);
    job.output = Native(output);
    job.timeoutMs = 60000;
    return job;
}

bool TestGhostscriptServer::PlainPrint(const QString& pdf, const QString& output) const
{
    std::vector<std::string> args = {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE"};
    args.insert(args.end(), kDevice.begin(), kDevice.end());
    args.insert(args.end(), {"-sOutputFile=" + Native(output), "-f", Native(pdf)});
    return ProgramRunner::Run("/usr/bin/gs", args, 60000).Succeeded();
}

int TestGhostscriptServer::Starts() const
{
    return Started().size();
}

QList<pid_t> TestGhostscriptServer::Started() const
{
    QFile starts(m_work + "starts");
    QList<pid_t> pids;
    if (starts.open(QIODevice::ReadOnly))
        for (const QByteArray& line : starts.readAll().split('\n'))
            if (!line.isEmpty())
                pids << pid_t(line.toInt());
    return pids;
}

void TestGhostscriptServer::printsAsOneStartedForIt_data()
{
    // Names that PostScript or Ghostscript read specially must not matter.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("output");
    QTest::newRow("plain names") << "letter.pdf"
                                 << "letter.tif";
    QTest::newRow("parentheses and backslashes") << "a(b)\\c).pdf"
                                                 << "x(y\\.tif";
    QTest::newRow("per cent signs") << "100%.pdf"
                                    << "page%d.tif";
    QTest::newRow("Chinese and blanks") << "报价 单.pdf"
                                        << "传真 1.tif";
}

void TestGhostscriptServer::printsAsOneStartedForIt()
{
    QFETCH(QString, name);
    QFETCH(QString, output);
    QVERIFY(MakePdf(m_work + name, 3));
    QVERIFY(Touch(m_work + output));
    QCOMPARE(GhostscriptServer::Shared().Print(JobFor(m_work + name, m_work + output)),
             GhostscriptServer::Result::Done);
    QVERIFY(PlainPrint(m_work + name, m_work + "plain.tif"));
    QCOMPARE(ReadPages(m_work + output).size(), size_t(3));
    QCOMPARE(RawStrips(m_work + output), RawStrips(m_work + "plain.tif"));
}

void TestGhostscriptServer::oneServesDocumentAfterDocument()
{
    GhostscriptServer& server = GhostscriptServer::Shared();
    for (int pages = 1; pages <= 4; ++pages)
    {
        const QString pdf = m_work + QStringLiteral("doc%1.pdf").arg(pages);
        const QString tif = m_work + QStringLiteral("doc%1.tif").arg(pages);
        QVERIFY(MakePdf(pdf, pages));
        QVERIFY(Touch(tif));
        QCOMPARE(server.Print(JobFor(pdf, tif)), GhostscriptServer::Result::Done);
        QCOMPARE(ReadPages(tif).size(), size_t(pages));
    }
    QCOMPARE(Starts(), 1);
    QCOMPARE(server.Waiting(), size_t(1));
}

// Jobs one after the other on one Ghostscript: a range prints those pages
// as -dFirstPage/-dLastPage would, the whole document after it all pages.
void TestGhostscriptServer::pageRangesAndCounts_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("printed");
    QTest::newRow("pages 2 to 3 of 4") << 2 << 3 << 2;
    QTest::newRow("the last page") << 4 << 4 << 1;
    QTest::newRow("every page") << 0 << 0 << 4;
}

void TestGhostscriptServer::pageRangesAndCounts()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, printed);
    GhostscriptServer& server = GhostscriptServer::Shared();
    QVERIFY(MakePdf(m_work + "four.pdf", 4));
    int pages = 0;
    QCOMPARE(server.CountPages(JobFor(m_work + "four.pdf", QString()), &pages),
             GhostscriptServer::Result::Done);
    QCOMPARE(pages, 4);
    QVERIFY(Touch(m_work + "range.tif"));
    GhostscriptServer::Job range = JobFor(m_work + "four.pdf", m_work + "range.tif");
    range.firstPage = first;
    range.lastPage = last;
    QCOMPARE(server.Print(range), GhostscriptServer::Result::Done);
    QCOMPARE(ReadPages(m_work + "range.tif").size(), size_t(printed));
    if (first > 0)
    {
        std::vector<std::string> args = {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE"};
        args.insert(args.end(), kDevice.begin(), kDevice.end());
        args.insert(args.end(),
                    {"-dFirstPage=" + std::to_string(first), "-dLastPage=" + std::to_string(last),
                     "-sOutputFile=" + Native(m_work + "plain.tif"), "-f",
                     Native(m_work + "four.pdf")});
        QVERIFY(ProgramRunner::Run("/usr/bin/gs", args, 60000).Succeeded());
        QCOMPARE(RawStrips(m_work + "range.tif"), RawStrips(m_work + "plain.tif"));
    }
    QVERIFY(Touch(m_work + "whole.tif"));
    QCOMPARE(server.Print(JobFor(m_work + "four.pdf", m_work + "whole.tif")),
             GhostscriptServer::Result::Done);
    QCOMPARE(ReadPages(m_work + "whole.tif").size(), size_t(4));
    QCOMPARE(Starts(), 1);
}

void TestGhostscriptServer::sideBySideCallersGetOneEach()
{
    // Each Ghostscript waits (a minute at most) until four have started: a
    // caller that had to wait for another's would find it gone by then.
    QVERIFY(MakeScript(m_gs,
                       "dir=$(dirname \"$0\")\necho $$ >> \"$dir/starts\"\n"
                       "n=0\nwhile [ $(wc -l < \"$dir/starts\") -lt 4 ] && [ $n -lt 600 ]; do\n"
                       "  sleep 0.1; n=$((n + 1))\ndone\nexec /usr/bin/gs \"$@\"\n"));
    QVERIFY(MakePdf(m_work + "doc.pdf", 5));
    std::vector<GhostscriptServer::Result> results(4, GhostscriptServer::Result::Unavailable);
    std::vector<std::thread> callers;
    for (size_t i = 0; i < results.size(); ++i)
    {
        QVERIFY(Touch(m_work + QStringLiteral("out%1.tif").arg(i)));
        callers.emplace_back(
            [&, i]
            {
                results[i] = GhostscriptServer::Shared().Print(
                    JobFor(m_work + "doc.pdf", m_work + QStringLiteral("out%1.tif").arg(i)));
            });
    }
    for (std::thread& caller : callers)
        caller.join();
    for (size_t i = 0; i < results.size(); ++i)
    {
        QCOMPARE(results[i], GhostscriptServer::Result::Done);
        QCOMPARE(ReadPages(m_work + QStringLiteral("out%1.tif").arg(i)).size(), size_t(5));
    }
    QCOMPARE(Starts(), 4);
    QCOMPARE(GhostscriptServer::Shared().Waiting(), size_t(4));
}

void TestGhostscriptServer::failureLeavesNothingBroken_data()
{
    QTest::addColumn<QString>("document");
    QTest::newRow("damaged") << "bad.pdf";
    QTest::newRow("gone before it is printed") << "gone.pdf";
}

// A kept Ghostscript tells of a document as one started for it would, no
// page comes out, and the next document prints right (a Ghostscript that
// failed is ended, the next gets a fresh one).
void TestGhostscriptServer::failureLeavesNothingBroken()
{
    QFETCH(QString, document);
    GhostscriptServer& server = GhostscriptServer::Shared();
    QVERIFY(MakeCorruptPdf(m_work + "bad.pdf"));
    QVERIFY(MakePdf(m_work + "good.pdf", 2));
    QVERIFY(Touch(m_work + "bad.tif") && Touch(m_work + "good.tif"));
    QCOMPARE(server.Print(JobFor(m_work + "good.pdf", m_work + "good.tif")),
             GhostscriptServer::Result::Done);

    const bool plainPrints = PlainPrint(m_work + document, m_work + "plain.tif");
    const GhostscriptServer::Result result =
        server.Print(JobFor(m_work + document, m_work + "bad.tif"));
    QCOMPARE(result,
             plainPrints ? GhostscriptServer::Result::Done : GhostscriptServer::Result::Failed);
    if (document == "gone.pdf")
        QCOMPARE(result, GhostscriptServer::Result::Failed);
    QCOMPARE(ReadPages(m_work + "bad.tif").size(), size_t(0));
    QCOMPARE(server.Waiting(), size_t(plainPrints ? 1 : 0));
    QCOMPARE(server.Print(JobFor(m_work + "good.pdf", m_work + "good.tif")),
             GhostscriptServer::Result::Done);
    QCOMPARE(ReadPages(m_work + "good.tif").size(), size_t(2));
    QCOMPARE(Starts(), plainPrints ? 1 : 2);
}

// A Ghostscript that never finishes (here one that sleeps) is killed at the
// job's time limit, and the next job gets a fresh one.
void TestGhostscriptServer::hangingOneIsKilledAtTheLimit()
{
    QVERIFY(MakeScript(m_gs, "dir=$(dirname \"$0\")\necho $$ >> \"$dir/starts\"\n"
                             "if mkdir \"$dir/hung\" 2>/dev/null; then exec sleep 600; fi\n"
                             "exec /usr/bin/gs \"$@\"\n"));
    GhostscriptServer& server = GhostscriptServer::Shared();
    QVERIFY(MakePdf(m_work + "doc.pdf", 1));
    QVERIFY(Touch(m_work + "first.tif") && Touch(m_work + "second.tif"));
    GhostscriptServer::Job job = JobFor(m_work + "doc.pdf", m_work + "first.tif");
    job.timeoutMs = 1000;
    server.Prepare(job);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_work + "hung"), 30000);
    const pid_t hung = Started().value(0);
    QVERIFY(IsAlive(hung));

    QElapsedTimer took;
    took.start();
    QCOMPARE(server.Print(job), GhostscriptServer::Result::TimedOut);
    QVERIFY2(took.elapsed() >= job.timeoutMs, qPrintable(QString::number(took.elapsed())));
    QVERIFY(!IsAlive(hung)); // killed and reaped
    QCOMPARE(server.Waiting(), size_t(0));

    QCOMPARE(server.Print(JobFor(m_work + "doc.pdf", m_work + "second.tif")),
             GhostscriptServer::Result::Done);
    QCOMPARE(ReadPages(m_work + "second.tif").size(), size_t(1));
    QCOMPARE(Starts(), 2);
}

// Whatever documents leave behind, a Ghostscript is ended after its
// hundredth and the next document gets a fresh one.
void TestGhostscriptServer::renewedAfterAHundredDocuments()
{
    GhostscriptServer& server = GhostscriptServer::Shared();
    QVERIFY(MakePdf(m_work + "doc.pdf", 1));
    QVERIFY(Touch(m_work + "doc.tif"));
    const GhostscriptServer::Job job = JobFor(m_work + "doc.pdf", m_work + "doc.tif");
    for (int document = 1; document <= 100; ++document)
        QCOMPARE(server.Print(job), GhostscriptServer::Result::Done);
    QCOMPARE(Starts(), 1);
    QCOMPARE(server.Waiting(), size_t(0));
    QVERIFY(!IsAlive(Started().value(0)));

    QCOMPARE(server.Print(job), GhostscriptServer::Result::Done);
    QCOMPARE(ReadPages(m_work + "doc.tif").size(), size_t(1));
    QCOMPARE(Starts(), 2);
    QCOMPARE(server.Waiting(), size_t(1));
}

void TestGhostscriptServer::unusedOnesEnd()
{
    GhostscriptServer& server = GhostscriptServer::Shared();
    QVERIFY(MakePdf(m_work + "doc.pdf", 1));
    QVERIFY(Touch(m_work + "doc.tif"));
    server.SetIdleLimit(std::chrono::milliseconds(200));
    QCOMPARE(server.Print(JobFor(m_work + "doc.pdf", m_work + "doc.tif")),
             GhostscriptServer::Result::Done);
    QCOMPARE(server.Waiting(), size_t(1));
    QTRY_COMPARE_WITH_TIMEOUT(server.Waiting(), size_t(0), 5000);
    server.SetIdleLimit(std::chrono::minutes(1));
}

void TestGhostscriptServer::programsAreNeverRunThere()
{
    // A PostScript program that names itself a PDF would change the kept
    // Ghostscript for the documents after it: it is read as a PDF, and
    // prints nothing.
    QVERIFY(MakeText(m_work + "program.pdf",
                     "%!PS\n% %PDF-1.4\n/Helvetica findfont 20 scalefont setfont\n"
                     "100 100 moveto (hello) show showpage\n"));
    QVERIFY(Touch(m_work + "program.tif"));
    GhostscriptServer& server = GhostscriptServer::Shared();
    // Read as a PDF it has no page: printed, and nothing comes out.
    QCOMPARE(server.Print(JobFor(m_work + "program.pdf", m_work + "program.tif")),
             GhostscriptServer::Result::Done);
    QCOMPARE(ReadPages(m_work + "program.tif").size(), size_t(0));
    QVERIFY(PlainPrint(m_work + "program.pdf", m_work + "plain.tif"));
    QCOMPARE(ReadPages(m_work + "plain.tif").size(), size_t(1));
    // The same Ghostscript prints the next document as one of its own would.
    QVERIFY(MakePdf(m_work + "next.pdf", 2));
    QVERIFY(Touch(m_work + "next.tif"));
    QCOMPARE(server.Print(JobFor(m_work + "next.pdf", m_work + "next.tif")),
             GhostscriptServer::Result::Done);
    QVERIFY(PlainPrint(m_work + "next.pdf", m_work + "plain-next.tif"));
    QCOMPARE(RawStrips(m_work + "next.tif"), RawStrips(m_work + "plain-next.tif"));
    QCOMPARE(Starts(), 1);
}

void TestGhostscriptServer::preparedOneServesTheFirstDocument()
{
    // Started ahead (the user opened the compose window), once: the first
    // document then finds it waiting.
    GhostscriptServer& server = GhostscriptServer::Shared();
    server.Prepare(JobFor(QString(), QString()));
    server.Prepare(JobFor(QString(), QString()));
    QCOMPARE(server.Waiting(), size_t(1));
    QVERIFY(MakePdf(m_work + "doc.pdf", 2));
    QVERIFY(Touch(m_work + "doc.tif"));
    QCOMPARE(server.Print(JobFor(m_work + "doc.pdf", m_work + "doc.tif")),
             GhostscriptServer::Result::Done);
    QCOMPARE(ReadPages(m_work + "doc.tif").size(), size_t(2));
    QCOMPARE(Starts(), 1);
}

void TestGhostscriptServer::servesOnlyJobsWithItsPrologue()
{
    // The prologue sets how pages are placed: a Ghostscript that ran another
    // one would print the job's pages elsewhere.
    GhostscriptServer& server = GhostscriptServer::Shared();
    server.Prepare(JobFor(QString(), QString()));
    QVERIFY(MakePdf(m_work + "doc.pdf", 1));
    QVERIFY(Touch(m_work + "doc.tif"));
    GhostscriptServer::Job job = JobFor(m_work + "doc.pdf", m_work + "doc.tif");
    job.prologue = "/placed true def";
    QCOMPARE(server.Print(job), GhostscriptServer::Result::Done);
    QCOMPARE(ReadPages(m_work + "doc.tif").size(), size_t(1));
    QCOMPARE(Starts(), 2);
    QCOMPARE(server.Waiting(), size_t(2));
}

void TestGhostscriptServer::warmedUpOneServesTheConverter()
{
    // The compose window warms one up for the converter: it must be one the
    // converter's jobs take.
    RenderloOptions options;
    options.ghostscript = Native(m_gs);
    CRenderlo::WarmUp(options);
    QCOMPARE(GhostscriptServer::Shared().Waiting(), size_t(1));
    QVERIFY(MakePdf(m_work + "doc.pdf", 2));
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax", options), 0);
    QCOMPARE(renderlo.ConvertDoc(GbkCodec::PathToGbk(m_work + "doc.pdf").c_str(),
                                 GbkCodec::PathToGbk(m_work + "doc.tif").c_str()),
             0);
    QCOMPARE(ReadPages(m_work + "doc.tif").size(), size_t(2));
    QCOMPARE(Starts(), 1);
}

QTEST_GUILESS_MAIN(TestGhostscriptServer)
#include "TestGhostscriptServer.moc"
