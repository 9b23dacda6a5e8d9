// Every action in every box of the real client, taken the way a user takes
// it: a row pressed with the mouse (the right button opens the row's menu
// through the list's press, and an entry is clicked in it), a toolbar
// command with a row selected, a double click. The steps run in order on one
// client against the fake server's demo account; after each the client must
// still answer, the boxes' counts must have moved as the step says, and the
// server must have got the operations it names. Some steps let the list be
// rebuilt or a timer fire while the menu is open. The 操作 button over the
// current row is pressed and its drop-down menu picked from as well.

#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"
#include "TessaryProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

namespace
{
using Counts = QMap<QString, int>;

// "name": a count; names without one in the delta keep theirs.
Counts Delta(std::initializer_list<std::pair<const char*, int>> changes)
{
    Counts delta;
    for (const auto& [name, change] : changes)
        delta.insert(QString::fromUtf8(name), change);
    return delta;
}

// A step that happens while the row's menu is open, before its entry is
// clicked.
enum class Meanwhile
{
    Nothing,
    OtherBoxShown, // the list is rebuilt under the menu with another box's rows
    StateTimer,    // the 5 s state timer of 正在发送 fires
};
} // namespace
Q_DECLARE_METATYPE(Counts)
Q_DECLARE_METATYPE(Meanwhile)

class TestEveryAction : public QObject
{
    Q_OBJECT

public:
    TestEveryAction() : m_demo(m_server) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void everyAction_data();
    void everyAction();

private:
    Counts BoxCounts();
    bool Settled(Counts* counts);
    bool ShowBox(const QString& box);
    bool StateTimerFired();
    QList<int> OperationsOf(int opCode) const;

    FakeFaxServer m_server;
    FakeFaxDemo m_demo;
    TessaryProcess m_client;
    QTemporaryDir m_files;
    quint32 m_sending = 0;
    Counts m_counts; // as the last step left them
    bool m_failed = false;
};

void TestEveryAction::initTestCase()
{
    m_demo.AddShowcase(0);
    m_demo.EndSends(); // the showcase's moving fax would change the counts under a step
    // Stays in 正在发送 while the test runs.
    m_sending =
        m_demo.AddSending(QStringLiteral("长途通知"), {"02161230002", "01088990003"}, 3600 * 1000);
    // Ends at once, failed: the line is busy.
    m_demo.AddSending(QStringLiteral("忙线"), {"02087650044"}, 1);
    QVERIFY(m_server.Listen());
    m_client.PointAt(m_server.Port());
    QVERIFY(m_client.Start());
    QVERIFY(m_client.LogIn(QString::fromLatin1(FakeFaxDemo::kAccount),
                           QString::fromLatin1(FakeFaxDemo::kPassword)));
    QVERIFY(m_client.Ok({"text", "tree_GroupBox", QStringLiteral("营销 (1)")}));
    QVERIFY(m_client.Ok({"answer", "yes"}));
    QVERIFY(Settled(&m_counts));
    // 发送失败: the busy line's fax (the showcase's group send with failed
    // numbers is in 群发).
    QVERIFY2(m_counts.value(QStringLiteral("正在发送")) == 1 &&
                 m_counts.value(QStringLiteral("发送失败")) == 1,
             qPrintable(m_client.Command({"text", "tree_GroupBox"})));
}

void TestEveryAction::init()
{
    if (m_failed)
        QSKIP("an earlier step failed");
}

void TestEveryAction::cleanup()
{
    if (!QTest::currentTestFailed())
        return;
    m_failed = true;
    qWarning("boxes: %s", qPrintable(m_client.Command({"text", "tree_GroupBox"}, 5000)));
    qWarning("messages: %s", qPrintable(m_client.Messages()));
    qWarning("output: %s", qPrintable(m_client.Output().right(3000)));
}

void TestEveryAction::cleanupTestCase()
{
    QVERIFY2(m_client.IsRunning(), qPrintable(m_client.Output().right(3000)));
}

