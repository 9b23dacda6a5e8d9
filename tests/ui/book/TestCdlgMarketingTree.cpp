// The marketing-target picker: region and trade lists from the fake
// server, counts asked per target, the refusals of the add button, rows
// unticked by the user and the hand-over to the compose window.

#include "CdlgMarketingTree.h"
#include "CdlgTag.h"
#include "ClientFixture.h"
#include "GbkCodec.h"
#include "XEvents.h"

#include <QPointer>
#include <QTreeWidget>

namespace
{
// Two provinces of which Beijing has no cities, and three trades.
const char* const kTreeFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Root>"
    "<Country N=\"中国\">"
    "<Province N=\"广东\"><City N=\"深圳\"/><City N=\"广州\"/>"
    "<City N=\"东莞\"/></Province>"
    "<Province N=\"北京\"/>"
    "</Country>"
    "<Vocation><Name N=\"制造业\"/><Name N=\"贸易\"/><Name N=\"物流\"/></Vocation>"
    "</Root>";

// Walks the whole tree depth-first, children included, and returns the first item whose first
// column equals the text, or null. A name no item carries leaves that tree with nothing selected,
// which is how the refusal rows choose no region or no trade.
QTreeWidgetItem* FindText(QTreeWidget* tree, const QString& text)
{
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
        if ((*it)->text(0) == text)
            return *it;
    return nullptr;
}

// Joins the first three columns with '|', so a target row reads "place|trade|count", such as
// "中国-广东-深圳|贸易|正在查询" while its count is pending; trade rows have empty columns 1 and 2 and read
// "制造业||".
QStringList Rows(QTreeWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
    {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        rows << row->text(0) + QLatin1Char('|') + row->text(1) + QLatin1Char('|') + row->text(2);
    }
    return rows;
}

// Only the direct children, in their order, not the grandchildren.
QStringList Children(QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

void Choose(CdlgMarketingTree& picker, const QString& region, const QString& trade)
{
    // Both selections are cleared first, so a choice from an earlier Add cannot linger into this
    // one.
    picker.ui.tree_Region->clearSelection();
    picker.ui.tree_Vocation->clearSelection();
    if (QTreeWidgetItem* item = FindText(picker.ui.tree_Region, region))
        item->setSelected(true);
    if (QTreeWidgetItem* item = FindText(picker.ui.tree_Vocation, trade))
        item->setSelected(true);
}

void Add(CdlgMarketingTree& picker, const QString& region, const QString& trade)
{
    Choose(picker, region, trade);
    // The add button acts on whatever is selected in the two trees at the moment of the click.
    picker.ui.btn_LookSelect->click();
}

// The server's count, as the hub hands it on.
void Answer(CObjMain* hub, const char* province, const char* city, const char* trade, int total)
{
    // The country is always 中国 and every name is passed GBK-encoded. An empty city stands for a
    // target that is a whole province, and an empty trade for 所有行业, as countsAndTheOkButton
    // answers the (北京, 所有行业) target.
    XMarketNumTotalEvent event(GbkCodec::FromUnicode(QStringLiteral("中国")),
                               GbkCodec::FromUnicode(QString::fromUtf8(province)),
                               GbkCodec::FromUnicode(QString::fromUtf8(city)),
                               GbkCodec::FromUnicode(QString::fromUtf8(trade)), total);
    hub->Notify(&event);
}

// What the picker handed to the compose window.
struct Handed
{
    // Counts the hand-overs, so a test can tell no hand-over (0) from a hand-over of an empty list
    // (1, with no targets).
    int times = 0;
    QVector<BASE_MARKET_> targets;

    void Watch(CdlgMarketingTree* picker)
    {
        // The lambda keeps a copy of the vector that the signal passes by value.
        QObject::connect(picker, &CdlgMarketingTree::sig_MarketingTree,
                         [this](QVector<BASE_MARKET_> arrMarkObj)
                         {
                             ++times;
                             targets = arrMarkObj;
                         });
    }
};

QString TipText()
{
    // Empty when no tag window is shown.
    return CurrentTagWindow() != nullptr ? CurrentTagWindow()->Text() : QString();
}
} // namespace

class TestCdlgMarketingTree : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by each test and released in cleanup(), which runs after the test returns. A picker
    // held in a local unique_ptr is therefore destroyed before the marketing controller it refers
    // to.
    std::unique_ptr<ClientFixture> f;

