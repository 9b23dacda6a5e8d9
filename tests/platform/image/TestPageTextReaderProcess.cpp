// The client's end of the page reader, against the real tessary-page-text-reader
// and Tesseract and against stand-in readers that misbehave: one reader
// reads many pages, a page it cannot read fails alone, and a reader that
// garbles, cuts short, crashes or hangs is ended with the reason.

#include "FaxTiffWriter.h"
#include "ForeignOwner.h"
#include "PageTextReaderProcess.h"
#include "TextPage.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// FAX_BIN_DIR is a string literal from the build, pasted before the program name at compile time,
// so the path is fixed when the test is built.
QString ReaderProgram()
{
    return QStringLiteral(FAX_BIN_DIR "/tessary-page-text-reader");
}

// A bilevel page at fax resolution, as the reader gets it from a fax file.
QImage FaxPage(const QString& line)
{
    // ThresholdDither turns the page into one bit per pixel without dithering, so the text has
    // clean black and white edges.
    QImage page = TextPage(line).convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    // Qt stores resolution in dots per meter: 204 / 0.0254 is about 8031.5, which qRound makes
    // 8032, giving 204 dpi across and down.
    page.setDotsPerMeterX(qRound(204 / 0.0254));
    page.setDotsPerMeterY(qRound(204 / 0.0254));
    return page;
}

// A stand-in reader: a shell script.
QStringList Script(const char* script)
{
    // Passed as arguments to /bin/sh, this runs the text as a shell script with "-c"; inside it $$
    // is the shell's own process, which the crash row uses.
    return {QStringLiteral("-c"), QString::fromLatin1(script)};
}
} // namespace

class TestPageTextReaderProcess : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void oneReaderReadsThePages();
    void misbehavingReaderFailsThePage_data();
    void misbehavingReaderFailsThePage();
    void stopEndsThePageAtOnce();
    void readerThatDoesNotStart_data();
    void readerThatDoesNotStart();
    void readerOthersMayChangeIsNotRun_data();
    void readerOthersMayChangeIsNotRun();

private:
    // The folder and the three-page file in it last for every slot and are removed when the test
    // object goes.
    QTemporaryDir m_dir;
    QString m_image;
};

void TestPageTextReaderProcess::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The space in the file name checks that a path with spaces reaches the reader whole.
    m_image = m_dir.filePath(QStringLiteral("three pages.tif"));
    FaxTiffWriter writer(m_image.toStdString());
    QVERIFY(writer.AddImagePage(FaxPage(QStringLiteral("Quarterly invoice"))));
    QVERIFY(writer.AddImagePage(FaxPage(QStringLiteral("合同第三条违约金"))));
    // The same line scanned at three times the fax resolution: wider than a
    // page read whole.
    QImage scan = FaxPage(QStringLiteral("Overdue notice"));
    // Scaling the size by three triples both sides. With 612 = 3 × 204 dpi (about 24094 dots per
    // meter), the page keeps the physical size of a fax page but holds three times the pixels.
    scan = scan.scaled(scan.size() * 3);
    scan.setDotsPerMeterX(qRound(612 / 0.0254));
    scan.setDotsPerMeterY(qRound(612 / 0.0254));
    QVERIFY(writer.AddImagePage(scan));
    // Commit must succeed before any slot reads the file.
    QVERIFY(writer.Commit());
}

