// The queue file of reports waiting for upload, on its own: line format,
// order and ids, removal, and a file that does not read.

#include "CFeedbackQueue.h"
#include "CXmlDoc.h"
#include "FakeClock.h"

#include <QtTest>

#include <ctime>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> QueuedLines(const std::string& path)
{
    std::vector<std::string> lines;
    CXmlDoc doc;
    if (!doc.XmlLoadFile(path) || !doc.XmlFindPath("Root.Feedback"))
        return lines;
    while (doc.FindChildElem("I"))
        lines.push_back(doc.GetChildAttrib("cont"));
    return lines;
}

QByteArray ReadAll(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestCFeedbackQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "CST-8");
        tzset();
    }

    void reportLine_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("logged in") << "alice"
                                   << "disk full"
                                   << "130507 14:03:22 #Marovia9.2 #alice #disk full\r\n";
        QTest::newRow("nobody logged in") << ""
                                          << "x"
                                          << "130507 14:03:22 #Marovia9.2 # #x\r\n";
        QTest::newRow("empty text is still a line") << "bob"
                                                    << ""
                                                    << "130507 14:03:22 #Marovia9.2 #bob #\r\n";
    }
    void reportLine()
    {
        QFETCH(QString, account);
        QFETCH(QString, text);
        QFETCH(QString, line);
        QCOMPARE(QString::fromStdString(CFeedbackQueue::MakeReportLine(
                     1367906602, account.toStdString(), text.toStdString())),
                 line);
    }

    // Three reports of one second share their id; taking the first and
    // removing it by that id empties the queue in the order of queuing.
    void reportsLeaveOldestFirst()
    {
        QTemporaryDir dir;
        FakeClock clock(1367906602000LL);
        CFeedbackQueue queue(dir.filePath(QStringLiteral("FeedBack.xml")).toStdString());
        std::string cont = "untouched";
        QCOMPARE(queue.GetFirst(cont), 0); // no file yet
        QCOMPARE(cont, std::string("untouched"));
        queue.Save("");
        QVERIFY(!QFileInfo::exists(QString::fromStdString(queue.GetPath())));
        for (const char* line : {"one", "two", "three"})
            queue.Save(line);
        clock.Tick();
        queue.Save("four");
        QVERIFY(ReadAll(queue.GetPath()).startsWith("\xEF\xBB\xBF"));
        for (const char* line : {"one", "two", "three", "four"})
        {
            const int id = queue.GetFirst(cont);
            QCOMPARE(id, 1367906602 + (std::string(line) == "four" ? 1 : 0));
            QCOMPARE(cont, std::string(line));
            queue.Delete(id);
        }
        QCOMPARE(queue.GetFirst(cont), 0);
        QVERIFY(QueuedLines(queue.GetPath()).empty());
    }

    // The file is written by hand without the mark a save puts in front:
    // any rewrite would show.
    void deletingAnUnknownIdWritesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("FeedBack.xml"));
        const QByteArray content(
            "<Root><Feedback>  <I id=\"5\" cont=\"kept\"/>\n</Feedback></Root>");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        CFeedbackQueue queue(path.toStdString());
        queue.Delete(12345);
        QCOMPARE(ReadAll(queue.GetPath()), content);
        queue.Delete(5);
        QVERIFY(QueuedLines(queue.GetPath()).empty());
        CFeedbackQueue missing(dir.filePath(QStringLiteral("none.xml")).toStdString());
        missing.Delete(1);
        QVERIFY(!QFileInfo::exists(QString::fromStdString(missing.GetPath())));
    }

    // A queue that does not read (cut off, or some other XML file) is moved
    // aside whole and a new queue starts with the report.
    void unreadableQueueIsMovedAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("cut off") << QByteArray("<Root><Feedback><I");
        QTest::newRow("another root") << QByteArray("<Config><Item/></Config>");
    }
    void unreadableQueueIsMovedAside()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        FakeClock clock;
        const QString path = dir.filePath(QStringLiteral("FeedBack.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        CFeedbackQueue queue(path.toStdString());
        queue.Save("fresh");
        QCOMPARE(ReadAll((path + QStringLiteral(".broken")).toStdString()), content);
        QCOMPARE(QueuedLines(queue.GetPath()), std::vector<std::string>{"fresh"});
    }
};

QTEST_GUILESS_MAIN(TestCFeedbackQueue)
#include "TestCFeedbackQueue.moc"
