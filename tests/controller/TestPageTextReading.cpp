// Fax pages read in the background by the real tessary-page-text-reader and
// Tesseract into a real store: a word on page 2 finds its fax once read,
// turned off or paused nothing is read, a fax arriving while another is read
// is read after it, a fax read in part goes on at its next page after a
// restart, the reader keeps to one core and the least priority, and a reader
// that is killed, hangs or cannot start costs at most the page it was on.

#include "CObjFaxInfoDB.h"
#include "FaxSearch.h"
#include "FaxSearchIndex.h"
#include "FaxTiffWriter.h"
#include "GbkCodec.h"
#include "PageTextReading.h"
#include "PageTextWorker.h"
#include "TempUserFolder.h"
#include "TextPage.h"

#include <QtTest>

#include <atomic>
#include <memory>

#include <csignal>
#include <sys/types.h>

namespace
{
// The page as a standard-resolution fax has it (204 x 98 dpi, half its lines).
QImage FaxPage(const QString& line)
{
    // Stretches the rendered line to 1728 by 400 pixels, ignoring its aspect ratio since that is
    // the default of scaled(), and drops it to one bit per pixel, the form a bilevel fax TIFF page
    // holds.
    QImage mono = TextPage(line).scaled(1728, 400).convertToFormat(QImage::Format_Mono);
    // Qt stores resolution per metre, so dpi is divided by 0.0254 m per inch: 204 dpi gives
    // qRound(8031.5) = 8031 and 98 dpi gives qRound(3858.3) = 3858.
    mono.setDotsPerMeterX(qRound(204 / 0.0254));
    mono.setDotsPerMeterY(qRound(98 / 0.0254));
    return mono;
}

// Waits for the next emission, however long a loaded machine takes.
void WaitFor(QSignalSpy& spy, int count = 1)
{
    // There is no timeout, so a signal that never comes keeps the test waiting rather than failing
    // it. WaitForMoreEvents blocks until some event arrives, so a spy counting in another thread
    // needs a queued event in this thread to wake the loop.
    while (spy.count() < count)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QString ReaderProgram()
{
    // FAX_BIN_DIR is a build-time string macro that joins with the literal into one path.
    return QStringLiteral(FAX_BIN_DIR "/tessary-page-text-reader");
}

// Runs a word query against the store and returns the listId of each hit, in the order
// FaxSearch::Run gives them; an empty list means no fax matched.
QList<uint> Found(CObjFaxInfoDB& store, const char* words)
{
    FaxSearch::Query query;
    query.words = words;
    QList<uint> ids;
    for (const FaxSearch::Hit& hit : FaxSearch::Run(store, query))
        ids << hit.listId;
    return ids;
}
} // namespace

// QTest runs init before and cleanup after each private slot, so every test gets its own folder
// and store. The _data slots supply rows that the slot of the same name reads with QFETCH.
class TestPageTextReading : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void wordOnPage2FindsItsFax_data();
    void wordOnPage2FindsItsFax();
    void turnedOffNothingIsRead();
    void turnedOffWhileReadingKeepsNoMorePages_data();
    void turnedOffWhileReadingKeepsNoMorePages();
    void faxArrivingWhileReadingIsReadAfter();
    void pausedNothingIsHandedOverUntilResumed();
    void receivedFaxGoesAheadOfSentOnes();
    void pausedWorkerBeginsNoPage();
    void pagesAreReadOffTheWindowThread();
    void unreadableImageIsSkipped();
    void unreadFaxesAreFoundInTheFolders();
    void partlyReadFaxGoesOnAtItsNextPage_data();
    void partlyReadFaxGoesOnAtItsNextPage();
    void faxReadWhenTheClientQuitGoesOnAfterARestart();
    void readerKeepsToOneCoreAndTheLeastPriority();
    void killedReaderCostsOnlyItsPage();
    void hungReaderFailsThePageOnce();
    void quittingMidPageEndsTheReader();
    void readerThatCannotRunLeavesFaxesUnread_data();
    void readerThatCannotRunLeavesFaxesUnread();

private:
    // Stores a fax of the pool with an image of these lines, a page each.
    void AddFax(int pool, uint localId, const QStringList& pages);
    // Counts the pages of one fax that the store's search index holds, with or without text, as
    // the tests that keep a failed page without text show.
    int PagesRead(int pool, uint localId)
    {
        return m_store->SearchIndex().PagesRead(pool, localId);
    }
    // The lambda reads m_store when it is called, not when it is made, so it hands out whatever
    // store is open then, and it needs this test object to outlive the reading.
    PageTextReading::StoreSource Store()
    {
        return [this] { return m_store.get(); };
    }

