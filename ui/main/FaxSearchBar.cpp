/*
 * Lays out a row of search inputs (a word field, a box choice, an optional date range and a
 * direction choice) and turns their current state into a FaxSearchQuery. Query and IsActive read
 * the widgets directly each time, so the bar keeps no state of its own. Each edit emits Changed at
 * once, but a date edit does so only while the date check box is on. Clear resets every input with
 * the bar's signals blocked, then emits Changed just once. The layout is made in the constructor
 * before the two Add helpers run, because they reach it through layout().
 */
#include "FaxSearchBar.h"

#include "FaxBoxCatalogue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QShortcut>

namespace
{
// Local midnight of the day as seconds since the epoch, narrowed to 32 bits.
uint32_t StartOf(const QDate& day)
{
    return static_cast<uint32_t>(day.startOfDay().toSecsSinceEpoch());
}

// The day's last second: the start of the next local day less one, so a day of changed length ends
// at its true last second.
uint32_t EndOf(const QDate& day)
{
    return static_cast<uint32_t>(day.addDays(1).startOfDay().toSecsSinceEpoch() - 1);
}
} // namespace

FaxSearchBar::FaxSearchBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FaxSearchBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(6);
    m_pWords = new QLineEdit(this);
    m_pWords->setObjectName(QStringLiteral("edt_Search"));
    m_pWords->setPlaceholderText(
        QStringLiteral("搜索全部传真：号码、联系人、主题、页面上的文字 (Ctrl+F)"));
    m_pWords->setClearButtonEnabled(true);
    m_pWords->setMinimumWidth(120);
    // Stretch 1 gives the spare width to the word field; the combos keep their natural size.
    layout->addWidget(m_pWords, 1);
    AddBoxChoices();
    AddDateRange();
    m_pDirection = new QComboBox(this);
    m_pDirection->setObjectName(QStringLiteral("combo_SearchDirection"));
    // The item data holds the enum as an int, which Query reads back through currentData.
    m_pDirection->addItem(QStringLiteral("收发"), int(FaxSearchDirection::Any));
    m_pDirection->addItem(QStringLiteral("收到的"), int(FaxSearchDirection::Received));
    m_pDirection->addItem(QStringLiteral("发出的"), int(FaxSearchDirection::Sent));
    layout->addWidget(m_pDirection);

    connect(m_pWords, &QLineEdit::textChanged, this, &FaxSearchBar::Changed);
    connect(m_pBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &FaxSearchBar::Changed);
    connect(m_pDirection, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FaxSearchBar::Changed);
    // WidgetWithChildrenShortcut lets Esc work while the focus is in any child of the bar, such as
    // the word field.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &FaxSearchBar::Clear);
}

void FaxSearchBar::AddBoxChoices()
{
    m_pBox = new QComboBox(this);
    m_pBox->setObjectName(QStringLiteral("combo_SearchBox"));
    // The data -1 marks the unfiltered choice; Query leaves query.box unset for any negative
    // value. Catalogue entries that IsGroup reports are not offered.
    m_pBox->addItem(QStringLiteral("全部箱"), -1);
    for (const FaxBoxCatalogue::Entry& entry : FaxBoxCatalogue::Boxes())
        if (!FaxBoxCatalogue::IsGroup(entry.box))
            m_pBox->addItem(QString::fromUtf8(entry.name), int(entry.box));
    layout()->addWidget(m_pBox);
}

void FaxSearchBar::AddDateRange()
{
    m_pDated = new QCheckBox(QStringLiteral("日期"), this);
    m_pDated->setObjectName(QStringLiteral("chk_SearchDated"));
    const QDate today = QDate::currentDate();
    m_pFrom = new QDateEdit(today.addMonths(-1), this);
    m_pTo = new QDateEdit(today, this);
    m_pFrom->setObjectName(QStringLiteral("date_SearchFrom"));
    m_pTo->setObjectName(QStringLiteral("date_SearchTo"));
    for (QDateEdit* edit : {m_pFrom, m_pTo})
    {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setVisible(false); // shown with the check box: the list keeps its width
        connect(edit, &QDateEdit::dateChanged, this,
                [this]
                {
                    // A date that changes while no range applies leaves the query unchanged, so
                    // nothing is announced.
                    if (m_pDated->isChecked())
                        emit Changed();
                });
    }
    // Turning the range on or off always changes the query, so Changed is emitted on both.
    connect(m_pDated, &QCheckBox::toggled, this,
            [this](bool on)
            {
                m_pFrom->setVisible(on);
                m_pTo->setVisible(on);
                emit Changed();
            });
    layout()->addWidget(m_pDated);
    layout()->addWidget(m_pFrom);
    layout()->addWidget(m_pTo);
}

FaxSearchQuery FaxSearchBar::Query() const
{
    FaxSearchQuery query;
    query.words = m_pWords->text().toStdString();
    const int box = m_pBox->currentData().toInt();
    if (box >= 0)
        query.box = static_cast<FaxBoxCatalogue::Box>(box);
    if (m_pDated->isChecked())
    {
        // min and max accept a range typed backwards: a From of the 10th and a To of the 3rd give
        // the 3rd at 00:00:00 through the 10th at 23:59:59.
        query.from = StartOf(std::min(m_pFrom->date(), m_pTo->date()));
        query.to = EndOf(std::max(m_pFrom->date(), m_pTo->date()));
    }
    query.direction = static_cast<FaxSearchDirection>(m_pDirection->currentData().toInt());
    return query;
}

bool FaxSearchBar::IsActive() const
{
    // Index 0 of both combos is the unfiltered choice. Only whitespace does not make a search, yet
    // Query passes the words untrimmed.
    return !m_pWords->text().trimmed().isEmpty() || m_pBox->currentIndex() > 0 ||
           m_pDated->isChecked() || m_pDirection->currentIndex() > 0;
}

void FaxSearchBar::FocusWords()
{
    m_pWords->setFocus(Qt::ShortcutFocusReason);
    m_pWords->selectAll();
}

void FaxSearchBar::Clear()
{
    {
        // Only this widget's own signals are blocked. The toggled lambda still hides the date
        // edits, but its Changed, like the ones forwarded from the children, is held back, so one
        // Changed follows instead of up to four.
        const QSignalBlocker blocker(this);
        m_pWords->clear();
        m_pBox->setCurrentIndex(0);
        m_pDated->setChecked(false);
        m_pDirection->setCurrentIndex(0);
    }
    emit Changed();
}
