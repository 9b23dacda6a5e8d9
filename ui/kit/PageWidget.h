#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;

// The navigator's widgets, by the names style sheets and tests use.
struct Ui_PageWidget
{
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* previousPageLabel = nullptr;
    QWidget* leftPagesWidget = nullptr;
    QLabel* leftSeparateLabel = nullptr;
    QWidget* centerPagesWidget = nullptr;
    QLabel* rightSeparateLabel = nullptr;
    QWidget* rightPagesWidget = nullptr;
    QLabel* nextPageLabel = nullptr;
    QLabel* label = nullptr;
    QLineEdit* pageLineEdit = nullptr;
    QLabel* label_2 = nullptr;

    void setupUi(QWidget* form);
};

// The page navigator of the fax list: "<< 1 2 3 .. 9 10 11 .. 18 19 20 >>
// 第 [10] 页". Three blocks of page labels: the first pages, the pages around
// the current one and the last pages; with few pages every page has a label.
// A click on a label or Enter in the page field moves to that page and
// reports it through currentPageChanged.
class PageWidget : public QWidget
{
    Q_OBJECT

public:
    // blockSize: labels per block, raised to an odd number of at least 3.
    explicit PageWidget(int blockSize = 3, QWidget* parent = nullptr);
    ~PageWidget() override;

    int labelsPerBlock() const { return m_nBlockSize; }
    int pageCount() const { return m_nPageCount; }
    int currentPageNumber() const { return m_nCurrentPage; }

    // Below 1 counts as 1. A new count returns to page 1 without a signal.
    void setPageCount(int count);
    // Clamped to 1..page count; a different page is shown and, with
    // emitSignal, reported.
    void goToPage(int page, bool emitSignal);

    // The texts of the page labels as shown, hidden labels left out, with
    // ".." where a separator shows: what the user reads between "<<" and ">>".
    QString shownPages() const;

    Ui_PageWidget ui;

signals:
    void currentPageChanged(int page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setLabelsPerBlock(int blockSize);
    void buildLabels();
    void refreshLabels();
    void setLabelCurrent(QLabel* label, bool current);
    // The first page of the middle block, and the separators that show.
    struct MiddleBlock
    {
        int first;
        bool leftSeparator;
        bool rightSeparator;
    };
    MiddleBlock middleBlock() const;

    int m_nBlockSize = 3;
    int m_nPageCount = 0;
    int m_nCurrentPage = 1;
    QList<QLabel*> m_pageLabels;
};
