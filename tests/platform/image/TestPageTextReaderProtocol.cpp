// The line protocol between the client and tessary-page-text-reader: any file
// name comes through a request whole, a reason stays on its line, and a
// garbled or oversized answer is no text.

#include "PageTextReaderProtocol.h"

#include <QtTest>

using PageTextReaderProtocol::Reply;

// Requests and replies are built and parsed by the functions of the protocol itself, with no
// process involved, which is why the test runs without an application object.
class TestPageTextReaderProtocol : public QObject
{
    Q_OBJECT
private slots:
    void requestCarriesAnyPath_data();
    void requestCarriesAnyPath();
    void badRequestsAreRefused_data();
    void badRequestsAreRefused();
    void repliesAreParsed_data();
    void repliesAreParsed();
    void failureReasonStaysOnItsLine();
    void textCarriesAnyBytes();
};

void TestPageTextReaderProtocol::requestCarriesAnyPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("page");
    QTest::newRow("plain") << "/home/u/users/demo/Recv/12.tif" << 1;
    QTest::newRow("spaces and Chinese") << QStringLiteral("/tmp/传真 文件/3.tif") << 12;
    // Sent raw, this path's line break would make the rest look like a FAIL reply, so the request
    // has to encode it.
    QTest::newRow("line break") << "/tmp/a\nFAIL b.tif" << 2;
    // A percent sign and a tab are characters an encoding might treat specially, and both must
    // come back unchanged.
    QTest::newRow("percent and tab") << "/tmp/100%\t20.tif" << 3;
}

void TestPageTextReaderProtocol::requestCarriesAnyPath()
{
    QFETCH(QString, path);
    QFETCH(int, page);
    const QByteArray request = PageTextReaderProtocol::Request(path, page);
    // The only line break is the one that ends the request, so anything in the path must be
    // carried without a raw newline.
    QCOMPARE(request.count('\n'), 1);
    QVERIFY(request.endsWith('\n'));
    QString parsedPath;
    int parsedPage = 0;
    QVERIFY(PageTextReaderProtocol::ParseRequest(request, &parsedPath, &parsedPage));
    QCOMPARE(parsedPath, path);
    QCOMPARE(parsedPage, page);
}

void TestPageTextReaderProtocol::badRequestsAreRefused_data()
{
    QTest::addColumn<QByteArray>("line");
    // The rows are refused because the page is missing or not a number, below 1 (pages count from
    // 1), the path is empty, or nothing follows the page.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no page") << QByteArray("x /a.tif\n");
    QTest::newRow("page 0") << QByteArray("0 /a.tif\n");
    QTest::newRow("negative page") << QByteArray("-2 /a.tif\n");
    QTest::newRow("no path") << QByteArray("3 \n");
    QTest::newRow("page alone") << QByteArray("3\n");
}

void TestPageTextReaderProtocol::badRequestsAreRefused()
{
    QFETCH(QByteArray, line);
    QString path;
    int page = 0;
    QVERIFY(!PageTextReaderProtocol::ParseRequest(line, &path, &page));
}

void TestPageTextReaderProtocol::repliesAreParsed_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("reason");
    QTest::newRow("ready") << QByteArray("READY\n") << int(Reply::Ready) << 0LL << QString();
    QTest::newRow("text") << QByteArray("TEXT 933\n") << int(Reply::Text) << 933LL << QString();
    // Zero is a valid length and means a page with no text.
    QTest::newRow("no text") << QByteArray("TEXT 0\n") << int(Reply::Text) << 0LL << QString();
    QTest::newRow("failure") << QByteArray("FAIL /a.tif has no page 9\n") << int(Reply::Failure)
                             << 0LL << "/a.tif has no page 9";
    QTest::newRow("negative length")
        << QByteArray("TEXT -5\n") << int(Reply::Invalid) << 0LL << QString();
    // A length far beyond any page is refused rather than trusted as a byte count to read.
    QTest::newRow("length beyond any page")
        << QByteArray("TEXT 99999999999\n") << int(Reply::Invalid) << 0LL << QString();
    QTest::newRow("length not a number")
        << QByteArray("TEXT many\n") << int(Reply::Invalid) << 0LL << QString();
    // A line the reader process might print on its own, such as a log message, is Invalid rather
    // than text.
    QTest::newRow("a stray line") << QByteArray("Estimating resolution as 204\n")
                                  << int(Reply::Invalid) << 0LL << QString();
}

void TestPageTextReaderProtocol::repliesAreParsed()
{
    QFETCH(QByteArray, line);
    QFETCH(int, kind);
    QFETCH(qint64, length);
    QFETCH(QString, reason);
    const Reply reply = PageTextReaderProtocol::ParseReply(line);
    QCOMPARE(int(reply.kind), kind);
    // The length is compared only for Text replies, while the reason is compared for every reply
    // and is empty except for failures.
    if (kind == Reply::Text)
        QCOMPARE(reply.length, length);
    QCOMPARE(reply.reason, reason);
}

void TestPageTextReaderProtocol::failureReasonStaysOnItsLine()
{
    // The line breaks in the reason become spaces and the trailing one is dropped: "page 2\nTEXT
    // 5\n" parses back as "page 2 TEXT 5", on a single line.
    const QByteArray line = PageTextReaderProtocol::Failure(QStringLiteral("page 2\nTEXT 5\n"));
    QCOMPARE(line.count('\n'), 1);
    const Reply reply = PageTextReaderProtocol::ParseReply(line);
    QCOMPARE(int(reply.kind), int(Reply::Failure));
    QCOMPARE(reply.reason, QStringLiteral("page 2 TEXT 5"));
    // Even with no reason at all it is a failure.
    QCOMPARE(int(PageTextReaderProtocol::ParseReply(PageTextReaderProtocol::Failure(QString())).kind),
             int(Reply::Failure));
}

void TestPageTextReaderProtocol::textCarriesAnyBytes()
{
    // The text holds line breaks and lines that look like replies. After the header the bytes are
    // counted, not parsed, so none of them is taken as a reply.
    const QByteArray text = QStringLiteral("第一行\nFAIL not a failure\n\nREADY").toUtf8();
    const QByteArray answer = PageTextReaderProtocol::Text(text);
    // The header is everything up to and including the first line break.
    const int header = answer.indexOf('\n') + 1;
    const Reply reply = PageTextReaderProtocol::ParseReply(answer.left(header));
    QCOMPARE(int(reply.kind), int(Reply::Text));
    QCOMPARE(answer.mid(header, int(reply.length)), text);
    // Nothing follows the counted bytes, so the next reply starts right after the text.
    QCOMPARE(answer.size(), header + text.size());
}

QTEST_APPLESS_MAIN(TestPageTextReaderProtocol)
#include "TestPageTextReaderProtocol.moc"