    // Owns the temporary user folder the store opens in.
    std::unique_ptr<TempUserFolder> m_folder;
    // Opened inside m_folder's directory, so it must be released before the folder is.
    std::unique_ptr<CObjFaxInfoDB> m_store;
};

// A failed QVERIFY here returns from init, and QTest then skips the test function.
void TestPageTextReading::init()
{
    m_folder = std::make_unique<TempUserFolder>();
    QVERIFY(m_folder->IsValid());
    m_store = std::make_unique<CObjFaxInfoDB>(m_folder->Dir());
    QVERIFY(m_store->IsOpen());
}

void TestPageTextReading::cleanup()
{
    // The store goes first because its files live in the folder, which is removed when it is
    // reset.
    m_store.reset();
    m_folder.reset();
}

// Inserts a fax record into the received or sent pool, then writes a multi-page TIFF, one rendered
// line per page, at the file path the store gives for that record. A failed QVERIFY returns only
// from this helper, but the failure is still recorded for the running test.
void TestPageTextReading::AddFax(int pool, uint localId, const QStringList& pages)
{
    if (pool == POOL_RECV)
    {
        FAX_INFO_RECV fax;
        fax.fax_seq_id = localId;
        // An offset by local id gives each fax a distinct arrival time that rises with its id.
        fax.time_up = 1709251200 + localId;
        fax.fax_pages = pages.size();
        // This caller number is what the test of readers that cannot run searches for, finding
        // received faxes by a field other than page text.
        fax.caller = "075588123456";
        QVERIFY(m_store->InsertRecvPool(fax));
    }
    else
    {
        FAX_INFO_SEND fax;
        fax.fax_seq_id = localId;
        fax.time_up = 1709251200 + localId;
        fax.fax_subject = "quarterly";
        fax.user_name = "demo";
        fax.is_send_end = true;
        fax.success_mark = 1;
        FAX_INFO_NUMBER to;
        to.num = "02155550101";
        fax.numbers = {to};
        QVERIFY(m_store->InsertSendPool(fax));
    }
    // The store gives the path GBK-encoded, so it is turned into a QString before use. Its parent
    // folders may not exist yet, so they are made first.
    const QString path = GbkCodec::PathFromGbk(m_store->GetFaxFilePath(localId, pool));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    FaxTiffWriter writer(path.toStdString());
    for (const QString& line : pages)
        QVERIFY(writer.AddImagePage(FaxPage(line)));
    // Nothing is known to be written for the reader until Commit succeeds.
    QVERIFY(writer.Commit());
}

// One row per pool and script, so that both CJK and Latin text are recognised and found.
void TestPageTextReading::wordOnPage2FindsItsFax_data()
{
    QTest::addColumn<int>("pool");
    QTest::addColumn<QString>("page2");
    QTest::addColumn<QByteArray>("word");
    QTest::newRow("received, Chinese")
        << int(POOL_RECV) << QStringLiteral("合同第三条违约金") << QByteArray("违约金");
    QTest::newRow("sent, Latin") << int(POOL_SEND) << QStringLiteral("Quarterly invoice for March")
                                 << QByteArray("invoice");
}

void TestPageTextReading::wordOnPage2FindsItsFax()
{
    QFETCH(int, pool);
    QFETCH(QString, page2);
    QFETCH(QByteArray, word);
    // Local id 7 with two pages, the searched word only on page 2. Checking that it is not found
    // first shows that any later hit comes from the read page text.
    AddFax(pool, 7, {QStringLiteral("Cover page"), page2});
    QVERIFY(Found(*m_store, word.constData()).isEmpty());

    PageTextReading reading(Store(), ReaderProgram());
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    QSignalSpy progress(&reading, &PageTextReading::progress);
    // Add returns at once. The pages are read in the background and faxDone ends the wait.
    reading.Add(pool, 7);
    WaitFor(done);

    QCOMPARE(PagesRead(pool, 7), 2);
    // The expected list id is pool times 100000000 plus the local id, for example 7 in pool p
    // gives p·100000000+7. The received-fax tests further down expect the bare local id.
    QCOMPARE(Found(*m_store, word.constData()), QList<uint>{uint(pool) * 100000000u + 7u});
    // "2/2" was shown before the count went back to nothing.
    QVERIFY(progress.contains(QVariantList{2, 2}));
    // The last progress emission is {0, 0}, the count reset once the queue is empty.
    QCOMPARE(progress.last(), (QVariantList{0, 0}));
    QVERIFY(reading.IsIdle());
}