// The counts in the box tree's captions, "收件箱 (3)", "回收箱(1)".
Counts TestEveryAction::BoxCounts()
{
    QString answer;
    if (!m_client.Ok({"text", "tree_GroupBox"}, &answer, 20000))
        return {};
    Counts counts;
    static const QRegularExpression caption(QStringLiteral("^(\\S+?) ?\\((\\d+)\\)$"));
    for (const QJsonValue& row : QJsonDocument::fromJson(answer.toUtf8()).array())
    {
        const QRegularExpressionMatch match = caption.match(row.toArray().at(0).toString());
        if (match.hasMatch())
            counts.insert(match.captured(1), match.captured(2).toInt());
    }
    return counts;
}

// The counts once they stop changing (syncs and state queries landed).
bool TestEveryAction::Settled(Counts* counts)
{
    QElapsedTimer waited;
    waited.start();
    Counts last = BoxCounts();
    QElapsedTimer still;
    still.start();
    while (waited.elapsed() < 30000)
    {
        QTest::qWait(100);
        const Counts now = BoxCounts();
        if (now.isEmpty())
            return false;
        if (now != last)
        {
            last = now;
            still.restart();
        }
        else if (still.elapsed() > 1500)
        {
            *counts = now;
            return true;
        }
    }
    return false;
}

bool TestEveryAction::ShowBox(const QString& box)
{
    return m_client.Ok({"pick", "tree_GroupBox", box}) &&
           m_client.Ok({"rows", "tree_FaxList", QStringLiteral("1")});
}

// The state timer of 正在发送 (every 5 s) has fired: a state query reached
// the server.
bool TestEveryAction::StateTimerFired()
{
    const auto asked = [this]
    {
        return m_server.RequestCount(LINE_MSG_Fax_Req_State::kProInd,
                                     LINE_MSG_Fax_Req_State::kMsgType);
    };
    const int before = asked();
    return QTest::qWaitFor([&] { return asked() > before; }, 20000);
}

QList<int> TestEveryAction::OperationsOf(int opCode) const
{
    QList<int> ids;
    for (const FakeFaxDemo::Operation& operation : m_demo.Operations())
        if (operation.opCode == opCode)
            ids << int(operation.faxId);
    return ids;
}

