// Fax pages read in the background by the real Tesseract into a real store:
// a word on page 2 finds its fax once read, turned off or paused nothing is
// read, a fax arriving while another is read is read after it, and the
// reading never happens on the window's thread.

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

namespace
{
// The page as a standard-resolution fax has it (204 x 98 dpi, half its lines).
QImage FaxPage(const QString& line)
{
    QImage mono = TextPage(line).scaled(1728, 400).convertToFormat(QImage::Format_Mono);
    mono.setDotsPerMeterX(qRound(204 / 0.0254));
    mono.setDotsPerMeterY(qRound(98 / 0.0254));
    return mono;
}

// Waits for the next emission, however long a loaded machine takes.
void WaitFor(QSignalSpy& spy, int count = 1)
{
    while (spy.count() < count)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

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
    void pausedWorkerBeginsNoPage();
    void pagesAreReadOffTheWindowThread();
    void unreadableImageIsSkipped();
    void unreadFaxesAreFoundInTheFolders();

private:
    // Stores a fax of the pool with an image of these lines, a page each.
    void AddFax(int pool, uint localId, const QStringList& pages);
    int PagesRead(int pool, uint localId)
    {
        return m_store->SearchIndex().PagesRead(pool, localId);
    }
    PageTextReading::StoreSource Store()
    {
        return [this] { return m_store.get(); };
    }

    std::unique_ptr<TempUserFolder> m_folder;
    std::unique_ptr<CObjFaxInfoDB> m_store;
};

void TestPageTextReading::init()
{
    m_folder = std::make_unique<TempUserFolder>();
    QVERIFY(m_folder->IsValid());
    m_store = std::make_unique<CObjFaxInfoDB>(m_folder->Dir());
    QVERIFY(m_store->IsOpen());
}

void TestPageTextReading::cleanup()
{
    m_store.reset();
    m_folder.reset();
}

void TestPageTextReading::AddFax(int pool, uint localId, const QStringList& pages)
{
    if (pool == POOL_RECV)
    {
        FAX_INFO_RECV fax;
        fax.fax_seq_id = localId;
        fax.time_up = 1709251200 + localId;
        fax.fax_pages = pages.size();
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
    const QString path = GbkCodec::PathFromGbk(m_store->GetFaxFilePath(localId, pool));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    FaxTiffWriter writer(path.toStdString());
    for (const QString& line : pages)
        QVERIFY(writer.AddImagePage(FaxPage(line)));
    QVERIFY(writer.Commit());
}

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
    AddFax(pool, 7, {QStringLiteral("Cover page"), page2});
    QVERIFY(Found(*m_store, word.constData()).isEmpty());

    PageTextReading reading(Store());
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    QSignalSpy progress(&reading, &PageTextReading::progress);
    reading.Add(pool, 7);
    WaitFor(done);

    QCOMPARE(PagesRead(pool, 7), 2);
    QCOMPARE(Found(*m_store, word.constData()), QList<uint>{uint(pool) * 100000000u + 7u});
    // "2/2" was shown before the count went back to nothing.
    QVERIFY(progress.contains(QVariantList{2, 2}));
    QCOMPARE(progress.last(), (QVariantList{0, 0}));
    QVERIFY(reading.IsIdle());
}

void TestPageTextReading::turnedOffNothingIsRead()
{
    AddFax(POOL_RECV, 1, {QStringLiteral("Cover page")});
    PageTextReading reading(Store());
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
    AddFax(POOL_RECV, 1, {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    AddFax(POOL_RECV, 2, {QStringLiteral("four")});
    PageTextReading reading(Store());
    QSignalSpy stored(&reading, &PageTextReading::pageStored);
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    reading.Add(POOL_RECV, 1);
    reading.Add(POOL_RECV, 2);
    WaitFor(stored);
    reading.SetEnabled(false);
    reading.SetEnabled(onAgain);
    WaitFor(done);

    QCOMPARE(PagesRead(POOL_RECV, 1), 1);
    QCOMPARE(PagesRead(POOL_RECV, 2), 0);
    QCOMPARE(done.count(), 1);
    QVERIFY(reading.IsIdle());
    QCOMPARE(reading.PagesTotal(), 0);
}

void TestPageTextReading::faxArrivingWhileReadingIsReadAfter()
{
    AddFax(POOL_RECV, 1, {QStringLiteral("one"), QStringLiteral("two")});
    PageTextReading reading(Store());
    QSignalSpy stored(&reading, &PageTextReading::pageStored);
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    QSignalSpy progress(&reading, &PageTextReading::progress);
    reading.Add(POOL_RECV, 1);
    WaitFor(stored);
    AddFax(POOL_RECV, 2, {QStringLiteral("Delivery note"), QStringLiteral("Pallet count")});
    reading.Add(POOL_RECV, 2);
    reading.Add(POOL_RECV, 2); // already waiting: not twice
    QCOMPARE(reading.PagesTotal(), 4);
    WaitFor(done, 2);

    QCOMPARE(done.at(0), (QVariantList{int(POOL_RECV), 1u}));
    QCOMPARE(done.at(1), (QVariantList{int(POOL_RECV), 2u}));
    QCOMPARE(PagesRead(POOL_RECV, 1), 2);
    QCOMPARE(PagesRead(POOL_RECV, 2), 2);
    QVERIFY(progress.contains(QVariantList{4, 4}));
    QCOMPARE(Found(*m_store, "pallet"), QList<uint>{2u});
    // Read once: a fax added again has nothing left to read.
    reading.Add(POOL_RECV, 2);
    QVERIFY(reading.IsIdle());
}

void TestPageTextReading::pausedNothingIsHandedOverUntilResumed()
{
    AddFax(POOL_RECV, 1, {QStringLiteral("one")});
    PageTextReading reading(Store());
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    reading.Pause(); // a conversion
    std::shared_ptr<void> send = reading.PauseWhileHeld();
    reading.Add(POOL_RECV, 1);
    reading.Resume();
    QVERIFY(reading.IsPaused());
    QCOMPARE(reading.PagesTotal(), 1);
    send.reset();
    QVERIFY(!reading.IsPaused());
    WaitFor(done);
    QCOMPARE(PagesRead(POOL_RECV, 1), 1);
}

void TestPageTextReading::pausedWorkerBeginsNoPage()
{
    AddFax(POOL_RECV, 1, {QStringLiteral("one")});
    QThread thread;
    PageTextWorker worker;
    worker.moveToThread(&thread);
    thread.start();
    QSignalSpy read(&worker, &PageTextWorker::pageRead);
    QSignalSpy done(&worker, &PageTextWorker::faxDone);
    // The spy counts in the worker's thread; this wakes the waiting loop.
    connect(
        &worker, &PageTextWorker::faxDone, this, [] {}, Qt::QueuedConnection);
    worker.SetPaused(true);
    const QString image = GbkCodec::PathFromGbk(m_store->GetFaxFilePath(1, POOL_RECV));
    QMetaObject::invokeMethod(&worker, "ReadFax", Qt::QueuedConnection, Q_ARG(int, POOL_RECV),
                              Q_ARG(uint, 1u), Q_ARG(QString, image), Q_ARG(int, 1),
                              Q_ARG(int, worker.Ticket()));
    // Dropped while it waits: the paused worker had begun no page of it.
    worker.CancelHandedOver();
    WaitFor(done);
    QCOMPARE(read.count(), 0);
    thread.quit();
    thread.wait();
}

void TestPageTextReading::pagesAreReadOffTheWindowThread()
{
    AddFax(POOL_RECV, 1, {QStringLiteral("one")});
    PageTextReading reading(Store());
    std::atomic<QThread*> readOn{nullptr};
    connect(
        reading.Worker(), &PageTextWorker::pageRead, reading.Worker(),
        [&readOn] { readOn = QThread::currentThread(); }, Qt::DirectConnection);
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    reading.Add(POOL_RECV, 1);
    WaitFor(done);
    QVERIFY(readOn.load() != nullptr);
    QVERIFY(readOn.load() != QThread::currentThread());
    QCOMPARE(readOn.load(), reading.Worker()->thread());
    QCOMPARE(reading.Worker()->thread()->priority(), QThread::IdlePriority);
}

void TestPageTextReading::unreadableImageIsSkipped()
{
    AddFax(POOL_RECV, 1, {QStringLiteral("one")});
    QFile image(GbkCodec::PathFromGbk(m_store->GetFaxFilePath(1, POOL_RECV)));
    QVERIFY(image.open(QIODevice::WriteOnly | QIODevice::Truncate));
    image.write("II*\0 not a fax");
    image.close();
    PageTextReading reading(Store());
    reading.Add(POOL_RECV, 1);
    reading.Add(POOL_RECV, 99); // no image at all
    QVERIFY(reading.IsIdle());
    QCOMPARE(PagesRead(POOL_RECV, 1), 0);
}

void TestPageTextReading::unreadFaxesAreFoundInTheFolders()
{
    AddFax(POOL_RECV, 1, {QStringLiteral("one")});
    AddFax(POOL_RECV, 2, {QStringLiteral("two")});
    AddFax(POOL_SEND, 3, {QStringLiteral("three")});
    QVERIFY(m_store->SearchIndex().SetPageText(POOL_RECV, 2, 1, "read before"));
    PageTextReading reading(Store());
    QSignalSpy done(&reading, &PageTextReading::faxDone);
    reading.AddUnread();
    QCOMPARE(reading.PagesTotal(), 2);
    WaitFor(done, 2);
    QCOMPARE(done.at(0), (QVariantList{int(POOL_RECV), 1u}));
    QCOMPARE(done.at(1), (QVariantList{int(POOL_SEND), 3u}));
    QCOMPARE(m_store->SearchIndex().PageTexts(POOL_RECV, 2),
             std::vector<std::string>{"read before"});
}

QTEST_MAIN(TestPageTextReading)
#include "TestPageTextReading.moc"
