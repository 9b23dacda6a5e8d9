#include "CMsgConvertDoc.h"
#include "CObjDocConvert.h"
#include "CObjMsgPool.h"
#include "CPrinterSelfTest.h"
#include "ConversionFixtures.h"
#include "ConvertThread.h"
#include "TempProgramFolder.h"

#include <QFile>
#include <QtTest>
#include <atomic>

using namespace ConversionFixtures;

// The virtual-printer self-test: once on the real tools with the compiled-in
// sample, and with stand-in tools whose printout has an exact size.
class TestPrinterSelfTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void sampleConvertsOnThisMachine();
    void withoutLibreOfficeTheServerConverts();
    void sizeWindow_data();
    void sizeWindow();
    void threadDeliversOnItsOwnThread();
    void resultReachesTheMessagePool();

private:
    // Stand-ins: a LibreOffice that writes some PDF, a Ghostscript that
    // writes a fax page padded to the length in the file "size".
    RenderloOptions FakeTools(qint64 printoutBytes);

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_tools;
};

// QtTest calls this before every slot, so assigning here replaces the previous folders and each
// test starts empty.
void TestPrinterSelfTest::init()
{
    m_folder = std::make_unique<TempProgramFolder>();
    m_tools = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->IsValid() && m_tools->isValid());
}

RenderloOptions TestPrinterSelfTest::FakeTools(qint64 printoutBytes)
{
    const QString dir = m_tools->path();
    // QVERIFY returns from the enclosing function on failure, which only compiles in a void
    // function, so the checks sit in a lambda inside this value-returning method.
    [&]
    {
        QVERIFY(MakeFaxTiff(dir + "/page.tif", 1, 40));
        // The page stays under 1 KiB so that every size in sizeWindow_data (the smallest is 1000
        // bytes) grows the page rather than cutting it.
        QVERIFY(QFileInfo(dir + "/page.tif").size() < 1024);
        QVERIFY(MakeText(dir + "/size", QByteArray::number(printoutBytes)));
        QVERIFY(MakeScript(dir + "/soffice",
                           R"SH(for a; do [ "$prev" = --outdir ] && out="$a"; prev="$a"; done
echo "%PDF-1.4 stand-in" > "$out/document.pdf"
)SH"));
        // A Python without LibreOffice's UNO module: the stand-in soffice is
        // run once for each document, the way it understands.
        QVERIFY(MakeScript(dir + "/python3", "exit 3\n"));
        // The page is copied to the -sOutputFile= target and then sized with truncate to the
        // number stored in "size", so the printout has exactly the requested length.
        QVERIFY(MakeScript(dir + "/gs", R"SH(d=$(dirname "$0")
for a; do case "$a" in -sOutputFile=*) out="${a#-sOutputFile=}";; esac; done
cp "$d/page.tif" "$out" && truncate -s "$(cat "$d/size")" "$out"
)SH"));
    }();
    RenderloOptions options;
    options.ghostscript = (dir + "/gs").toStdString();
    options.office = (dir + "/soffice").toStdString();
    options.python = (dir + "/python3").toStdString();
    return options;
}

void TestPrinterSelfTest::sampleConvertsOnThisMachine()
{
    CPrinterSelfTest test;
    QCOMPARE(test.RunInBackground(), 0);
    QVERIFY(test.CheckNow());
    // Nothing stays behind in the program folder.
    QCOMPARE(Leftovers(m_folder->Path(), {}), QStringList());
}

void TestPrinterSelfTest::withoutLibreOfficeTheServerConverts()
{
    RenderloOptions options;
    options.office = "no-such-office-suite";
    CPrinterSelfTest test;
    test.SetAgentOptions(options);
    // An office path that does not exist yields code 6 and a failed check.
    QCOMPARE(test.RunInBackground(), 6);
    QVERIFY(!test.CheckNow());
}

void TestPrinterSelfTest::sizeWindow_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("background");
    QTest::addColumn<bool>("check");
    // Sizes from 1024 to 30*1024-1 bytes pass CheckNow. RunInBackground keeps returning 0 up to
    // 31*1024-1 and returns 19 from 31*1024. So 30720 bytes still returns 0, but the check fails.
    QTest::newRow("0 KiB") << qint64(1000) << 0 << false;
    QTest::newRow("1 KiB") << qint64(1024) << 0 << true;
    QTest::newRow("29 KiB") << qint64(30 * 1024 - 1) << 0 << true;
    QTest::newRow("30 KiB") << qint64(30 * 1024) << 0 << false;
    QTest::newRow("30 KiB and more") << qint64(31 * 1024 - 1) << 0 << false;
    QTest::newRow("31 KiB") << qint64(31 * 1024) << 19 << false;
}

void TestPrinterSelfTest::sizeWindow()
{
    QFETCH(qint64, bytes);
    QFETCH(int, background);
    QFETCH(bool, check);
    CPrinterSelfTest test;
    test.SetAgentOptions(FakeTools(bytes));
    QCOMPARE(test.RunInBackground(), background);
    QCOMPARE(test.CheckNow(), check);
    // No row leaves a printout behind in the program folder.
    QVERIFY(!QFile::exists(m_folder->FilePath("virtualPrinter.tif")));
    QVERIFY(!QFile::exists(m_folder->FilePath("virtualPrinter.tiff")));
}

void TestPrinterSelfTest::threadDeliversOnItsOwnThread()
{
    // These are atomic because the callback writes them on the worker thread while this thread
    // reads them.
    std::atomic<int> deliveries{0};
    std::atomic<int> result{-1};
    std::atomic<bool> onWorker{false};
    CPrinterSelfTest test;
    test.SetAgentOptions(FakeTools(31 * 1024));
    QThread* const main = QThread::currentThread();
    ConvertThread thread(
        [&](int code)
        {
            ++deliveries;
            result = code;
            onWorker = QThread::currentThread() != main;
        },
        test);
    QSignalSpy finished(&thread, &ConvertThread::finished);
    thread.Start();
    QVERIFY(thread.IsRunning());
    QVERIFY(finished.wait(30000));
    QVERIFY(!thread.IsRunning());
    // The 31 KiB printout yields exactly one delivery, carrying code 19, made off the main thread.
    QCOMPARE(deliveries.load(), 1);
    QCOMPARE(result.load(), 19);
    QVERIFY(onWorker.load());
}

void TestPrinterSelfTest::resultReachesTheMessagePool()
{
    int type = -1;
    int result = -1;
    CObjMsgPool pool(
        [&](int kind, CMsgPoolType* message)
        {
            type = kind;
            result = static_cast<CMsgConvertDoc*>(message)->m_nResult;
        });
    CPrinterSelfTest test;
    test.SetAgentOptions(FakeTools(10 * 1024));
    // IntoPool queues the code as a message, and the callback sees it only when DispatchOne is
    // called.
    ConvertThread thread(ConvertThread::IntoPool(&pool), test);
    QSignalSpy finished(&thread, &ConvertThread::finished);
    thread.Start();
    QVERIFY(thread.IsRunning());
    QVERIFY(finished.wait(30000));
    QVERIFY(!thread.IsRunning());
    QCOMPARE(pool.Count(), 1);
    pool.DispatchOne();
    // A 10 KiB printout arrives as kind 2 with result 0.
    QCOMPARE(type, 2);
    QCOMPARE(result, 0);
}

QTEST_GUILESS_MAIN(TestPrinterSelfTest)
#include "TestPrinterSelfTest.moc"
