// The fax list's page navigator: which page numbers it shows, and how clicks
// and the page field move it.

#include "PageWidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

// Most tests build the navigator with a block size of 3, which gives the three-label groups seen
// in the expected page texts.
class TestPageWidget : public QObject
{
    Q_OBJECT

private slots:
    void blockSize_data();
    void blockSize();
    void shownPages_data();
    void shownPages();
    void pageCountReturnsToFirstPage();
    void labelsAndArrows();
    void pageField_data();
    void pageField();
};

void TestPageWidget::blockSize_data()
{
    // The rows expect the size raised to at least 3 and to an odd number: 1 becomes 3 and 4
    // becomes 5.
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("used");
    QTest::newRow("1 becomes 3") << 1 << 3;
    QTest::newRow("3") << 3 << 3;
    QTest::newRow("4 becomes 5") << 4 << 5;
    QTest::newRow("5") << 5 << 5;
}

void TestPageWidget::blockSize()
{
    QFETCH(int, asked);
    QFETCH(int, used);
    PageWidget pager(asked);
    QCOMPARE(pager.labelsPerBlock(), used);
    // There are three blocks of "used" labels each. For example, asked 4 uses 5, so 15 block
    // labels plus the 6 fixed ones make 21.
    QCOMPARE(pager.findChildren<QLabel*>().size() - 6, 3 * used); // 6 fixed labels
    QCOMPARE(pager.pageCount(), 1);
    QCOMPARE(pager.currentPageNumber(), 1);
    QCOMPARE(pager.shownPages(), QStringLiteral("1"));
}

void TestPageWidget::shownPages_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("shown");
    // With blocks of 3 the navigator shows the first three pages, three around the current page
    // and the last three. Blocks that meet merge: on pages 1 to 5 the middle joins the first
    // block, and from page 16 it joins the last block.
    QTest::newRow("20 pages, first") << 20 << 1 << "1 2 3 4 5 6 .. 18 19 20";
    QTest::newRow("20 pages, 5th") << 20 << 5 << "1 2 3 4 5 6 .. 18 19 20";
    QTest::newRow("20 pages, 6th") << 20 << 6 << "1 2 3 .. 5 6 7 .. 18 19 20";
    QTest::newRow("20 pages, 10th") << 20 << 10 << "1 2 3 .. 9 10 11 .. 18 19 20";
    QTest::newRow("20 pages, 16th") << 20 << 16 << "1 2 3 .. 15 16 17 18 19 20";
    QTest::newRow("20 pages, 17th") << 20 << 17 << "1 2 3 .. 15 16 17 18 19 20";
    QTest::newRow("20 pages, last") << 20 << 20 << "1 2 3 .. 15 16 17 18 19 20";
    // 9 pages fill the 3 × 3 labels one page each, so no ".." appears.
    QTest::newRow("9 pages: one label each") << 9 << 9 << "1 2 3 4 5 6 7 8 9";
    QTest::newRow("2 pages") << 2 << 2 << "1 2";
    // 10 pages are one more than the labels, so a separator appears.
    QTest::newRow("10 pages: separators") << 10 << 1 << "1 2 3 4 5 6 .. 8 9 10";
}

void TestPageWidget::shownPages()
{
    QFETCH(int, pages);
    QFETCH(int, current);
    QFETCH(QString, shown);
    PageWidget pager(3);
    pager.setPageCount(pages);
    pager.goToPage(current, false);
    QCOMPARE(pager.shownPages(), shown);
    QCOMPARE(pager.ui.pageLineEdit->text(), QString::number(current));
    // Exactly the current page's label is marked.
    int marked = 0;
    for (QLabel* label : pager.findChildren<QLabel*>())
        if (label->property("currentPage").toString() == QLatin1String("true"))
        {
            ++marked;
            QCOMPARE(label->text(), QString::number(current));
            QVERIFY(label->styleSheet().contains(QStringLiteral("underline")));
        }
    QCOMPARE(marked, 1);
}

void TestPageWidget::pageCountReturnsToFirstPage()
{
    PageWidget pager(3);
    QSignalSpy moved(&pager, &PageWidget::currentPageChanged);
    // A count of 0 is raised to 1 page.
    pager.setPageCount(0);
    QCOMPARE(pager.pageCount(), 1);
    pager.setPageCount(12);
    pager.goToPage(7, true);
    QCOMPARE(moved.size(), 1);
    pager.setPageCount(12); // the same count: the page stays
    QCOMPARE(pager.currentPageNumber(), 7);
    // Any change of count sends the view back to page 1 without emitting currentPageChanged, so
    // the spy still holds only the earlier move.
    pager.setPageCount(13); // a new count: back to page 1, silently
    QCOMPARE(pager.currentPageNumber(), 1);
    QCOMPARE(moved.size(), 1);
}

void TestPageWidget::labelsAndArrows()
{
    PageWidget pager(3);
    pager.setPageCount(20);
    QSignalSpy moved(&pager, &PageWidget::currentPageChanged);
    auto click = [](QWidget* label) { QTest::mouseClick(label, Qt::LeftButton); };

    click(pager.ui.previousPageLabel); // "<<" on page 1 does nothing
    QCOMPARE(moved.size(), 0);
    click(pager.ui.nextPageLabel);
    QCOMPARE(moved.takeFirst().at(0).toInt(), 2);

    QLabel* last = nullptr;
    // The label for page 20 is looked up by its text among the right block's labels.
    for (QLabel* label : pager.ui.rightPagesWidget->findChildren<QLabel*>())
        if (label->text() == QLatin1String("20"))
            last = label;
    QVERIFY(last != nullptr);
    click(last);
    QCOMPARE(moved.takeFirst().at(0).toInt(), 20);
    click(pager.ui.nextPageLabel); // ">>" on the last page does nothing
    QCOMPARE(moved.size(), 0);
    QCOMPARE(pager.shownPages(), QStringLiteral("1 2 3 .. 15 16 17 18 19 20"));
}

void TestPageWidget::pageField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("emitted");
    QTest::newRow("a page") << "8" << 8 << true;
    // Typed numbers are clamped: 0 goes to page 1 and 999 to the last page, 12, and each such move
    // emits.
    QTest::newRow("0: the first") << "0" << 1 << true;
    QTest::newRow("beyond the last") << "999" << 12 << true;
    // Typing the page already shown moves nothing and emits nothing.
    QTest::newRow("the current page") << "4" << 4 << false;
}

void TestPageWidget::pageField()
{
    QFETCH(QString, typed);
    QFETCH(int, page);
    QFETCH(bool, emitted);
    PageWidget pager(3);
    pager.setPageCount(12);
    pager.goToPage(4, false);
    QSignalSpy moved(&pager, &PageWidget::currentPageChanged);
    pager.ui.pageLineEdit->setText(typed);
    // Return in the field applies the typed page; setting the text alone does not.
    QTest::keyClick(pager.ui.pageLineEdit, Qt::Key_Return);
    QCOMPARE(pager.currentPageNumber(), page);
    QCOMPARE(moved.size(), emitted ? 1 : 0);
}

QTEST_MAIN(TestPageWidget)
#include "TestPageWidget.moc"