void TestPageTextReaderProcess::oneReaderReadsThePages()
{
    // A single reader object serves all five requests below. Start is never called here, so Read
    // must start the reader process itself.
    PageTextReaderProcess reader(ReaderProgram());
    const PageTextReaderProcess::Result first = reader.Read(m_image, 1);
    QVERIFY2(first.read, qPrintable(first.failure));
    QVERIFY2(first.text.contains(QStringLiteral("Quarterly invoice")), qPrintable(first.text));
    // The process id is taken after the first page and compared at the end. That proves the two
    // failures below did not end or replace the process.
    const qint64 pid = reader.ProcessId();
    QVERIFY(pid > 0);

    const PageTextReaderProcess::Result second = reader.Read(m_image, 2);
    QVERIFY2(second.read, qPrintable(second.failure));
    // Spaces are removed before the check, so spaces the reader puts between Chinese characters do
    // not matter.
    QVERIFY2(QString(second.text).remove(' ').contains(QStringLiteral("违约金")),
             qPrintable(second.text));
    // A page larger than a fax page is read scaled down, as it is shown.
    const PageTextReaderProcess::Result scanned = reader.Read(m_image, 3);
    QVERIFY2(scanned.read, qPrintable(scanned.failure));
    QVERIFY2(scanned.text.contains(QStringLiteral("Overdue notice")), qPrintable(scanned.text));
    // A page the reader cannot read fails alone: the reader stays.
    const PageTextReaderProcess::Result beyond = reader.Read(m_image, 4);
    QVERIFY(!beyond.read);
    QVERIFY2(beyond.failure.contains(QStringLiteral("has no page 4")), qPrintable(beyond.failure));
    // A file that does not exist fails the same way, with its own reason.
    const PageTextReaderProcess::Result missing = reader.Read(m_dir.filePath("gone.tif"), 1);
    QVERIFY(!missing.read);
    QVERIFY2(missing.failure.contains(QStringLiteral("no fax image")), qPrintable(missing.failure));
    QCOMPARE(reader.ProcessId(), pid);
}

void TestPageTextReaderProcess::misbehavingReaderFailsThePage_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("reason");
    QTest::newRow("garbled answer")
        << Script("echo READY; read r; echo Estimating resolution; exec sleep 600")
        << "answered \"Estimating resolution\"";
    QTest::newRow("text cut short")
        << Script("echo READY; read r; printf 'TEXT 100\\nabc'; exit 0") << "exit code 0";
    QTest::newRow("crashes") << Script("echo READY; read r; kill -SEGV $$") << "crashed";
    QTest::newRow("hangs") << Script("echo READY; read r; exec sleep 600") << "no answer in time";
    QTest::newRow("hangs mid-text")
        << Script("echo READY; read r; printf 'TEXT 100\\nabc'; exec sleep 600")
        << "no answer in time";
}

void TestPageTextReaderProcess::misbehavingReaderFailsThePage()
{
    QFETCH(QStringList, script);
    QFETCH(QString, reason);
    PageTextReaderProcess reader(QStringLiteral("/bin/sh"), script);
    // A small limit makes the two hanging rows fail soon instead of waiting on the 600-second
    // sleep.
    reader.SetPageTimeLimit(300);
    const PageTextReaderProcess::Result result = reader.Read(m_image, 1);
    QVERIFY(!result.read);
    QVERIFY2(result.failure.contains(reason), qPrintable(result.failure));
    // Every failure names the page and the file it was read from.
    QVERIFY2(result.failure.contains(QStringLiteral("page 1 of ") + m_image),
             qPrintable(result.failure));
    // Ended: the next page gets a reader of its own.
    QVERIFY(!reader.IsRunning());
    QCOMPARE(reader.ProcessId(), 0);
}

void TestPageTextReaderProcess::stopEndsThePageAtOnce()
{
    // A reader that would keep the page for the whole default time limit.
    PageTextReaderProcess reader(QStringLiteral("/bin/sh"),
                                 Script("echo READY; read r; exec sleep 600"));
    // The flag is shared with the reader and is set after Start but before Read. Read has to
    // notice it and end the page with "stopped" instead of waiting out the default limit.
    std::atomic<bool> stop{false};
    reader.SetStopFlag(&stop);
    QString error;
    // Starting first makes the reader running, and past READY, when the flag is set.
    QVERIFY(reader.Start(&error));
    stop = true;
    const PageTextReaderProcess::Result result = reader.Read(m_image, 1);
    QVERIFY(!result.read);
    QVERIFY2(result.failure.contains(QStringLiteral("stopped")), qPrintable(result.failure));
    QVERIFY(!reader.IsRunning());
}

