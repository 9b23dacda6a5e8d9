// The search of every box in the real client, logged in to the fake
// server's demo account: results come as the words are typed, with their
// box; a fax that arrives while a search is shown joins the results; Esc
// or a box chosen by hand gives the box's list back and takes the results'
// count off the status line; a result is opened as in its box.

#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"
#include "TessaryProcess.h"

#include <QtTest>

class TestFaxSearchWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void typedWordsFindTheirFaxes_data();
    void typedWordsFindTheirFaxes();
    void faxArrivingWhileASearchIsShown();
    void resultOpensInItsBox();
    void escapeGivesTheListBack_data();
    void escapeGivesTheListBack();

private:
    QString Results();

    FakeFaxServer m_server;
    FakeFaxDemo m_demo{m_server};
    TessaryProcess m_client;
};

void TestFaxSearchWindow::initTestCase()
{
    QVERIFY(m_server.Listen());
    m_client.PointAt(m_server.Port());
    QVERIFY(m_client.Start());
    QVERIFY(m_client.LogIn(QString::fromLatin1(FakeFaxDemo::kAccount),
                           QString::fromLatin1(FakeFaxDemo::kPassword)));
    QVERIFY(m_client.Ok({"text", "tree_GroupBox", QStringLiteral("收件箱 (3)")}));
}

void TestFaxSearchWindow::cleanup()
{
    if (QTest::currentTestFailed())
        qWarning("output: %s", qPrintable(m_client.Output().right(3000)));
}

// The results as the driver reads them: a JSON array of rows.
QString TestFaxSearchWindow::Results()
{
    QString answer;
    m_client.Ok({"items", "tree_SearchResults"}, &answer);
    return answer;
}

void TestFaxSearchWindow::typedWordsFindTheirFaxes_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("shown"); // a text one of the rows holds
    QTest::newRow("number as typed") << "0755-2688 0001" << 1 << "075526880001";
    QTest::newRow("local number") << "26880001" << 1 << QStringLiteral("收件箱");
    QTest::newRow("sent fax's subject")
        << QStringLiteral("报价") << 1 << QStringLiteral("发送成功");
    QTest::newRow("nothing") << QStringLiteral("没有这个词") << 0 << QString();
}

void TestFaxSearchWindow::typedWordsFindTheirFaxes()
{
    QFETCH(QString, words);
    QFETCH(int, rows);
    QFETCH(QString, shown);
    QVERIFY(m_client.Ok({"set", "edt_Search", words}));
    QVERIFY(m_client.Ok({"visible", "tree_SearchResults"}));
    QString answer;
    QVERIFY(m_client.Ok({"rows", "tree_SearchResults"}, &answer));
    QCOMPARE(answer.toInt(), rows);
    if (!shown.isEmpty())
        QVERIFY2(Results().contains(shown), qPrintable(Results()));
}

void TestFaxSearchWindow::faxArrivingWhileASearchIsShown()
{
    QVERIFY(m_client.Ok({"set", "edt_Search", "01088990003"}));
    QVERIFY(m_client.Ok({"rows", "tree_SearchResults", "1"}));
    m_demo.AddReceived("01088990003", QStringLiteral("quote"));
    QVERIFY(m_client.Ok({"click", "action_GetFaxListAgain"}));
    QVERIFY2(m_client.Ok({"rows", "tree_SearchResults", "2"}), qPrintable(Results()));
    QVERIFY(m_client.Ok({"text", "edt_Search", "01088990003"}));
}

void TestFaxSearchWindow::resultOpensInItsBox()
{
    QVERIFY(m_client.Ok({"set", "edt_Search", QStringLiteral("报价")}));
    QVERIFY(m_client.Ok({"rows", "tree_SearchResults", "1"}));
    QVERIFY(m_client.Ok({"select", "tree_SearchResults", "0"}));
    // The sent box's list behind the results now holds the fax, the search
    // stays as typed.
    QVERIFY(m_client.Ok({"text", "tree_FaxList", QStringLiteral("报价单")}));
    QVERIFY(m_client.Ok({"text", "edt_Search", QStringLiteral("报价")}));
    QVERIFY(m_client.Ok({"set", "edt_Search", QStringLiteral("0755")}));
    QVERIFY(m_client.Ok({"rows", "tree_SearchResults", "2"}));
    const QString shots = qEnvironmentVariable("SEARCH_SHOTS_DIR");
    const QString shot = (shots.isEmpty() ? QDir::tempPath() : shots) + "/main-search.png";
    QVERIFY(m_client.Ok({"grab", "QT_CdlgTessary", shot}));
    QVERIFY(!QImage(shot).isNull());
}

void TestFaxSearchWindow::escapeGivesTheListBack_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QStringList>("leave"); // the driver's command that ends the search
    const QStringList escape{"call", "FaxSearchBar", "Clear"};
    QTest::newRow("Esc after results") << QStringLiteral("报价") << escape;
    QTest::newRow("Esc after nothing found") << QStringLiteral("没有这个词") << escape;
    QTest::newRow("a box clicked") << "0755" << QStringList{"press", "tree_GroupBox", "0"};
}

void TestFaxSearchWindow::escapeGivesTheListBack()
{
    QFETCH(QString, words);
    QFETCH(QStringList, leave);
    QVERIFY(m_client.Ok({"set", "edt_Search", words}));
    QString rows;
    QVERIFY(m_client.Ok({"rows", "tree_SearchResults"}, &rows));
    QVERIFY(m_client.Ok({"text", "label_Status", QStringLiteral("找到 %1 份传真").arg(rows)}));
    QVERIFY(m_client.Ok(leave));
    QVERIFY(m_client.Ok({"visible", "tree_FaxList"}));
    QString typed;
    QVERIFY(m_client.Ok({"text", "edt_Search"}, &typed));
    QCOMPARE(typed, QString());
    QString status;
    QVERIFY(m_client.Ok({"text", "label_Status"}, &status));
    QCOMPARE(status, QString());
}

QTEST_MAIN(TestFaxSearchWindow)
#include "TestFaxSearchWindow.moc"