void TestEveryAction::everyAction_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("how");  // menu, operate (the 操作 button), tool, double, left
    QTest::addColumn<QString>("what"); // the menu entry or the action's name
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<Counts>("delta");
    QTest::addColumn<QString>("window"); // a window the action opens
    QTest::addColumn<int>("operation");  // the server's operation code
    QTest::addColumn<QString>("shows");  // a text the list shows after it ("!": no more)

    const Meanwhile none = Meanwhile::Nothing;
    QTest::newRow("收件箱 left click") << "收件箱" << 0 << "left"
                                       << "" << none << Counts() << "" << 0 << "";
    QTest::newRow("收件箱 删除") << "收件箱" << 0 << "tool"
                                 << "CtlTbarDelFax" << none
                                 << Delta({{"收件箱", -1}, {"回收箱", 1}}) << "" << 0 << "";
    QTest::newRow("回收箱 还原") << "回收箱" << 0 << "menu"
                                 << "还原" << none << Delta({{"收件箱", 1}, {"回收箱", -1}}) << ""
                                 << 0 << "";
    QTest::newRow("收件箱 转发") << "收件箱" << 0 << "menu"
                                 << "转发" << none << Counts() << "CdlgCreateFax" << 0 << "";
    QTest::newRow("收件箱 传真另存为") << "收件箱" << 1 << "menu"
                                       << "传真另存为" << none << Counts() << "" << 0 << "";
    QTest::newRow("收件箱 double click") << "收件箱" << 2 << "double"
                                         << "" << none << Counts() << "" << 0 << "";
    QTest::newRow("收件箱 查看/盖章") << "收件箱" << 1 << "tool"
                                      << "CtlTbarLookOrStamp" << none << Counts() << "" << 0 << "";
    QTest::newRow("正在发送 暂停发送") << "正在发送" << 0 << "menu"
                                       << "暂停发送" << none << Counts() << "" << 1 << "用户暂停";
    QTest::newRow("正在发送 继续发送, state timer under the menu")
        << "正在发送" << 0 << "menu"
        << "继续发送" << Meanwhile::StateTimer << Counts() << "" << 2 << "!用户暂停";
    QTest::newRow("正在发送 暂停发送 (操作)")
        << "正在发送" << 0 << "operate"
        << "暂停发送" << none << Counts() << "" << 1 << "用户暂停";
    QTest::newRow("正在发送 继续发送 (操作), state timer under the menu")
        << "正在发送" << 0 << "operate"
        << "继续发送" << Meanwhile::StateTimer << Counts() << "" << 2 << "!用户暂停";
    QTest::newRow("收件箱 转发 (操作)") << "收件箱" << 1 << "operate"
                                        << "转发" << none << Counts() << "CdlgCreateFax" << 0 << "";
    QTest::newRow("收件箱 传真另存为 (操作)") << "收件箱" << 0 << "operate"
                                              << "传真另存为" << none << Counts() << "" << 0 << "";
    QTest::newRow("发送失败 发送报告 (操作)")
        << "发送失败" << 0 << "operate"
        << "发送报告" << none << Counts() << "CdlgSendReport" << 0 << "";
    QTest::newRow("正在发送 转发") << "正在发送" << 0 << "menu"
                                   << "转发" << none << Counts() << "CdlgCreateFax" << 0 << "";
    QTest::newRow("发送成功 转发") << "发送成功" << 0 << "menu"
                                   << "转发" << none << Counts() << "CdlgCreateFax" << 0 << "";
    QTest::newRow("发送失败 转发") << "发送失败" << 0 << "menu"
                                   << "转发" << none << Counts() << "CdlgCreateFax" << 0 << "";
    QTest::newRow("群发 转发") << "群发" << 0 << "menu"
                               << "转发" << none << Counts() << "CdlgCreateFax" << 0 << "";
    QTest::newRow("营销 转发") << "营销" << 0 << "menu"
                               << "转发" << none << Counts() << "CdlgCreateFax" << 0 << "";
    QTest::newRow("发送成功 删除")
        << "发送成功" << 0 << "tool"
        << "CtlTbarDelFax" << none << Delta({{"发送成功", -1}, {"已发送箱", -1}, {"回收箱", 1}})
        << "" << 0 << "";
    QTest::newRow("收件箱 删除 again")
        << "收件箱" << 0 << "tool"
        << "CtlTbarDelFax" << none << Delta({{"收件箱", -1}, {"回收箱", 1}}) << "" << 0 << "";
    QTest::newRow("回收箱 还原, list rebuilt under the menu")
        << "回收箱" << 0 << "menu"
        << "还原" << Meanwhile::OtherBoxShown << Counts() << "" << 0 << "";
    QTest::newRow("回收箱 还原 after the rebuild")
        << "回收箱" << 0 << "menu"
        << "还原" << none << Delta({{"回收箱", -1}, {"收件箱", 1}}) << "" << 0 << "";
    QTest::newRow("收件箱 删除, for the 操作 button")
        << "收件箱" << 0 << "tool"
        << "CtlTbarDelFax" << none << Delta({{"收件箱", -1}, {"回收箱", 1}}) << "" << 0 << "";
    QTest::newRow("回收箱 还原 (操作)")
        << "回收箱" << 0 << "operate"
        << "还原" << none << Delta({{"回收箱", -1}, {"收件箱", 1}}) << "" << 0 << "";
    QTest::newRow("回收箱 double click") << "回收箱" << 0 << "double"
                                         << "" << none << Counts() << "" << 0 << "";
    QTest::newRow("回收箱 清空") << "回收箱" << 0 << "tool"
                                 << "CtlTbarEmpty" << none << Delta({{"回收箱", -1}}) << "" << 4
                                 << "";
    QTest::newRow("正在发送 停止发送") << "正在发送" << 0 << "menu"
                                       << "停止发送" << none << Counts() << "" << 3 << "";
}

