// The demo account's data: the documents drawn at build time are the fax
// files they should be, and sent faxes move through their states in order.

#include "CUpdateConfig.h"
#include "CXmlDoc.h"
#include "DemoFaxDocuments.h"
#include "DemoSendProgress.h"
#include "FakeFaxDemo.h"
#include "FakeFaxImage.h"
#include "FakeFaxServer.h"
#include "FaxImageFile.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{
// At this time, this operation (0: none), then the states a list sync sees.
struct HoldStep
{
    qint64 atMs;
    int opCode; // 1 pause, 2 continue, 3 stop
    QList<quint8> states;
    int fiState;
};
} // namespace
Q_DECLARE_METATYPE(HoldStep)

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
    void pauseAndStop_data();
    void pauseAndStop();
    void failureKinds_data();
    void failureKinds();
    void serviceDescription();
    void idsGoOnAcrossRuns();
    void unreadableIdFileIsRefused();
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
    QCOMPARE(FaxImageFile::CountPages(tiff), pages);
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
    QCOMPARE(FaxImageFile::CountPages(bytes), pages);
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

// The demo server's pause holds a fax's numbers unsent until a continue,
// which goes on from where the fax stood; a stop ends it with them unsent.
// Steps of 100 ms (HoldStep).
void TestDemoFaxData::pauseAndStop_data()
{
    QTest::addColumn<QList<HoldStep>>("steps");
    QTest::newRow("paused while the first number is sent, continued later")
        << QList<HoldStep>{{150, 1, {0, 0, 0}, 6},
                           {60000, 0, {0, 0, 0}, 6},
                           {60000, 2, {1, 0, 0}, 0},
                           {60150, 0, {2, 1, 1}, 0},
                           {60400, 0, {2, 2, 2}, 1}};
    QTest::newRow("paused after the first number, held there")
        << QList<HoldStep>{{320, 1, {2, 0, 0}, 6}, {90000, 0, {2, 0, 0}, 6}};
    QTest::newRow("stopped: ended with the rest unsent, a continue changes nothing")
        << QList<HoldStep>{
               {320, 3, {2, 0, 0}, 5}, {60000, 0, {2, 0, 0}, 5}, {60000, 2, {2, 0, 0}, 5}};
    QTest::newRow("paused, then stopped") << QList<HoldStep>{
        {150, 1, {0, 0, 0}, 6}, {5000, 3, {0, 0, 0}, 5}, {90000, 2, {0, 0, 0}, 5}};
    QTest::newRow("an ended fax stays as it ended")
        << QList<HoldStep>{{600, 1, {2, 2, 2}, 1}, {700, 3, {2, 2, 2}, 1}};
}

void TestDemoFaxData::pauseAndStop()
{
    QFETCH(QList<HoldStep>, steps);
    FakeFaxServer server;
    FakeFaxDemo demo(server);
    qint64 nowMs = 0;
    demo.SetElapsedSource([&nowMs] { return nowMs; });
    const quint32 id = demo.AddSending(QStringLiteral("held"), {"021001", "021002", "021003"}, 100);
    for (const HoldStep& step : steps)
    {
        nowMs = step.atMs;
        if (step.opCode != 0)
            demo.Operate(id, step.opCode);
        const DemoSendState state = demo.StateOfFax(id);
        QCOMPARE(state.numberStates, step.states);
        QCOMPARE(int(state.fiState), step.fiState);
    }
}

// The usual failures, each with the reason code whose text says it.
void TestDemoFaxData::failureKinds_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("reason");
    QTest::newRow("sent") << QByteArray("02161230002") << int(FAX_NUMBER_SENT) << 0;
    QTest::newRow("busy: 被叫用户忙") << QByteArray("02087650044") << 3 << 3;
    QTest::newRow("no answer: 被叫无应答") << QByteArray("02087650055") << 3 << 5;
    QTest::newRow("not a fax machine: 被叫摘机没给信号") << QByteArray("02087650066") << 3 << 6;
    QTest::newRow("44 inside, not at the end") << QByteArray("02044650002") << 2 << 0;
}

void TestDemoFaxData::failureKinds()
{
    QFETCH(QByteArray, number);
    QFETCH(int, state);
    QFETCH(int, reason);
    QCOMPARE(int(DemoSendProgress::FinalState(number)), state);
    QCOMPARE(int(DemoSendProgress::FailReason(number)), reason);
}

// The showcase's description as the client reads it: fifty recipients a
// fax, the conversion parameters, nothing to fetch.
void TestDemoFaxData::serviceDescription()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("UpdateConfig.cfg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(FakeFaxDemo::kServiceDescription);
    file.close();
    const std::string local = QFile::encodeName(path).toStdString();
    const CUpdateConfig description(local, local + ".none",
                                    QFile::encodeName(dir.path()).toStdString() + "/");
    QVERIFY(description.HasMaxFSend());
    QCOMPARE(description.GetMaxFSend(), 50);
    QVERIFY(description.GetModuleList().empty());
    CXmlDoc doc;
    QVERIFY(doc.XmlLoadFile(local));
    QStringList parameters;
    QVERIFY(doc.XmlFindPath("Root.Parameter"));
    while (doc.FindChildElem())
        parameters << QString::fromStdString(doc.GetChildTagName());
    QCOMPARE(parameters, (QStringList{"MaxFSend", "covAttaMax", "covAttaType", "covNeedOffice"}));
}

// A later run with the same file hands out none of the ids an earlier run
// gave its new faxes, while the demo's own faxes keep theirs; each run's
// count is on disk before its fax is handed out.
void TestDemoFaxData::idsGoOnAcrossRuns()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data/ids.txt"));
    QList<quint32> handedOut;
    for (int run = 0; run < 3; ++run)
    {
        FakeFaxServer server;
        FakeFaxDemo demo(server);
        // The demo's own five faxes, 1001 to 1005, in every run.
        QVERIFY(!demo.ImageOf(1001).isEmpty() && !demo.ImageOf(1005).isEmpty());
        QVERIFY(demo.ImageOf(1006).isEmpty());
        QString error;
        QVERIFY2(demo.KeepIdsIn(path, &error), qPrintable(error));
        for (int fax = 0; fax < 2; ++fax)
        {
            const quint32 id = demo.AddReceived("075512345678", QStringLiteral("notice"));
            QVERIFY2(!handedOut.contains(id), qPrintable(QString::number(id)));
            QVERIFY(id > 1005);
            handedOut << id;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll().trimmed().toUInt(), id + 1);
        }
    }
    QCOMPARE(handedOut.size(), 6);
    QCOMPARE(QFile(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
}

// A count the server cannot read would let it hand out ids again: it says
// so instead of starting from the beginning.
void TestDemoFaxData::unreadableIdFileIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ids.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a number\n");
    file.close();
    FakeFaxServer server;
    FakeFaxDemo demo(server);
    QString error;
    QVERIFY(!demo.KeepIdsIn(path, &error));
    QVERIFY(error.contains(path));
}

QTEST_GUILESS_MAIN(TestDemoFaxData)
#include "TestDemoFaxData.moc"