    // A picker on the tree file above, without a server.
    std::unique_ptr<CdlgMarketingTree> OfflinePicker()
    {
        // Built with false, so the picker works from the list file alone and no answer arrives
        // unless a test sends one with Answer.
        f = std::make_unique<ClientFixture>(false);
        // The file is written before the picker is built, and the picker's lists hold its places
        // and trades right after construction.
        f->folder.WriteFile(QStringLiteral("MarketingTree.xml"), kTreeFile);
        return std::make_unique<CdlgMarketingTree>(*f->control->Marketing(), nullptr);
    }

private slots:
    void cleanup() { f.reset(); }

    void listsAndCountsFromTheServer()
    {
        f = std::make_unique<ClientFixture>();
        QVERIFY(f->LoginDemo());
        QPointer<CdlgMarketingTree> picker =
            new CdlgMarketingTree(*f->control->Marketing(), nullptr);
        // Until the server's list arrives the title carries the updating note; the wait below
        // allows it 10 seconds.
        QCOMPARE(picker->windowTitle(), QStringLiteral("选择营销目标(正在更新列表...)"));
        QTRY_COMPARE_WITH_TIMEOUT(picker->windowTitle(), QStringLiteral("选择营销目标"), 10000);

        QTreeWidget* regions = picker->ui.tree_Region;
        QCOMPARE(regions->topLevelItemCount(), 1);
        QTreeWidgetItem* china = regions->topLevelItem(0);
        QCOMPARE(china->text(0), QStringLiteral("中国"));
        QVERIFY(china->isExpanded());
        // These lists come from the demo server, not from kTreeFile: 广东 with two cities, and 上海.
        QCOMPARE(Children(china), (QStringList{QStringLiteral("广东"), QStringLiteral("上海")}));
        QCOMPARE(Children(china->child(0)),
                 (QStringList{QStringLiteral("深圳"), QStringLiteral("广州")}));
        // The trade list always starts with 所有行业, ahead of the trades from the list.
        QCOMPARE(Rows(picker->ui.tree_Vocation),
                 (QStringList{QStringLiteral("所有行业||"), QStringLiteral("制造业||"),
                              QStringLiteral("贸易||")}));

        Handed handed;
        handed.Watch(picker.data());
        // 深圳 under 广东, with the trade 贸易.
        picker->ui.tree_Vocation->topLevelItem(2)->setSelected(true);
        china->child(0)->child(0)->setSelected(true);
        picker->ui.btn_LookSelect->click();
        // The row appears at once with 正在查询 in place of a count, and the server's answer replaces
        // it with 1280.
        QCOMPARE(Rows(picker->ui.tree_MarkList),
                 QStringList(QStringLiteral("中国-广东-深圳|贸易|正在查询")));
        QTRY_COMPARE_WITH_TIMEOUT(Rows(picker->ui.tree_MarkList),
                                  QStringList(QStringLiteral("中国-广东-深圳|贸易|1280")), 10000);

        picker->ui.btn_Ok->click();
        QCOMPARE(handed.times, 1);
        const QVector<BASE_MARKET_>& targets = handed.targets;
        QCOMPARE(targets.size(), 1);
        QCOMPARE(targets.front().strProvince, QStringLiteral("广东"));
        QCOMPARE(targets.front().strCity, QStringLiteral("深圳"));
        QCOMPARE(targets.front().strVocation, QStringLiteral("贸易"));
        // The handed target carries the count the server answered.
        QCOMPARE(targets.front().nNumCount, 1280);
        // After Ok the picker deletes itself, which is why it is held by a QPointer rather than
        // owned.
        QTRY_VERIFY(picker.isNull());
    }

