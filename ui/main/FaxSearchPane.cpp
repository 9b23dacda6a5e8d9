/*
 * Wraps the window's fax list in a pane: a FaxSearchBar on top of a stack whose page 0 is the list
 * and whose page 1 is a view of the search results. Changes in the bar and changes in the box
 * counts both call Refresh, which runs the search again and switches the stack. Moving the current
 * result calls ShowResult, which has the control show that fax in its own box. Activating a result
 * also opens the fax through the list's double-click handling. m_bOpening keeps Refresh idle while
 * a result's box is being loaded.
 */
#include "FaxSearchPane.h"

#include "CObjControl.h"
#include "CdlgTessary.h"
#include "FaxSearchBar.h"
#include "FaxSearchControl.h"
#include "FaxSearchModel.h"
#include "FaxTime.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLineEdit>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

FaxSearchPane::FaxSearchPane(CObjControl& control, CdlgTessary& window)
    : QObject(&window), m_control(control)
{
    // This must run first, because it creates m_pBar and m_pResults, which the connections below
    // use.
    InstallAbove(window);
    auto* find = new QShortcut(QKeySequence::Find, &window);
    connect(find, &QShortcut::activated, m_pBar, &FaxSearchBar::FocusWords);
    connect(m_pBar, &FaxSearchBar::Changed, this, &FaxSearchPane::Refresh);
    // The view has a selection model only after InstallAbove has set its model.
    connect(m_pResults->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { ShowResult(current); });
    connect(m_pResults, &QTreeView::activated, this, &FaxSearchPane::OpenResult);
    // Choosing a box by hand ends the search: its list is what the user asked for.
    connect(window.ui.tree_GroupBox, &QTreeWidget::itemClicked, m_pBar, &FaxSearchBar::Clear);
    connect(control.Boxes(), &BoxControl::countsChanged, this, &FaxSearchPane::Refresh);
}

// The list's place in the splitter goes to a pane of the search field over
// a stack of the list and the results.
void FaxSearchPane::InstallAbove(CdlgTessary& window)
{
    QTreeWidget* list = window.ui.tree_FaxList;
    QSplitter* splitter = window.ui.splitter;
    // The index is read before the list moves into the stack: moving it takes it out of the
    // splitter, and the pane then takes the same place.
    const int place = splitter->indexOf(list);
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("FaxListPane"));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pBar = new FaxSearchBar(pane);
    m_pStack = new QStackedWidget(pane);
    m_pResults = new QTreeView(m_pStack);
    m_pResults->setObjectName(QStringLiteral("tree_SearchResults"));
    m_pModel = new FaxSearchModel(m_pResults);
    m_pResults->setModel(m_pModel);
    m_pResults->setRootIsDecorated(false);
    m_pResults->setAlternatingRowColors(true);
    m_pResults->setUniformRowHeights(true);
    m_pResults->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pResults->setAllColumnsShowFocus(true);
    m_pResults->header()->resizeSection(FaxSearchModel::BoxColumn, 80);
    // As wide as a fax's time with its seconds, in the list's own font.
    const int timeWidth =
        m_pResults->fontMetrics().horizontalAdvance(
            FaxTime::Text(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)).toSecsSinceEpoch())) +
        24;
    m_pResults->header()->resizeSection(FaxSearchModel::TimeColumn, qMax(140, timeWidth));
    m_pResults->header()->resizeSection(FaxSearchModel::NumberColumn, 170);
    m_pResults->header()->resizeSection(FaxSearchModel::SubjectColumn, 220);
    // The list becomes page 0 and the results page 1; Refresh switches between them by these
    // indexes.
    m_pStack->addWidget(list);
    m_pStack->addWidget(m_pResults);
    layout->addWidget(m_pBar);
    layout->addWidget(m_pStack, 1);
    splitter->insertWidget(place, pane);
    splitter->setStretchFactor(splitter->indexOf(pane), 1);
}

void FaxSearchPane::Refresh()
{
    // Returning here keeps m_hits unchanged while a box is loaded, so the hit that OpenResult
    // reads after ShowResult stays valid.
    if (m_bOpening)
        return;
    if (!m_pBar->IsActive())
    {
        m_pModel->SetHits({});
        m_pStack->setCurrentIndex(0);
        // The count speaks of results no longer shown.
        m_control.ClearStatusText(std::exchange(m_strFoundText, QString()));
        return;
    }
    const QModelIndex current = m_pResults->currentIndex();
    // The list id of the result that was current, or 0 when there was none. The fax is looked up
    // again among the new hits.
    const uint32_t shown = current.isValid() ? current.data(Qt::UserRole).toUInt() : 0;
    std::vector<FaxSearchHit> hits = m_control.Search()->Run(m_pBar->Query());
    // Without the blocker, the model reset and the restored current row would fire
    // currentRowChanged, and ShowResult would reload a box on every refresh.
    const QSignalBlocker blocker(m_pResults->selectionModel());
    m_pModel->SetHits(std::move(hits));
    m_pStack->setCurrentIndex(1);
    const int row = m_pModel->RowOf(shown);
    // The current row is restored only where the fax is still found; otherwise the new results
    // have no current row.
    if (row >= 0)
        m_pResults->setCurrentIndex(m_pModel->index(row, 0));
    m_strFoundText = QStringLiteral("找到 %1 份传真").arg(m_pModel->rowCount());
    m_control.ShowStatusText(m_strFoundText);
}

void FaxSearchPane::ShowResult(const QModelIndex& index)
{
    const FaxSearchHit* hit = m_pModel->HitAt(index.row());
    if (hit == nullptr)
        return;
    // The bar's Changed is held back while the box is shown, so nothing done during the load
    // starts a search.
    const QSignalBlocker blocker(m_pBar);
    m_bOpening = true;
    m_control.ShowFaxInBox(hit->listId, hit->box, hit->fax.time_up);
    m_bOpening = false;
}

void FaxSearchPane::OpenResult(const QModelIndex& index)
{
    const FaxSearchHit* hit = m_pModel->HitAt(index.row());
    if (hit == nullptr)
        return;
    ShowResult(index);
    // The double-click handling runs only if showing the box gave the fax a row; otherwise it
    // would act on whatever row the list has as current.
    if (m_control.HasFaxRow(hit->listId))
        m_control.Ctl_DoubleClickedItem();
}