void TestEveryAction::everyAction()
{
    QFETCH(QString, box);
    QFETCH(int, row);
    QFETCH(QString, how);
    QFETCH(QString, what);
    QFETCH(Meanwhile, meanwhile);
    QFETCH(Counts, delta);
    QFETCH(QString, window);
    QFETCH(int, operation);
    QFETCH(QString, shows);

    const Counts before = m_counts;
    const int operationsBefore = OperationsOf(operation).size();
    QVERIFY(ShowBox(box));
    QVERIFY(m_client.Ok({"select", "tree_FaxList", QString::number(row)}));
    const QString saved =
        m_files.filePath(QStringLiteral("saved-%1.tif").arg(QTest::currentDataTag()));
    if (what == QStringLiteral("传真另存为"))
        QVERIFY(m_client.Ok({"save", saved}));

    if (how == QLatin1String("menu") || how == QLatin1String("operate"))
    {
        if (how == QLatin1String("menu"))
            QVERIFY(m_client.Ok({"press", "tree_FaxList", QString::number(row), "right"}));
        else
            QVERIFY(m_client.Ok({"press", "tree_FaxList", QString::number(row)}) &&
                    m_client.Ok({"press", "tree_FaxList/btn_Operate"}));
        if (meanwhile == Meanwhile::OtherBoxShown)
            QVERIFY(ShowBox(QStringLiteral("收件箱")));
        else if (meanwhile == Meanwhile::StateTimer)
            QVERIFY(StateTimerFired());
        QVERIFY(m_client.Ok({"menu", what}));
    }
    else if (how == QLatin1String("tool"))
    {
        QVERIFY(m_client.Ok({"press", "tree_FaxList", QString::number(row)}));
        QVERIFY(m_client.Ok({"click", what}));
    }
    else
    {
        QVERIFY(m_client.Ok({"press", "tree_FaxList", QString::number(row), how}));
    }

    // Still answering, with the counts moved as the step says.
    QVERIFY2(m_client.Ok({"rows", "tree_FaxList"}, nullptr, 20000) && m_client.IsRunning(),
             qPrintable("the client stopped answering: " + m_client.Output().right(3000)));
    Counts expected = before;
    for (auto change = delta.cbegin(); change != delta.cend(); ++change)
        expected[change.key()] += change.value();
    QTRY_COMPARE_WITH_TIMEOUT(BoxCounts(), expected, 20000);
    m_counts = expected;
    if (!window.isEmpty())
    {
        QVERIFY(m_client.Ok({"visible", window}));
        QVERIFY(m_client.Ok({"answer", "no"}));
        QVERIFY(m_client.Ok({"call", window, "close"}));
        QVERIFY(m_client.Ok({"answer", "yes"}));
    }
    if (what == QStringLiteral("传真另存为"))
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(saved).size() > 0, 20000);
    if (operation != 0)
        QTRY_VERIFY_WITH_TIMEOUT(OperationsOf(operation).size() > operationsBefore, 20000);
    if (shows.startsWith(QLatin1Char('!')))
        QTRY_VERIFY_WITH_TIMEOUT(!m_client.Command({"text", "tree_FaxList"}).contains(shows.mid(1)),
                                 20000);
    else if (!shows.isEmpty())
        QVERIFY(m_client.Ok({"text", "tree_FaxList", shows}, nullptr, 20000));
    QVERIFY2(m_client.IsRunning(), qPrintable(m_client.Output().right(3000)));
}

QTEST_MAIN(TestEveryAction)
#include "TestEveryAction.moc"
