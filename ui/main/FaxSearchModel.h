#pragma once

#include "FaxSearchQuery.h"

#include <QAbstractTableModel>

// The results of a search of every box as rows: box, time, numbers, subject
// and pages, newest first as the search gives them.
class FaxSearchModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        BoxColumn,
        TimeColumn,
        NumberColumn,
        SubjectColumn,
        PagesColumn,
        ColumnCount
    };

    using QAbstractTableModel::QAbstractTableModel;

    void SetHits(std::vector<FaxSearchHit> hits);
    const FaxSearchHit* HitAt(int row) const;
    // The row of a fax's list id; -1 when it is not among the results.
    int RowOf(uint32_t listId) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<FaxSearchHit> m_hits;
};
