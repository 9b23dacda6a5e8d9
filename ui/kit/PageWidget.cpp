/*
 * Builds a page navigator as one row of widgets and keeps its labels in step with a page count and
 * a current page. setupUi lays out the fixed widgets; the constructor then fixes an odd block
 * size, builds three blocks of number labels and shows page 1. setPageCount and goToPage store the
 * state and call refreshLabels, which renumbers the labels, picks the separators through
 * middleBlock and marks the current page through setLabelCurrent. Clicks on labels and Enter in
 * the page field reach eventFilter, which goes through goToPage with the signal.
 */
#include "PageWidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QVariant>

namespace
{
// Every number label gets this fixed width, so the row keeps its width as the numbers on the
// labels change.
constexpr int kPageLabelWidth = 20;
constexpr int kPageFieldWidth = 30;
// Upper bound of the page field's validator, so a fourth digit can't be typed; goToPage still
// clamps a typed number to the page count.
constexpr int kHighestPage = 999;
const char* const kCurrentStyle =
    "color: #aa2116;font: 75 9pt \"微软雅黑\";text-decoration: underline;";

QLabel* MakeLabel(QWidget* form, const char* name, const QString& text,
                  const QString& toolTip = QString())
{
    auto* label = new QLabel(form);
    label->setObjectName(QLatin1String(name));
    label->setText(text);
    if (!toolTip.isEmpty())
        label->setToolTip(toolTip);
    return label;
}

QWidget* MakeBlock(QWidget* form, const char* name)
{
    auto* block = new QWidget(form);
    block->setObjectName(QLatin1String(name));
    return block;
}

QHBoxLayout* MakeBlockLayout()
{
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}
} // namespace

