// The demo account's data: the documents drawn at build time are the fax
// files they should be, and sent faxes move through their states in order.

#include "DemoFaxDocuments.h"
#include "DemoSendProgress.h"
#include "FakeFaxImage.h"

#include <QtTest>

class TestDemoFaxData : public QObject
{
    Q_OBJECT

private slots:
    void documentsAreFaxFiles_data();
    void documentsAreFaxFiles();
    void pageCountOfBrokenFiles_data();
    void pageCountOfBrokenFiles();
    void sendStatesOverTime_data();
    void sendStatesOverTime();
};

void TestDemoFaxData::documentsAreFaxFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pages");
    QTest::newRow("letter") << "letter" << 2;
    QTest::newRow("quote") << "quote" << 1;
    QTest::newRow("notice") << "notice" << 1;
    QTest::newRow("catalogue") << "catalogue" << 100;
}

// Drawn by Ghostscript as G3 fax pages: 1728 pixels wide, fax resolution.
void TestDemoFaxData::documentsAreFaxFiles()
{
    QFETCH(QString, name);
    QFETCH(int, pages);
    QFile file(DemoFaxDocuments::Folder() + QLatin1Char('/') + name + QStringLiteral(".tif"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray tiff = file.readAll();
    QCOMPARE(DemoFaxDocuments::CountPages(tiff), pages);
    QCOMPARE(DemoFaxDocuments::Load(name), tiff);
    // Width 1728 and compression 3 (G3) in the first directory, as short
    // values of a little-endian file.
    QVERIFY(tiff.left(512).contains(QByteArray::fromHex("0001030001000000c006")));
    QVERIFY(tiff.left(512).contains(QByteArray::fromHex("030103000100000003")));
}

void TestDemoFaxData::pageCountOfBrokenFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("pages");
    QByteArray looping("II*\0\x08\0\0\0\0\0\x08\0\0\0", 14); // no entries, next is itself
    QTest::newRow("three synthetic pages") << FakeFaxImage::Make(3, 1) << 3;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("no TIFF") << QByteArray("%PDF-1.4 and more") << 0;
    QTest::newRow("directory chain loops") << looping << 0;
    QTest::newRow("directory beyond the end") << QByteArray("II*\0\xff\0\0\0", 8) << 0;
    QTest::newRow("entries beyond the end") << QByteArray("II*\0\x08\0\0\0\x09\0", 10) << 0;
}

void TestDemoFaxData::pageCountOfBrokenFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, pages);
    QCOMPARE(DemoFaxDocuments::CountPages(bytes), pages);
}

void TestDemoFaxData::sendStatesOverTime_data()
{
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QList<quint8>>("states");
    QTest::addColumn<int>("fiState");
    // Three numbers, steps of 100 ms; the second one's line is busy.
    QTest::newRow("just uploaded") << qint64(0) << QList<quint8>{0, 0, 0} << 0;
    QTest::newRow("first sending") << qint64(150) << QList<quint8>{1, 0, 0} << 0;
    QTest::newRow("two sending") << qint64(250) << QList<quint8>{1, 1, 0} << 0;
    QTest::newRow("first sent") << qint64(300) << QList<quint8>{2, 1, 1} << 0;
    QTest::newRow("busy line failed") << qint64(400) << QList<quint8>{2, 3, 1} << 0;
    QTest::newRow("all ended") << qint64(500) << QList<quint8>{2, 3, 2} << 1;
    QTest::newRow("long after") << qint64(60000) << QList<quint8>{2, 3, 2} << 1;
}

void TestDemoFaxData::sendStatesOverTime()
{
    QFETCH(qint64, elapsedMs);
    QFETCH(QList<quint8>, states);
    QFETCH(int, fiState);
    const QList<QByteArray> numbers{"02161230002", "02087650044", "01088990003"};
    const DemoSendState state = DemoSendProgress::At(numbers, elapsedMs, 100);
    QCOMPARE(state.numberStates, states);
    QCOMPARE(int(state.fiState), fiState);
    // Without steps everything has ended at once.
    const DemoSendState atOnce = DemoSendProgress::At(numbers, 0, 0);
    QCOMPARE(atOnce.numberStates, (QList<quint8>{2, 3, 2}));
    QCOMPARE(int(atOnce.fiState), 1);
}

QTEST_GUILESS_MAIN(TestDemoFaxData)
#include "TestDemoFaxData.moc"
