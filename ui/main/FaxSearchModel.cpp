/*
 * Holds the hits of a search as a flat table, one row per hit, with five columns. SetHits swaps in
 * a whole new result set inside a model reset, so views drop any rows they held. data maps each
 * column to a field of the hit's fax, and Qt::UserRole gives the fax's list id, which the pane
 * uses to find a result again after a new search.
 */
#include "FaxSearchModel.h"

#include "FaxBoxCatalogue.h"
#include "FaxSearchControl.h"
#include "FaxTime.h"
#include "GbkCodec.h"

#include <QDateTime>

void FaxSearchModel::SetHits(std::vector<FaxSearchHit> hits)
{
    beginResetModel();
    m_hits = std::move(hits);
    endResetModel();
}

const FaxSearchHit* FaxSearchModel::HitAt(int row) const
{
    // Any row outside the hits, including -1 from an invalid index, gives nullptr.
    return row >= 0 && size_t(row) < m_hits.size() ? &m_hits[size_t(row)] : nullptr;
}

int FaxSearchModel::RowOf(uint32_t listId) const
{
    // A linear scan that returns the first hit with that list id.
    for (size_t i = 0; i < m_hits.size(); ++i)
        if (m_hits[i].listId == listId)
            return int(i);
    return -1;
}

int FaxSearchModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: no item has children.
    return parent.isValid() ? 0 : int(m_hits.size());
}

int FaxSearchModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FaxSearchModel::data(const QModelIndex& index, int role) const
{
    const FaxSearchHit* hit = HitAt(index.row());
    if (hit == nullptr)
        return QVariant();
    // The list id is answered for every column, so an index in any column of a row gives it.
    if (role == Qt::UserRole)
        return uint(hit->listId);
    // The tooltip repeats the display text, so a truncated cell can still be read in full.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    switch (index.column())
    {
    case BoxColumn:
        return FaxBoxCatalogue::Name(hit->box);
    case TimeColumn:
        return FaxTime::Text(hit->fax.time_up);
    case NumberColumn:
        return FaxSearchControl::NumbersText(hit->fax);
    case SubjectColumn:
        return GbkCodec::ToUnicode(hit->fax.fax_subject);
    case PagesColumn:
        return int(hit->fax.fax_pages);
    default:
        return QVariant();
    }
}

QVariant FaxSearchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    static const char* const kTitles[] = {"所在箱", "时间", "号码", "主题", "页数"};
    // The titles follow the order of the Column enum; any other section gives an empty QVariant.
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(kTitles[section]) : QVariant();
}
