// The upgrade query task against the fake fax server, with the real reader
// of upgrade descriptions behind the core's seam, wired as the program wires it.

#include "AccountTaskFixture.h"
#include "CObjConfig.h"
#include "ClientWiring.h"
#include "CobjtAppUpgrade.h"
#include "Constants.h"
#include "IUpgradeDescription.h"

namespace
{
// Builds an upgrade description. An empty maxFSend drops the whole Parameter element, and
// withModule false leaves the Upgrade element without modules. The module's sonInfo is at version
// 4.9.
QByteArray Description(const QByteArray& globalVer, int compareMode, bool withModule = true,
                       const QByteArray& maxFSend = "50")
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<Root>";
    if (!maxFSend.isEmpty())
        text += "<Parameter><MaxFSend>" + maxFSend + "</MaxFSend></Parameter>";
    text += "<Upgrade globalVer=\"" + globalVer + "\" compareMode=\"" +
            QByteArray::number(compareMode) + "\" updateMode=\"1\">";
    if (withModule)
        text += "<Module name=\"Tessary\" size=\"10\" isPack=\"0\" url=\"http://h/T\">"
                "<sonInfo name=\"Tessary\" size=\"10\" ver=\"4.9\" dir=\"\"/></Module>";
    return text + "</Upgrade></Root>";
}

// Packs the result and the text into one upgrade-info ack. The text length is passed as the
// payload size.
LINE_MSG_Auth_Upgrade_Info_Ack Answer(int result, const QByteArray& text)
{
    LINE_MSG_Auth_Upgrade_Info_Ack ack;
    Vexo_Line_Set_Result(uint16_t(result), 0, &ack.result);
    Vexo_Line_Set_Upgrade_Info(1, 1, int32_t(text.size()), text.constData(), &ack.upgrade_info);
    return ack;
}

// Answers the request with each (result, text) in turn; result 0 sends an
// answer that does not decode.
void Script(AccountTaskFixture& f, QList<QPair<int, QByteArray>> answers)
{
    // Sends every scripted answer in turn in reply to the single request. f is captured by
    // reference, so the fixture must outlive the handler; the list is captured by value.
    f.server.OnRequest(LINE_PRO_AUTH, 4,
                       [&f, answers](const FakeFaxRequest& request)
                       {
                           for (const auto& answer : answers)
                           {
                               if (answer.first == 0)
                                   f.server.SendMessageTo(
                                       request.from, AccountTaskFixture::GarbageAnswer(request));
                               else
                                   f.server.Answer(request, Answer(answer.first, answer.second));
                           }
                       });
}

// The request carries VER_CLIENT as the client's version, as checked in the first test.
CobjtAppUpgrade* MakeQuery()
{
    auto* task = new CobjtAppUpgrade();
    task->m_strVersion = VER_CLIENT;
    return task;
}

// The file the accepted description is written to.
const QString kCfg = QStringLiteral("UpdateConfig.cfg");
// An older description written before some queries, to show whether a query replaces it or leaves
// it alone.
const QByteArray kEarlier = Description("4.0.0.0", 2);
} // namespace

class TestCobjtAppUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The program's own wiring: the description is read by CUpdateConfig.
        WireClientBeforeHub();
    }
    // Removes the factory the wiring installed, so none is left once these tests end.
    void cleanupTestCase() { SetUpgradeDescriptionFactory(nullptr); }

    void completeAnswerBecomesTheDescription()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        f.folder.WriteFile(kCfg, kEarlier);
        // 7 is set first so the check below shows MaxFSend 50 from the description replacing it.
        GetConfig()->SetInt(CONFIG_MAX_FAX_NUMBERS, 7);
        const QByteArray text = Description("4.2.0.0", 2);
        Script(f, {{200, text}});
        f.AddTask(MakeQuery());
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.folder.ReadFile(kCfg), text);
        QCOMPARE(CObjConfig::GetInt(CONFIG_MAX_FAX_NUMBERS, 0), 50);
        QCOMPARE(f.events.updates, (std::vector<int>{3}));
        const auto requests = f.RequestsOf<LINE_MSG_Auth_Upgrade_Info>();
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].version.data, VER_CLIENT);
        // Once the task ends, every call reference is free again.
        QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), CobjCallRef::kRefCount);
    }

    void descriptionInSeveralAnswersIsJoinedInOrder()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        const QByteArray text = Description("4.2.0.0", 2);
        const int half = text.size() / 2;
        // Answers 201 and 206 deliver pieces and 200 the last one. The empty middle piece must not
        // break the join.
        Script(f, {{201, text.left(half)}, {206, QByteArray()}, {200, text.mid(half)}});
        f.AddTask(MakeQuery());
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.folder.ReadFile(kCfg), text);
        QCOMPARE(f.events.updates, (std::vector<int>{3}));
    }

    void localDescriptionTakesThePlaceOfTheServers()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        const QByteArray local = Description("4.1.0.5", 1);
        // A local update.ini is written in place of the server's description and yields event 2
        // instead.
        f.folder.WriteFile(QStringLiteral("update.ini"), local);
        Script(f, {{200, Description("4.0", 2)}});
        f.AddTask(MakeQuery());
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.folder.ReadFile(kCfg), local);
        QCOMPARE(f.events.updates, (std::vector<int>{2}));
    }

    void versionsAreComparedNumberByNumber_data()
    {
        QTest::addColumn<QByteArray>("globalVer");
        QTest::addColumn<int>("compareMode");
        QTest::addColumn<bool>("withModule");
        QTest::addColumn<std::vector<int>>("updates");
        // Each row gives the event values expected for one description. "4.10" beats "4.9" only
        // when versions are compared number by number: as text "4.9" would be higher. Mode 7 posts
        // nothing, and a description without modules yields 1 even at 10.0.0.0.
        QTest::newRow("mode 1, 4.1.0.1")
            << QByteArray("4.1.0.1") << 1 << true << std::vector<int>{2};
        QTest::newRow("mode 1, 4.1.0.0")
            << QByteArray("4.1.0.0") << 1 << true << std::vector<int>{1};
        QTest::newRow("mode 1, 10.0.0.0")
            << QByteArray("10.0.0.0") << 1 << true << std::vector<int>{2};
        QTest::newRow("mode 1, 4.10 over 4.9")
            << QByteArray("4.10") << 1 << true << std::vector<int>{2};
        QTest::newRow("mode 2") << QByteArray("1.0") << 2 << true << std::vector<int>{3};
        QTest::newRow("mode 3, 4.0") << QByteArray("4.0") << 3 << true << std::vector<int>{3};
        QTest::newRow("mode 3, 10.0.0.0")
            << QByteArray("10.0.0.0") << 3 << true << std::vector<int>{2};
        QTest::newRow("nothing left to install")
            << QByteArray("10.0.0.0") << 1 << false << std::vector<int>{1};
        QTest::newRow("unknown mode") << QByteArray("10.0.0.0") << 7 << true << std::vector<int>{};
    }
    void versionsAreComparedNumberByNumber()
    {
        QFETCH(QByteArray, globalVer);
        QFETCH(int, compareMode);
        QFETCH(bool, withModule);
        QFETCH(std::vector<int>, updates);
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        Script(f, {{200, Description(globalVer, compareMode, withModule)}});
        f.AddTask(MakeQuery());
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.events.updates, updates);
    }

    void descriptionWithoutLimitKeepsTheSetting()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        GetConfig()->SetInt(CONFIG_MAX_FAX_NUMBERS, 7);
        // An empty maxFSend omits the Parameter element, so the setting keeps its 7.
        Script(f, {{200, Description("4.2", 2, true, QByteArray())}});
        f.AddTask(MakeQuery());
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(CObjConfig::GetInt(CONFIG_MAX_FAX_NUMBERS, 0), 7);
        QCOMPARE(f.events.updates, (std::vector<int>{3}));
    }

    void failedQueryLeavesTheEarlierDescription_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("refused") << 403 << QStringLiteral("获取升级信息异常:403");
        QTest::newRow("garbage") << 0 << QStringLiteral("获取升级信息解包错误");
    }
    void failedQueryLeavesTheEarlierDescription()
    {
        QFETCH(int, result);
        QFETCH(QString, logLine);
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        f.folder.WriteFile(kCfg, kEarlier);
        // A partial 201 answer followed by a failure must not write the partial text. The row's
        // log line appears exactly once.
        Script(f, {{201, "<Root>partial"}, {result, "more"}});
        f.AddTask(MakeQuery());
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.folder.ReadFile(kCfg), kEarlier);
        QCOMPARE(f.LogCount(logLine.toUtf8().constData()), 1);
        QVERIFY(f.events.updates.empty());
    }

    void silentServerLeavesTheEarlierDescription()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        f.folder.WriteFile(kCfg, kEarlier);
        // After a 202 piece the server goes silent, and only 35 ticks end the task.
        Script(f, {{202, "<Root>half a description"}});
        f.AddTask(MakeQuery());
        QVERIFY(f.WaitForRequests<LINE_MSG_Auth_Upgrade_Info>());
        Settle();
        f.Tick(35);
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
        QCOMPARE(f.folder.ReadFile(kCfg), kEarlier);
        QVERIFY(f.events.updates.empty());
        // Nothing is left beside it either.
        QCOMPARE(QDir(f.folder.Path()).entryList({QStringLiteral("UpdateConfig*")}),
                 QStringList{kCfg});
    }
};

QTEST_GUILESS_MAIN(TestCobjtAppUpgrade)
#include "TestCobjtAppUpgrade.moc"
