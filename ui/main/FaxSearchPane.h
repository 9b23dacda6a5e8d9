#pragma once

#include "FaxSearchQuery.h"

#include <QObject>
#include <QString>

class CObjControl;
class CdlgTessary;
class FaxSearchBar;
class FaxSearchModel;
class QModelIndex;
class QStackedWidget;
class QTreeView;

// The search of every box in the main window, owned by it: puts the search field above
// the fax list, shows the results in the list's place while a search is on,
// runs the search again whenever the boxes change (a fax arriving, a sync),
// and opens a result as in its box: the box is chosen, its list paged to the
// fax, and the fax made the list's current row, so the page view, forward
// and the send report act on it as they always do.
class FaxSearchPane : public QObject
{
    Q_OBJECT

public:
    FaxSearchPane(CObjControl& control, CdlgTessary& window);

    FaxSearchBar* Bar() const { return m_pBar; }
    QTreeView* Results() const { return m_pResults; }
    FaxSearchModel* Model() const { return m_pModel; }

public slots:
    // Runs the bar's search again (or goes back to the box's list when no
    // search is on), keeping the current result where it is still found.
    void Refresh();

private:
    void InstallAbove(CdlgTessary& window);
    void ShowResult(const QModelIndex& index);
    void OpenResult(const QModelIndex& index);

    CObjControl& m_control;
    FaxSearchBar* m_pBar = nullptr;
    FaxSearchModel* m_pModel = nullptr;
    QTreeView* m_pResults = nullptr;
    QStackedWidget* m_pStack = nullptr;
    bool m_bOpening = false; // a result's box is being loaded
    QString m_strFoundText;  // the status line's count of the results shown
};