void Ui_PageWidget::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("PageWidget"));
    form->resize(309, 23);
    form->setWindowTitle(QStringLiteral("Form"));
    horizontalLayout = new QHBoxLayout(form);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    previousPageLabel =
        MakeLabel(form, "previousPageLabel", QStringLiteral("<<"), QStringLiteral("上一页"));
    previousPageLabel->setMinimumWidth(30);
    leftPagesWidget = MakeBlock(form, "leftPagesWidget");
    leftSeparateLabel =
        MakeLabel(form, "leftSeparateLabel", QStringLiteral(".."), QStringLiteral("下一页"));
    centerPagesWidget = MakeBlock(form, "centerPagesWidget");
    rightSeparateLabel =
        MakeLabel(form, "rightSeparateLabel", QStringLiteral(".."), QStringLiteral("下一页"));
    rightPagesWidget = MakeBlock(form, "rightPagesWidget");
    nextPageLabel =
        MakeLabel(form, "nextPageLabel", QStringLiteral(">>"), QStringLiteral("下一页"));
    label = MakeLabel(form, "label", QStringLiteral("  第"));
    pageLineEdit = new QLineEdit(form);
    pageLineEdit->setObjectName(QStringLiteral("pageLineEdit"));
    pageLineEdit->setMinimumWidth(kPageFieldWidth);
    pageLineEdit->setMaximumWidth(kPageFieldWidth);
    pageLineEdit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label_2 = MakeLabel(form, "label_2", QStringLiteral("页"));

    // The row reads left to right: <<, first block, .., middle block, .., last block, >>, 第, page
    // field, 页; the expanding spacer added last keeps them packed to the left.
    for (QWidget* widget : {static_cast<QWidget*>(previousPageLabel), leftPagesWidget,
                            static_cast<QWidget*>(leftSeparateLabel), centerPagesWidget,
                            static_cast<QWidget*>(rightSeparateLabel), rightPagesWidget,
                            static_cast<QWidget*>(nextPageLabel), static_cast<QWidget*>(label),
                            static_cast<QWidget*>(pageLineEdit), static_cast<QWidget*>(label_2)})
        horizontalLayout->addWidget(widget);
    horizontalLayout->addItem(
        new QSpacerItem(45, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

PageWidget::PageWidget(int blockSize, QWidget* parent) : QWidget(parent)
{
    ui.setupUi(this);
    // The block size must be fixed before buildLabels, which makes three times that many labels.
    setLabelsPerBlock(blockSize);
    buildLabels();
    // Zero differs from the 1 passed next, so setPageCount does not treat it as unchanged and
    // return before the first refreshLabels.
    m_nPageCount = 0;
    setPageCount(1);
}

// The labels belong to their block widgets; the list only points at them.
PageWidget::~PageWidget() = default;

void PageWidget::setLabelsPerBlock(int blockSize)
{
    // For example, 1 or 2 become 3, 4 becomes 5 and 7 stays; an odd size lets the middle block put
    // the current page in its centre with b/2 labels on either side.
    m_nBlockSize = blockSize < 3 ? 3 : blockSize;
    if (m_nBlockSize % 2 == 0)
        ++m_nBlockSize;
}

void PageWidget::buildLabels()
{
    ui.pageLineEdit->installEventFilter(this);
    // The validator is parented to the widget, which deletes it; the page field's Enter key is
    // handled in eventFilter.
    ui.pageLineEdit->setValidator(new QIntValidator(1, kHighestPage, this));
    for (QLabel* arrow : {ui.nextPageLabel, ui.previousPageLabel})
    {
        arrow->setProperty("page", QStringLiteral("true"));
        arrow->installEventFilter(this);
    }

    QHBoxLayout* blocks[3] = {MakeBlockLayout(), MakeBlockLayout(), MakeBlockLayout()};
    // Label i goes to block i / b: with b = 3, labels 0-2 fill the first block, 3-5 the middle and
    // 6-8 the last, and m_pageLabels keeps that order for refreshLabels and shownPages to index
    // by.
    for (int i = 0; i < 3 * m_nBlockSize; ++i)
    {
        // Made without a parent; setLayout below hands each label to its block widget, which then
        // owns and deletes it.
        auto* label = new QLabel(QString::number(i + 1));
        label->setFixedWidth(kPageLabelWidth);
        label->setProperty("page", QStringLiteral("true"));
        label->installEventFilter(this);
        blocks[i / m_nBlockSize]->addWidget(label);
        m_pageLabels.append(label);
    }
    ui.leftPagesWidget->setLayout(blocks[0]);
    ui.centerPagesWidget->setLayout(blocks[1]);
    ui.rightPagesWidget->setLayout(blocks[2]);
}

void PageWidget::setPageCount(int count)
{
    if (count < 1)
        count = 1;
    // An unchanged count keeps the current page and the labels as they are.
    if (count == m_nPageCount)
        return;
    m_nPageCount = count;
    // A new count always restarts at page 1 and emits nothing.
    m_nCurrentPage = 1;
    refreshLabels();
}

void PageWidget::goToPage(int page, bool emitSignal)
{
    if (page < 1)
        page = 1;
    if (page > m_nPageCount)
        page = m_nPageCount;
    // If the clamped page is the current one, nothing is redrawn or reported, so << on page 1 or a
    // click on the current label does nothing.
    if (page == m_nCurrentPage)
        return;
    m_nCurrentPage = page;
    refreshLabels();
    if (emitSignal)
        emit currentPageChanged(page);
}

PageWidget::MiddleBlock PageWidget::middleBlock() const
{
    const int b = m_nBlockSize;
    const int n = m_nPageCount;
    const int c = m_nCurrentPage;
    // With b = 3 and 20 pages: up to page 5 the middle block is 4-6 and joins the first (1 2 3 4 5
    // 6 .. 18 19 20); from page 16 it is 15-17 and joins the last; page 10 gives 9-11 with both
    // separators. Each case keeps the current page on a label.
    if (c <= b + b / 2 + 1)
        return {b + 1, false, true};
    if (c >= n - b - b / 2)
        return {n - 2 * b + 1, true, false};
    return {c - b / 2, true, true};
}

void PageWidget::refreshLabels()
{
    const int b = m_nBlockSize;
    const int n = m_nPageCount;
    ui.leftSeparateLabel->hide();
    ui.rightSeparateLabel->hide();
    // With few enough pages for one label each, labels from index n on are hidden and both
    // separators stay hidden.
    if (n <= 3 * b)
    {
        for (int i = 0; i < m_pageLabels.size(); ++i)
        {
            m_pageLabels[i]->setText(QString::number(i + 1));
            m_pageLabels[i]->setVisible(i < n);
            setLabelCurrent(m_pageLabels[i], i == m_nCurrentPage - 1);
        }
        return;
    }

    const MiddleBlock middle = middleBlock();
    ui.leftSeparateLabel->setVisible(middle.leftSeparator);
    ui.rightSeparateLabel->setVisible(middle.rightSeparator);
    // Label j gets page j+1, label b+j a page of the middle block, and label 3b-j-1 page n-j, so
    // the last block reads n-b+1 to n from left to right.
    for (int j = 0; j < b; ++j)
    {
        m_pageLabels[j]->setText(QString::number(j + 1));
        m_pageLabels[b + j]->setText(QString::number(middle.first + j));
        m_pageLabels[3 * b - j - 1]->setText(QString::number(n - j));
    }
    // Since n > 3b here, the three blocks' pages never overlap, so matching by text marks exactly
    // one label.
    for (QLabel* label : m_pageLabels)
    {
        label->setVisible(true);
        setLabelCurrent(label, label->text().toInt() == m_nCurrentPage);
    }
}

void PageWidget::setLabelCurrent(QLabel* label, bool current)
{
    // The current label writes its number into the page field, so the field follows clicks and
    // arrow moves.
    if (current)
        ui.pageLineEdit->setText(label->text());
    const QString state = current ? QStringLiteral("true") : QStringLiteral("false");
    // Styling a label again costs more than all the rest of a page turn.
    if (label->property("currentPage").toString() == state)
        return;
    label->setStyleSheet(current ? QString::fromUtf8(kCurrentStyle) : QString());
    // A label that has never been styled has no property; its empty string matches neither state,
    // so its first call always styles it.
    label->setProperty("currentPage", state);
}

QString PageWidget::shownPages() const
{
    QStringList shown;
    for (int i = 0; i < m_pageLabels.size(); ++i)
    {
        // isHidden reflects only explicit hide and show calls, so the text comes out right even
        // before the navigator is on screen; each ".." goes before label b or 2b, between blocks,
        // as in the row.
        if (i == m_nBlockSize && !ui.leftSeparateLabel->isHidden())
            shown << QStringLiteral("..");
        if (i == 2 * m_nBlockSize && !ui.rightSeparateLabel->isHidden())
            shown << QStringLiteral("..");
        if (!m_pageLabels[i]->isHidden())
            shown << m_pageLabels[i]->text();
    }
    return shown.join(QLatin1Char(' '));
}

bool PageWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease)
    {
        int target = 0;
        // Previous and next aim one page away; goToPage clamps, so << on page 1 and >> on the last
        // page change nothing.
        if (watched == ui.previousPageLabel)
            target = m_nCurrentPage - 1;
        else if (watched == ui.nextPageLabel)
            target = m_nCurrentPage + 1;
        else if (auto* label = qobject_cast<QLabel*>(watched); m_pageLabels.contains(label))
            target = label->text().toInt();
        else
            return QWidget::eventFilter(watched, event);
        // Any release on a navigator label is consumed, even when the page stays the same.
        goToPage(target, true);
        return true;
    }
    if (watched == ui.pageLineEdit && event->type() == QEvent::KeyRelease)
    {
        // Acts on key release of Enter or Return only; an empty field converts to 0, which
        // goToPage turns into page 1, and a number over the page count goes to the last page.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Enter || key == Qt::Key_Return)
        {
            goToPage(ui.pageLineEdit->text().toInt(), true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
