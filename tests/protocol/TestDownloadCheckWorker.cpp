// A downloaded image is checked on a worker thread: the window's loop runs
// on meanwhile, and the outcome comes back on the thread that asked.
#include "DownloadCheckWorker.h"
#include "FakeFaxImage.h"
#include "GbkCodec.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestDownloadCheckWorker : public QObject
{
    Q_OBJECT

private slots:
    void outcome_data();
    void outcome();
    void windowLoopRunsWhileTheCheckWaits();
};

void TestDownloadCheckWorker::outcome_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("countPages");
    QTest::addColumn<QString>("problem"); // part of it; empty: none
    QTest::addColumn<int>("pages");
    QTest::newRow("fax, pages counted") << FakeFaxImage::Make(4, 3) << true << QString() << 4;
    QTest::newRow("fax, pages not asked") << FakeFaxImage::Make(4, 3) << false << QString() << 0;
    QTest::newRow("no TIFF") << QByteArray(3000, 'x') << true << QStringLiteral("不是可读的TIFF")
                             << 0;
    // The last page's data lies past the end: a cut download.
    const QByteArray fax = FakeFaxImage::Make(2, 1);
    QTest::newRow("cut short") << fax.left(fax.size() - 200) << true << QStringLiteral("第") << 0;
}

void TestDownloadCheckWorker::outcome()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, countPages);
    QFETCH(QString, problem);
    QFETCH(int, pages);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("传真.tif.tmp")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    DownloadCheckWorker check(GbkCodec::PathToGbk(file.fileName()), countPages);
    QThread* doneOn = nullptr;
    connect(&check, &DownloadCheckWorker::done, this,
            [&doneOn] { doneOn = QThread::currentThread(); });
    check.Start();
    QTRY_VERIFY(doneOn != nullptr);
    QCOMPARE(doneOn, QThread::currentThread());
    const QString found = GbkCodec::ToUnicode(check.Result().problem);
    if (problem.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(found));
    else
        QVERIFY2(found.contains(problem), qPrintable(found));
    QCOMPARE(check.Result().pages, pages);
}

// The check blocks on a file no one has written yet (a pipe): the loop
// of the thread that asked still delivers its events, and the outcome
// comes once the file ends.
void TestDownloadCheckWorker::windowLoopRunsWhileTheCheckWaits()
{
    QTemporaryDir dir;
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("slow.tif.tmp")));
    QVERIFY(::mkfifo(pipe.constData(), 0600) == 0);
    DownloadCheckWorker check(pipe.toStdString(), true);
    bool done = false;
    connect(&check, &DownloadCheckWorker::done, this, [&done] { done = true; });
    check.Start();
    bool ticked = false;
    QTimer::singleShot(0, this, [&ticked] { ticked = true; });
    QTRY_VERIFY(ticked);
    QVERIFY(!done); // the worker cannot read on before the pipe has a writer
    const int writer = ::open(pipe.constData(), O_WRONLY);
    QVERIFY(writer >= 0);
    ::close(writer);
    QTRY_VERIFY(done);
    QVERIFY(!check.Result().problem.empty());
}

QTEST_GUILESS_MAIN(TestDownloadCheckWorker)
#include "TestDownloadCheckWorker.moc"