    void addRefusals_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("trade");
        QTest::addColumn<QString>("tip");
        // Each row is tried after (深圳, 所有行业) has been added, and the expected tip is the text of
        // the tag window.
        QTest::newRow("no region")
            << QString() << QStringLiteral("贸易") << QStringLiteral("请选择一个地区");
        QTest::newRow("no trade") << QStringLiteral("深圳") << QString()
                                  << QStringLiteral("请选择一个行业");
        QTest::newRow("province with cities") << QStringLiteral("广东") << QStringLiteral("贸易")
                                              << QStringLiteral("请选择市一级的地区");
        QTest::newRow("same city and every trade again")
            << QStringLiteral("深圳") << QStringLiteral("所有行业")
            << QStringLiteral("这个地区及行业已经添加了");
    }

    // One target (深圳, every trade) is chosen before each refusal.
    void addRefusals()
    {
        QFETCH(QString, region);
        QFETCH(QString, trade);
        QFETCH(QString, tip);
        std::unique_ptr<CdlgMarketingTree> picker = OfflinePicker();
        Add(*picker, QStringLiteral("深圳"), QStringLiteral("所有行业"));
        QCOMPARE(picker->Targets().size(), 1);
        Add(*picker, region, trade);
        QCOMPARE(TipText(), tip);
        QCOMPARE(picker->Targets().size(), 1);
        // Refusing a province that has cities also opens it, so its cities can be seen.
        if (region == QStringLiteral("广东"))
            QVERIFY(FindText(picker->ui.tree_Region, region)->isExpanded());
    }

    void tenTargetsAtMost()
    {
        std::unique_ptr<CdlgMarketingTree> picker = OfflinePicker();
        // Twelve tries: 深圳, 广州 and 东莞 take three each (9), 北京 with 制造业 makes the 10th, and the
        // last two are refused with the cap's tip.
        for (const char* city : {"深圳", "广州", "东莞", "北京"})
            for (const char* trade : {"制造业", "贸易", "物流"})
                Add(*picker, QString::fromUtf8(city), QString::fromUtf8(trade));
        QCOMPARE(picker->Targets().size(), 10);
        QCOMPARE(TipText(), QStringLiteral("营销地区的选择一次最多不能超过10个"));
        QCOMPARE(picker->ui.tree_MarkList->topLevelItemCount(), 10);
    }

    // A province without cities is a target of its own, with the same city
    // in two trades as two targets.
    void provinceWithoutCitiesAndTwoTrades()
    {
        std::unique_ptr<CdlgMarketingTree> picker = OfflinePicker();
        Add(*picker, QStringLiteral("北京"), QStringLiteral("贸易"));
        Add(*picker, QStringLiteral("深圳"), QStringLiteral("贸易"));
        Add(*picker, QStringLiteral("深圳"), QStringLiteral("物流"));
        QCOMPARE(Rows(picker->ui.tree_MarkList),
                 (QStringList{QStringLiteral("中国-北京|贸易|正在查询"),
                              QStringLiteral("中国-广东-深圳|贸易|正在查询"),
                              QStringLiteral("中国-广东-深圳|物流|正在查询")}));
        // Targets follow the order of adding, so the first one is 北京, whose city stays empty and
        // whose row shows no city part.
        QCOMPARE(picker->Targets().front().strCity, QString());
    }

    // The row stays while the list delivers the change; the target is gone
    // at once, the row right after. Two rows unticked before the redraw
    // take their own targets.
    void untickedRowsGoAfterTheirChange()
    {
        std::unique_ptr<CdlgMarketingTree> picker = OfflinePicker();
        for (const char* city : {"深圳", "广州", "东莞", "北京"})
            Add(*picker, QString::fromUtf8(city), QStringLiteral("贸易"));
        QTreeWidget* list = picker->ui.tree_MarkList;
        // Rows are 深圳, 广州, 东莞 and 北京 at indices 0 to 3. Unticking 广州 drops its target at once, but
        // its row stays until the event loop runs.
        list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(picker->Targets().size(), 3);
        QCOMPARE(list->topLevelItemCount(), 4);
        list->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
        // Ticking a row again once it is on its way out does not bring its target back, so 2
        // targets remain.
        list->topLevelItem(1)->setCheckState(0, Qt::Checked); // already on its way out
        QCOMPARE(picker->Targets().size(), 2);
        // The queued removals run here, and both unticked rows go together.
        QCoreApplication::processEvents();
        QCOMPARE(Rows(list), (QStringList{QStringLiteral("中国-广东-深圳|贸易|正在查询"),
                                          QStringLiteral("中国-北京|贸易|正在查询")}));
    }

    void countsAndTheOkButton()
    {
        std::unique_ptr<CdlgMarketingTree> picker = OfflinePicker();
        Handed handed;
        handed.Watch(picker.get());
        Add(*picker, QStringLiteral("深圳"), QStringLiteral("贸易"));
        Add(*picker, QStringLiteral("北京"), QStringLiteral("所有行业"));
        Answer(f->hub, "广东", "深圳", "贸易", 35);
        picker->ui.btn_Ok->click();
        // Ok is refused while 北京 is still being counted: nothing is handed over, and the message
        // box text is recorded by the fixture.
        QCOMPARE(handed.times, 0);
        QCOMPARE(
            f->messages.Texts().value(0),
            QStringLiteral("还有正在查询数量的营销地区,请等待查询结束或者先删除正在查询的任务."));

        // An answer for a target nobody chose changes nothing.
        Answer(f->hub, "广东", "广州", "贸易", 0);
        QCOMPARE(picker->Targets().size(), 2);
        // A count of 0 removes that target and its row at once, leaving only 深圳 with its count of
        // 35.
        Answer(f->hub, "北京", "", "", 0);
        QCOMPARE(Rows(picker->ui.tree_MarkList),
                 QStringList(QStringLiteral("中国-广东-深圳|贸易|35")));
        QCOMPARE(f->messages.Texts().size(), 1); // told once the answer is handled
        // The message about the zero count is shown later, so the QTRY waits for it. It names the
        // place and the trade on lines of their own, followed by a blank line.
        QTRY_COMPARE(f->messages.Texts().size(), 2);
        QCOMPARE(f->messages.Texts().at(1),
                 QStringLiteral("中国-北京\n所有行业\n\n号码数量为0,请选择其它."));

        // Ok makes the picker delete itself, so ownership leaves the unique_ptr and a QPointer
        // watches for the deletion.
        QPointer<CdlgMarketingTree> closing = picker.release();
        closing->ui.btn_Ok->click();
        QCOMPARE(handed.times, 1);
        // Only the answered 深圳 target is handed over.
        QCOMPARE(handed.targets.size(), 1);
        QTRY_VERIFY(closing.isNull());
    }

    void okWithoutTargetsHandsOverNothing()
    {
        QPointer<CdlgMarketingTree> picker = OfflinePicker().release();
        Handed handed;
        handed.Watch(picker.data());
        picker->ui.btn_Ok->click();
        // Ok with an empty list still hands over once, with no targets, and closes the picker.
        QCOMPARE(handed.times, 1);
        QVERIFY(handed.targets.isEmpty());
        QTRY_VERIFY(picker.isNull());
    }

    // A new list file rebuilds the lists; the chosen targets stay.
    void newListFileRebuildsTheLists()
    {
        std::unique_ptr<CdlgMarketingTree> picker = OfflinePicker();
        Add(*picker, QStringLiteral("深圳"), QStringLiteral("贸易"));
        XgetMarketingTreeEvent same;
        f->hub->Notify(&same);
        // Rereading an unchanged file keeps the title and the four trade rows: 所有行业 plus three.
        QCOMPARE(picker->windowTitle(), QStringLiteral("选择营销目标"));
        QCOMPARE(picker->ui.tree_Vocation->topLevelItemCount(), 4);

        f->folder.WriteFile(QStringLiteral("MarketingTree.xml"),
                            "<Root><Country N=\"中国\"><Province N=\"上海\"/></Country>"
                            "<Vocation><Name N=\"贸易\"/></Vocation></Root>");
        XgetMarketingTreeEvent changed;
        f->hub->Notify(&changed);
        // The changed file rebuilds both lists, yet the (深圳, 贸易) target stays even though 广东 is no
        // longer listed.
        QCOMPARE(Children(picker->ui.tree_Region->topLevelItem(0)),
                 QStringList(QStringLiteral("上海")));
        QCOMPARE(picker->ui.tree_Vocation->topLevelItemCount(), 2);
        QCOMPARE(Rows(picker->ui.tree_MarkList),
                 QStringList(QStringLiteral("中国-广东-深圳|贸易|正在查询")));
    }
};

QTEST_MAIN(TestCdlgMarketingTree)
#include "TestCdlgMarketingTree.moc"
