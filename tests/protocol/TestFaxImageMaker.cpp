// The image of an outbox fax is converted again and its cover page merged
// on a worker thread; the outcome comes back on the thread that asked.
#include "FakeDocConverter.h"
#include "FakeFaxImage.h"
#include "FaxImageFile.h"
#include "FaxImageMaker.h"
#include "GbkCodec.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <mutex>

class TestFaxImageMaker : public QObject
{
    Q_OBJECT

private slots:
    void stepsRunOffTheAskingThread_data();
    void stepsRunOffTheAskingThread();
    void deletedWhileConvertingWaitsForNothing();
};

// Each row picks the job's path: convert gives the job an attachment, so the image must be made by
// conversion; without it a three-page image is written to disk first. cover asks for the cover
// merge, and result is what the fake converter returns. pages is the page count expected in the
// uploaded file, for example three converted pages plus one cover page gives 4.
void TestFaxImageMaker::stepsRunOffTheAskingThread_data()
{
    QTest::addColumn<bool>("convert");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<int>("result"); // of the converter
    QTest::addColumn<int>("pages");  // of the file uploaded; 0: failed
    QTest::newRow("converted again") << true << false << 0 << 3;
    QTest::newRow("cover merged") << false << true << 0 << 4;
    QTest::newRow("converted, then the cover") << true << true << 0 << 4;
    // A nonzero converter result ends the job before the cover step, so only Converting is
    // expected and no covered file may appear.
    QTest::newRow("conversion failed: no cover") << true << true << 9 << 0;
}

void TestFaxImageMaker::stepsRunOffTheAskingThread()
{
    QFETCH(bool, convert);
    QFETCH(bool, cover);
    QFETCH(int, result);
    QFETCH(int, pages);
    QTemporaryDir dir;
    FakeDocConverter converter;
    converter.result = result;
    // The fake converter yields a three-page image, which the rows' counts of 3 and 4 rest on.
    converter.image = FakeFaxImage::Make(3, 1);
    // The error text is stored as GBK bytes and compared after decoding, so it must reach the
    // result unchanged.
    converter.error = GbkCodec::FromUnicode(QStringLiteral("转换失败[9]"));
    FaxImageMaker::Job job;
    job.image = GbkCodec::PathToGbk(dir.filePath(QStringLiteral("fax.tif")));
    if (convert)
        job.attachments = {GbkCodec::PathToGbk(dir.filePath(QStringLiteral("a.pdf")))};
    else
    {
        // Without attachments there is nothing to convert, so the maker must find the image
        // already at job.image.
        QFile image(dir.filePath(QStringLiteral("fax.tif")));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(FakeFaxImage::Make(3, 1));
    }
    job.cover = cover;
    job.coverPage.cover = CoverTemplate::BuiltInPlain();
    job.coverPage.fields.insert(QStringLiteral("subject"), QStringLiteral("报价"));
    job.covered = GbkCodec::PathToGbk(dir.filePath(QStringLiteral("fax-cover.tif")));
    FaxImageMaker worker(job);
    std::mutex mutex;
    QSet<Qt::HANDLE> threads;
    QList<FaxImageMaker::Step> steps;
    // A direct connection runs the lambda on whichever thread emits stepStarted, so the recorded
    // thread ids are those of the thread doing the steps; the mutex guards the set and list that
    // thread writes.
    connect(
        &worker, &FaxImageMaker::stepStarted, &worker,
        [&](FaxImageMaker::Step step)
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(QThread::currentThreadId());
            steps.append(step);
        },
        Qt::DirectConnection);
    QSignalSpy done(&worker, &FaxImageMaker::done);
    worker.Start();
    // wait runs this thread's event loop, so a done signal queued from the worker's thread can
    // arrive here.
    QVERIFY(done.wait(30000));
    QCOMPARE(done.count(), 1);
    // None of the steps may have run on the thread that called Start.
    QVERIFY(!threads.contains(QThread::currentThreadId()));
    QList<FaxImageMaker::Step> expected;
    if (convert)
        expected << FaxImageMaker::Step::Converting;
    if (cover && result == 0)
        expected << FaxImageMaker::Step::MergingCover;
    QCOMPARE(steps, expected);
    QCOMPARE(worker.Result().ok, pages > 0);
    if (pages == 0)
    {
        QCOMPARE(GbkCodec::ToUnicode(worker.Result().error), QStringLiteral("转换失败[9]"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("fax-cover.tif"))));
        return;
    }
    // With a cover the file to upload is the merged copy; otherwise it is the image itself.
    const std::string uploaded = cover ? job.covered : job.image;
    QCOMPARE(FaxImageFile::CountPages(QFile::decodeName(uploaded.c_str())), pages);
    if (convert)
        QCOMPARE(worker.Result().imagePages, 3);
    if (cover)
        QCOMPARE(worker.Result().coveredPages, pages);
}

// An upload ended while its image converts: the worker stops the
// conversion and its thread is gone with it.
void TestFaxImageMaker::deletedWhileConvertingWaitsForNothing()
{
    QTemporaryDir dir;
    FakeDocConverter converter;
    // The delay is far beyond any timeout here, so the conversion is still running when the worker
    // is destroyed and only stopping it lets the test end.
    converter.delayMs = 600000;
    FaxImageMaker::Job job;
    job.image = GbkCodec::PathToGbk(dir.filePath(QStringLiteral("fax.tif")));
    job.attachments = {GbkCodec::PathToGbk(dir.filePath(QStringLiteral("a.pdf")))};
    auto worker = std::make_unique<FaxImageMaker>(job);
    worker->Start();
    QTRY_VERIFY_WITH_TIMEOUT(converter.converting, 30000);
    // Destroying the worker must leave the converter idle and no image file behind.
    worker.reset();
    QVERIFY(!converter.converting);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("fax.tif"))));
}

QTEST_MAIN(TestFaxImageMaker)
#include "TestFaxImageMaker.moc"