void TestPageTextReaderProcess::readerThatDoesNotStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    // When the program is missing, the reason names its path.
    QTest::newRow("no program") << QStringLiteral("/nonexistent/tessary-page-text-reader")
                                << QStringList() << "/nonexistent/tessary-page-text-reader";
    // The real reader given a language it has no model for must refuse before it says READY.
    QTest::newRow("no model") << ReaderProgram()
                              << QStringList{QStringLiteral("--languages"),
                                             QStringLiteral("no_such_language")}
                              << "no Tesseract model no_such_language";
    QTest::newRow("ends at once") << QStringLiteral("/bin/sh") << Script("exit 3")
                                  << "did not start: the page reader ended (exit code 3)";
}

void TestPageTextReaderProcess::readerThatDoesNotStart()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    PageTextReaderProcess reader(program, arguments);
    QString error;
    QVERIFY(!reader.Start(&error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // A Read after a failed Start fails too and carries the same reason, and no process is left
    // running.
    const PageTextReaderProcess::Result result = reader.Read(m_image, 1);
    QVERIFY(!result.read);
    QVERIFY2(result.failure.contains(reason), qPrintable(result.failure));
    QVERIFY(!reader.IsRunning());
}

// A reader another user could change would read every fax with the code of
// that user: it and its folder must be this user's or root's, and writable
// by nobody else.
void TestPageTextReaderProcess::readerOthersMayChangeIsNotRun_data()
{
    // The rows cover the modes below. Write access for others or the group on the reader, or write
    // access for others on its folder, each stops the run, and so does a folder that belongs to
    // another user.
    QTest::addColumn<int>("readerMode");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("ownedByOther");
    QTest::addColumn<bool>("runs");
    QTest::newRow("ours, in a folder of ours") << 0700 << 0700 << false << true;
    QTest::newRow("others may write it") << 0757 << 0700 << false << false;
    QTest::newRow("its group may write it") << 0770 << 0700 << false << false;
    QTest::newRow("others may write its folder") << 0700 << 0777 << false << false;
    QTest::newRow("another user's") << 0755 << 0755 << true << false;
}

void TestPageTextReaderProcess::readerOthersMayChangeIsNotRun()
{
    QFETCH(int, readerMode);
    QFETCH(int, folderMode);
    QFETCH(bool, ownedByOther);
    QFETCH(bool, runs);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("programs"));
    const QString reader = folder + QStringLiteral("/reader");
    const QString ran = dir.filePath(QStringLiteral("reader ran"));
    QVERIFY(QDir().mkpath(folder));
    QFile script(reader);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script creates the marker file before it says READY. The marker then shows whether the
    // program was executed at all, not only what Start returned.
    script.write("#!/bin/sh\ntouch \"" + QFile::encodeName(ran) + "\"\necho READY\nread r\n");
    script.close();
    QCOMPARE(::chmod(QFile::encodeName(reader).constData(), mode_t(readerMode)), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
    ForeignOwner other;
    // That row can only be set up by handing the folder to another account, so it is skipped where
    // that cannot be done.
    if (ownedByOther && !other.Find())
        QSKIP("needs root and the user nobody to hand the reader to");
    if (ownedByOther)
        QVERIFY(other.TakeOver(folder));

    PageTextReaderProcess process(reader);
    QString error;
    QCOMPARE(process.Start(&error), runs);
    // Stop is called in both cases before the marker is checked.
    process.Stop();
    // The marker must exist exactly when the reader was expected to run. A refused reader must
    // never have been executed.
    QCOMPARE(QFile::exists(ran), runs);
    if (!runs)
        QVERIFY2(error.contains(QStringLiteral("not run: another user may change it")),
                 qPrintable(error));
}

QTEST_MAIN(TestPageTextReaderProcess)
#include "TestPageTextReaderProcess.moc"