// Turned off before Add, so nothing is queued and the checks can be made at once with no wait.
void TestPageTextReading::turnedOffNothingIsRead()
{
    AddFax(POOL_RECV, 1, {QStringLiteral("Cover page")});
    PageTextReading reading(Store(), ReaderProgram());
    QSignalSpy progress(&reading, &PageTextReading::progress);
    reading.SetEnabled(false);
    reading.Add(POOL_RECV, 1);
    QVERIFY(reading.IsIdle());
    QVERIFY(progress.isEmpty());
    QCOMPARE(PagesRead(POOL_RECV, 1), 0);
}

void TestPageTextReading::turnedOffWhileReadingKeepsNoMorePages_data()
{
    QTest::addColumn<bool>("onAgain");
    QTest::newRow("turned off") << false;
    // As at a new login: pages on their way belong to the store before.
    QTest::newRow("off and on again at once") << true;
}

void TestPageTextReading::turnedOffWhileReadingKeepsNoMorePages()
{
    QFETCH(bool, onAgain);
    // Three pages give the reader time to be switched off partway through fax 1, and fax 2 is
    // still waiting in the queue then.
    AddFax(POOL_RECV, 1, {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    AddFax(POOL_RECV, 2, {QStringLiteral("four")});
    PageTextReading reading(Store(), ReaderProgram());
    QSignalSpy stored(&reading, &PageTextReading::pageStored);
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    reading.Add(POOL_RECV, 1);
    reading.Add(POOL_RECV, 2);
    // Turned off right after page 1 is stored. Page 2 may already be with the reader, but its text
    // must not be stored, so exactly one page of fax 1 counts.
    WaitFor(stored);
    reading.SetEnabled(false);
    reading.SetEnabled(onAgain);
    // The single faxDone is for fax 1. Fax 2 is dropped from the queue without being read, even
    // when reading is turned on again at once.
    WaitFor(done);

    QCOMPARE(PagesRead(POOL_RECV, 1), 1);
    QCOMPARE(PagesRead(POOL_RECV, 2), 0);
    QCOMPARE(done.count(), 1);
    QVERIFY(reading.IsIdle());
    // PagesTotal returns to zero, so the progress count keeps no pages of the dropped work.
    QCOMPARE(reading.PagesTotal(), 0);
}

void TestPageTextReading::faxArrivingWhileReadingIsReadAfter()
{
    AddFax(POOL_RECV, 1, {QStringLiteral("one"), QStringLiteral("two")});
    PageTextReading reading(Store(), ReaderProgram());
    QSignalSpy stored(&reading, &PageTextReading::pageStored);
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    QSignalSpy progress(&reading, &PageTextReading::progress);
    reading.Add(POOL_RECV, 1);
    WaitFor(stored);
    // Fax 2 is stored and added only after fax 1's first page is stored, so it arrives while fax 1
    // is being read.
    AddFax(POOL_RECV, 2, {QStringLiteral("Delivery note"), QStringLiteral("Pallet count")});
    reading.Add(POOL_RECV, 2);
    reading.Add(POOL_RECV, 2); // already waiting: not twice
    reading.Add(POOL_RECV, 1); // being read: not twice
    WaitFor(done, 2);

    // faxDone carries pool and local id, and the faxes end in the order they were added.
    QCOMPARE(done.at(0), (QVariantList{int(POOL_RECV), 1u}));
    QCOMPARE(done.at(1), (QVariantList{int(POOL_RECV), 2u}));
    QCOMPARE(PagesRead(POOL_RECV, 1), 2);
    QCOMPARE(PagesRead(POOL_RECV, 2), 2);
    // The total grows as faxes arrive: 2 pages of fax 1 plus 2 of fax 2 gives 4 of 4.
    QVERIFY(progress.contains(QVariantList{4, 4}));
    // The lowercase query finds "Pallet count", so the search ignores case.
    QCOMPARE(Found(*m_store, "pallet"), QList<uint>{2u});
    // Read once: a fax added again has nothing left to read.
    const int storedBefore = stored.count();
    // A fax already read to its end still gets a faxDone when added again, but no page is stored
    // for it.
    reading.Add(POOL_RECV, 2);
    WaitFor(done, 3);
    QCOMPARE(stored.count(), storedBefore);
    QCOMPARE(reading.PagesTotal(), 0);
    QVERIFY(reading.IsIdle());
}

void TestPageTextReading::pausedNothingIsHandedOverUntilResumed()
{
    AddFax(POOL_RECV, 1, {QStringLiteral("one")});
    PageTextReading reading(Store(), ReaderProgram());
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    // Pause and the held token each keep reading paused. Resume ends only the explicit pause, and
    // the fax stays queued until the token is released.
    reading.Pause(); // a conversion
    std::shared_ptr<void> send = reading.PauseWhileHeld();
    reading.Add(POOL_RECV, 1);
    reading.Resume();
    QVERIFY(reading.IsPaused());
    QVERIFY(!reading.IsIdle());
    // Releasing the last shared_ptr ends the hold, and reading goes on at once without a further
    // call.
    send.reset();
    QVERIFY(!reading.IsPaused());
    WaitFor(done);
    QCOMPARE(PagesRead(POOL_RECV, 1), 1);
}

void TestPageTextReading::receivedFaxGoesAheadOfSentOnes()
{
    // Pausing before the adds lets all four wait together, so the faxDone order reflects priority
    // and not arrival: received faxes first, then each pool in the order added.
    AddFax(POOL_SEND, 1, {QStringLiteral("one")});
    AddFax(POOL_SEND, 2, {QStringLiteral("two")});
    AddFax(POOL_RECV, 3, {QStringLiteral("three")});
    AddFax(POOL_RECV, 4, {QStringLiteral("four")});
    PageTextReading reading(Store(), ReaderProgram());
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    reading.Pause();
    reading.Add(POOL_SEND, 1);
    reading.Add(POOL_RECV, 3);
    reading.Add(POOL_SEND, 2);
    reading.Add(POOL_RECV, 4);
    reading.Resume();
    WaitFor(done, 4);
    const QList<QVariantList> order{{int(POOL_RECV), 3u},
                                    {int(POOL_RECV), 4u},
                                    {int(POOL_SEND), 1u},
                                    {int(POOL_SEND), 2u}};
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(done.at(i), order.at(i));
}

// Drives the worker without PageTextReading, on a thread of its own.
void TestPageTextReading::pausedWorkerBeginsNoPage()
{
    AddFax(POOL_RECV, 1, {QStringLiteral("one")});
    QThread thread;
    PageTextWorker worker(ReaderProgram());
    worker.moveToThread(&thread);
    thread.start();
    QSignalSpy read(&worker, &PageTextWorker::pageRead);
    QSignalSpy done(&worker, &PageTextWorker::faxDone);
    // The spy counts in the worker's thread; this wakes the waiting loop.
    connect(
        &worker, &PageTextWorker::faxDone, this, [] {}, Qt::QueuedConnection);
    // The worker is paused before the fax reaches it, so the queued call finds it paused.
    worker.SetPaused(true);
    const QString image = GbkCodec::PathFromGbk(m_store->GetFaxFilePath(1, POOL_RECV));
    // ReadFax is called by name through the meta-object, so it must stay an invokable slot with
    // these argument types. The worker's current Ticket goes with the call, and CancelHandedOver
    // follows from this thread while the call still waits in the worker's event queue.
    QMetaObject::invokeMethod(&worker, "ReadFax", Qt::QueuedConnection, Q_ARG(int, POOL_RECV),
                              Q_ARG(uint, 1u), Q_ARG(QString, image), Q_ARG(int, 1),
                              Q_ARG(int, worker.Ticket()));
    // Dropped while it waits: the paused worker had begun no page of it.
    worker.CancelHandedOver();
    // The cancelled fax still ends with faxDone, so callers waiting for it are released.
    WaitFor(done);
    QCOMPARE(read.count(), 0);
    // The thread must have stopped before the worker and then the QThread go out of scope, since
    // destroying a running QThread aborts.
    thread.quit();
    thread.wait();
}

void TestPageTextReading::pagesAreReadOffTheWindowThread()
{
    AddFax(POOL_RECV, 1, {QStringLiteral("one")});
    PageTextReading reading(Store(), ReaderProgram());
    // Atomic because the lambda writes it in the worker's thread while this thread reads it.
    std::atomic<QThread*> readOn{nullptr};
    // DirectConnection runs the lambda in the thread that emits pageRead, which is how the reading
    // thread is observed.
    connect(
        reading.Worker(), &PageTextWorker::pageRead, reading.Worker(),
        [&readOn] { readOn = QThread::currentThread(); }, Qt::DirectConnection);
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    reading.Add(POOL_RECV, 1);
    WaitFor(done);
    QVERIFY(readOn.load() != nullptr);
    QVERIFY(readOn.load() != QThread::currentThread());
    QCOMPARE(readOn.load(), reading.Worker()->thread());
    // The worker's thread runs at idle priority, so page reading gives way to the rest of the
    // client.
    QCOMPARE(reading.Worker()->thread()->priority(), QThread::IdlePriority);
}

void TestPageTextReading::unreadableImageIsSkipped()
{
    AddFax(POOL_RECV, 1, {QStringLiteral("one")});
    QFile image(GbkCodec::PathFromGbk(m_store->GetFaxFilePath(1, POOL_RECV)));
    QVERIFY(image.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is cut to a few bytes that begin like a little-endian TIFF header but hold no
    // image.
    image.write("II*\0 not a fax");
    image.close();
    PageTextReading reading(Store(), ReaderProgram());
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    QSignalSpy progress(&reading, &PageTextReading::progress);
    reading.Add(POOL_RECV, 1);
    // Local id 99 has no record and no image, yet it still ends with its own faxDone.
    reading.Add(POOL_RECV, 99); // no image at all
    WaitFor(done, 2);
    QVERIFY(reading.IsIdle());
    QCOMPARE(PagesRead(POOL_RECV, 1), 0);
    QCOMPARE(PagesRead(POOL_RECV, 99), 0);
    // Counted as no pages: the status never showed any.
    QVERIFY(progress.isEmpty());
}

void TestPageTextReading::unreadFaxesAreFoundInTheFolders()
{
    AddFax(POOL_RECV, 1, {QStringLiteral("one")});
    AddFax(POOL_RECV, 2, {QStringLiteral("two")});
    AddFax(POOL_SEND, 3, {QStringLiteral("three")});
    // Page 1 of fax 2 is marked as already read, so fax 2 has nothing left to read and its text
    // must survive.
    QVERIFY(m_store->SearchIndex().SetPageText(POOL_RECV, 2, 1, "read before"));
    PageTextReading reading(Store(), ReaderProgram());
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    QSignalSpy progress(&reading, &PageTextReading::progress);
    QSignalSpy stored(&reading, &PageTextReading::pageStored);
    // AddUnread finds the faxes in the store itself. Received faxes come before sent ones, and
    // each pool goes by local id.
    reading.AddUnread();
    WaitFor(done, 3);
    QCOMPARE(done.at(0), (QVariantList{int(POOL_RECV), 1u}));
    QCOMPARE(done.at(1), (QVariantList{int(POOL_RECV), 2u}));
    QCOMPARE(done.at(2), (QVariantList{int(POOL_SEND), 3u}));
    // Only faxes 1 and 3 store a page, and progress counts only those 2 pages.
    QCOMPARE(stored.count(), 2);
    QVERIFY(progress.contains(QVariantList{2, 2}));
    QCOMPARE(m_store->SearchIndex().PageTexts(POOL_RECV, 2),
             std::vector<std::string>{"read before"});
    // Known to be read to their end now: asked again, nothing is queued.
    reading.AddUnread();
    QVERIFY(reading.IsIdle());
}

void TestPageTextReading::partlyReadFaxGoesOnAtItsNextPage_data()
{
    // readBefore pages are stored with the text "kept" before reading starts; readNow lists the
    // pages that must then be stored, in order.
    QTest::addColumn<int>("readBefore");
    QTest::addColumn<QList<int>>("readNow");
    QTest::newRow("none read") << 0 << QList<int>{1, 2, 3};
    QTest::newRow("page 1 read") << 1 << QList<int>{2, 3};
    QTest::newRow("all read") << 3 << QList<int>{};
}

void TestPageTextReading::partlyReadFaxGoesOnAtItsNextPage()
{
    QFETCH(int, readBefore);
    QFETCH(QList<int>, readNow);
    // The last page alone carries searchable text.
    AddFax(POOL_RECV, 5,
           {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("Pallet count")});
    for (int page = 1; page <= readBefore; ++page)
        QVERIFY(m_store->SearchIndex().SetPageText(POOL_RECV, 5, page, "kept"));
    PageTextReading reading(Store(), ReaderProgram());
    QSignalSpy stored(&reading, &PageTextReading::pageStored);
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    QSignalSpy progress(&reading, &PageTextReading::progress);
    reading.AddUnread();
    // Even with every page kept beforehand, the wait for fax 5's faxDone shows that AddUnread
    // still takes it up and ends it without storing a page.
    WaitFor(done);

    QList<int> pages;
    // The third argument of pageStored is the page number.
    for (const QList<QVariant>& signal : stored)
        pages << signal.at(2).toInt();
    QCOMPARE(pages, readNow);
    const std::vector<std::string> texts = m_store->SearchIndex().PageTexts(POOL_RECV, 5);
    // The index holds all three pages whichever row runs, and the kept ones are not overwritten.
    QCOMPARE(int(texts.size()), 3);
    for (int page = 1; page <= readBefore; ++page)
        QCOMPARE(texts.at(page - 1), std::string("kept"));
    // The progress total counts only pages still to read, for example 2 of 2 when page 1 was read
    // before.
    if (!readNow.isEmpty())
        QVERIFY(progress.contains(QVariantList{readNow.size(), readNow.size()}));
    else
        QVERIFY(progress.isEmpty());
}

void TestPageTextReading::faxReadWhenTheClientQuitGoesOnAfterARestart()
{
    AddFax(POOL_RECV, 5,
           {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("Pallet count")});
    {
        // Destroyed at the end of this block while fax 5 is still being read, as when the client
        // quits.
        PageTextReading reading(Store(), ReaderProgram());
        QSignalSpy stored(&reading, &PageTextReading::pageStored);
        reading.AddUnread();
        WaitFor(stored);
        // The client quits with the fax being read.
    }
    const int readBeforeQuit = PagesRead(POOL_RECV, 5);
    // At least the first page was stored before the quit. How many more depends on timing, so the
    // check below is built from this count.
    QVERIFY(readBeforeQuit >= 1);
    const std::string firstText = m_store->SearchIndex().PageTexts(POOL_RECV, 5).at(0);

    PageTextReading reading(Store(), ReaderProgram());
    QSignalSpy stored(&reading, &PageTextReading::pageStored);
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    reading.AddUnread();
    WaitFor(done);
    QList<int> pages;
    for (const QList<QVariant>& signal : stored)
        pages << signal.at(2).toInt();
    // For example, with 1 page read before the quit, pages 2 and 3 must be stored now, and nothing
    // earlier again.
    QList<int> rest;
    for (int page = readBeforeQuit + 1; page <= 3; ++page)
        rest << page;
    QCOMPARE(pages, rest);
    QCOMPARE(PagesRead(POOL_RECV, 5), 3);
    QCOMPARE(m_store->SearchIndex().PageTexts(POOL_RECV, 5).at(0), firstText);
    QCOMPARE(Found(*m_store, "pallet"), QList<uint>{5u});
}

namespace
{
// Gives an empty array when the file cannot be opened, as happens once the process is gone.
QByteArray ProcFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The nice value: the 19th field of /proc/PID/stat, counted after the
// program's name in parentheses (field 2).
int NiceOf(qint64 pid)
{
    const QByteArray stat = ProcFile(pid, "stat");
    // Searching from the last ')' copes with a program name that itself contains parentheses;
    // skipping ") " starts at field 3, so index 16 is field 19. The fallback of -100 lies outside
    // the nice range of -20 to 19, so it never matches a real value.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 16 ? fields.at(16).toInt() : -100;
}

bool IsAlive(qint64 pid)
{
    // A zombie is no reader: its parent has not reaped it yet.
    const QByteArray stat = ProcFile(pid, "stat");
    // The first character after ") " is the process state. An empty stat means the process no
    // longer exists.
    return !stat.isEmpty() && stat.mid(stat.lastIndexOf(')') + 2, 1) != "Z";
}
} // namespace

void TestPageTextReading::readerKeepsToOneCoreAndTheLeastPriority()
{
    AddFax(POOL_RECV, 1, {QStringLiteral("one"), QStringLiteral("two")});
    PageTextReading reading(Store(), ReaderProgram());
    // Each page read records the reader's pid, its environment and its nice value while it is
    // still running.
    struct Seen
    {
        qint64 pid = 0;
        QByteArray environment;
        int nice = 0;
    };
    QList<Seen> seen; // written in the worker's thread, read after faxDone
    PageTextWorker* worker = reading.Worker();
    // In the worker's thread, between pages, while the reader waits.
    connect(
        worker, &PageTextWorker::pageRead, worker,
        [&seen, worker]
        {
            const qint64 pid = worker->ReaderProcessId();
            // /proc must be read while the reader lives; afterwards ProcFile would return empty
            // arrays.
            seen << Seen{pid, ProcFile(pid, "environ"), NiceOf(pid)};
        },
        Qt::DirectConnection);
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    reading.Add(POOL_RECV, 1);
    WaitFor(done);

    QCOMPARE(seen.size(), 2);
    QVERIFY(seen.at(0).pid > 0);
    // One reader for both pages: the model is loaded once.
    QCOMPARE(seen.at(1).pid, seen.at(0).pid);
    // /proc/PID/environ holds NUL-separated NAME=VALUE entries. OMP_THREAD_LIMIT=1 limits the
    // reader's OpenMP threads to one core.
    QVERIFY(seen.at(0).environment.split('\0').contains("OMP_THREAD_LIMIT=1"));
    // 19 is the highest nice value, the least scheduling priority on Linux.
    QCOMPARE(seen.at(0).nice, 19);
    // The client itself never loads Tesseract.
    QVERIFY(!ProcFile(QCoreApplication::applicationPid(), "maps").contains("libtesseract"));
}

void TestPageTextReading::killedReaderCostsOnlyItsPage()
{
    // Three pages: page 1 is read, page 2 meets the killed reader, and page 3 needs a new one.
    AddFax(POOL_RECV, 1,
           {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("Pallet count")});
    PageTextReading reading(Store(), ReaderProgram());
    PageTextWorker* worker = reading.Worker();
    std::atomic<qint64> killed{0};
    // After page 1, in the worker's thread: the reader dies before page 2.
    connect(
        worker, &PageTextWorker::pageRead, worker,
        [&killed, worker](int, uint, int page)
        {
            if (page != 1)
                return;
            killed = worker->ReaderProcessId();
            ::kill(pid_t(killed.load()), SIGKILL);
        },
        Qt::DirectConnection);
    std::atomic<qint64> lastReader{0};
    connect(
        worker, &PageTextWorker::pageRead, worker,
        [&lastReader, worker] { lastReader = worker->ReaderProcessId(); }, Qt::DirectConnection);
    QSignalSpy failed(&reading, &PageTextReading::pageFailed);
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    reading.Add(POOL_RECV, 1);
    WaitFor(done);

    QCOMPARE(failed.count(), 1);
    // pageFailed carries the page number third and a message fourth. The message names the crash.
    QCOMPARE(failed.at(0).at(2).toInt(), 2);
    QVERIFY2(failed.at(0).at(3).toString().contains("crashed"),
             qPrintable(failed.at(0).at(3).toString()));
    // Page 2 is kept without text, page 3 read by a new reader.
    QCOMPARE(PagesRead(POOL_RECV, 1), 3);
    // The failed page is kept with an empty text, so it counts as read and is not tried again.
    QCOMPARE(m_store->SearchIndex().PageTexts(POOL_RECV, 1).at(1), std::string());
    QCOMPARE(Found(*m_store, "pallet"), QList<uint>{1u});
    QVERIFY(killed.load() > 0);
    QVERIFY(lastReader.load() != killed.load());
}

void TestPageTextReading::hungReaderFailsThePageOnce()
{
    AddFax(POOL_RECV, 1, {QStringLiteral("one")});
    // A reader that starts and then never answers.
    PageTextReading reading(
        Store(), QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("echo READY; read request; exec sleep 600")});
    // A short page limit lets the hung page fail without waiting out the sleep.
    reading.Worker()->SetPageTimeLimit(300);
    std::atomic<qint64> hung{0};
    connect(
        reading.Worker(), &PageTextWorker::faxCounted, reading.Worker(),
        [&hung, &reading] { hung = reading.Worker()->ReaderProcessId(); }, Qt::DirectConnection);
    QSignalSpy failed(&reading, &PageTextReading::pageFailed);
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    reading.Add(POOL_RECV, 1);
    WaitFor(done);

    QCOMPARE(failed.count(), 1);
    QVERIFY2(failed.at(0).at(3).toString().contains("no answer in time"),
             qPrintable(failed.at(0).at(3).toString()));
    QVERIFY(hung.load() > 0);
    // After the timeout the hung reader is ended and reaped, not left as a zombie.
    QVERIFY(!IsAlive(hung.load()));
    // Given up for good: kept without text, not tried again, not even by
    // the client started anew.
    QCOMPARE(PagesRead(POOL_RECV, 1), 1);
    reading.AddUnread();
    QVERIFY(reading.IsIdle());
    // Started anew with a program that never prints READY; if the given-up page were tried again
    // it would fail.
    PageTextReading restarted(Store(), QStringLiteral("/bin/sh"),
                              {QStringLiteral("-c"), QStringLiteral("exec sleep 600")});
    QSignalSpy failedAgain(&restarted, &PageTextReading::pageFailed);
    QSignalSpy doneAgain(&restarted, &PageTextReading::faxDone);
    restarted.AddUnread();
    WaitFor(doneAgain);
    QVERIFY(failedAgain.isEmpty());
    // No failure and no reader process show that the given-up page was not attempted.
    QCOMPARE(restarted.Worker()->ReaderProcessId(), 0);
}

void TestPageTextReading::quittingMidPageEndsTheReader()
{
    AddFax(POOL_RECV, 1, {QStringLiteral("one")});
    std::atomic<qint64> reader{0};
    // Counted in the worker's thread, and read only after the reading is destroyed.
    std::atomic<int> failures{0};
    {
        // A page that would hold the reader for the whole default limit.
        PageTextReading reading(
            Store(), QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("echo READY; read request; exec sleep 600")});
        connect(
            reading.Worker(), &PageTextWorker::faxCounted, reading.Worker(),
            [&reader, &reading] { reader = reading.Worker()->ReaderProcessId(); },
            Qt::DirectConnection);
        connect(
            reading.Worker(), &PageTextWorker::pageFailed, reading.Worker(),
            [&failures] { ++failures; }, Qt::DirectConnection);
        // The spy counts in the worker's thread. The queued connection below posts an event to
        // this thread to wake WaitFor.
        QSignalSpy counted(reading.Worker(), &PageTextWorker::faxCounted);
        connect(
            reading.Worker(), &PageTextWorker::faxCounted, this, [] {}, Qt::QueuedConnection);
        reading.Add(POOL_RECV, 1);
        // The reading is destroyed while the reader hangs on the page, well before its time limit.
        WaitFor(counted);
    }
    QVERIFY(reader.load() > 0);
    QVERIFY(!IsAlive(reader.load()));
    // Ended by the quit, not given up at the end of its time limit.
    QCOMPARE(failures.load(), 0);
    // Read again at the next start.
    QCOMPARE(PagesRead(POOL_RECV, 1), 0);
}

void TestPageTextReading::readerThatCannotRunLeavesFaxesUnread_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    // Three ways the reader fails to start: the program is missing, its language model cannot be
    // loaded, or it kills itself at once ($$ is the shell's own pid).
    QTest::newRow("no program") << QStringLiteral("/nonexistent/tessary-page-text-reader")
                                << QStringList();
    QTest::newRow("no model") << ReaderProgram()
                              << QStringList{QStringLiteral("--languages"),
                                             QStringLiteral("no_such_language")};
    QTest::newRow("crashes at the start")
        << QStringLiteral("/bin/sh")
        << QStringList{QStringLiteral("-c"), QStringLiteral("kill -SEGV $$")};
}

void TestPageTextReading::readerThatCannotRunLeavesFaxesUnread()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    AddFax(POOL_RECV, 1, {QStringLiteral("one")});
    AddFax(POOL_RECV, 2, {QStringLiteral("two")});
    // The extra arguments are passed to the reader program.
    PageTextReading reading(Store(), program, arguments);
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    QSignalSpy failed(&reading, &PageTextReading::pageFailed);
    QSignalSpy progress(&reading, &PageTextReading::progress);
    reading.AddUnread();
    // Each fax still ends with faxDone, so the queue drains and the reading goes idle.
    WaitFor(done, 2);
    QVERIFY(reading.IsIdle());
    // Nothing kept: read once the reader can run, found meanwhile by their
    // other fields.
    QCOMPARE(PagesRead(POOL_RECV, 1), 0);
    QCOMPARE(PagesRead(POOL_RECV, 2), 0);
    QVERIFY(failed.isEmpty());
    QVERIFY(progress.isEmpty());
    // Both received faxes carry the caller number set in AddFax, so both are found.
    QCOMPARE(Found(*m_store, "075588123456").size(), 2);
}

// QTEST_MAIN supplies main with an application object. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPageTextReading)
#include "TestPageTextReading.moc"
