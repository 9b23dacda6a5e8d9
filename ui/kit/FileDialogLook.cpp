/*
 * Rewrites the display text of the size and time columns of Qt's file model into fixed formats,
 * and sizes a dialog's detail columns to fit them. Apply installs the proxy on the dialog, then
 * measures sample texts made by SizeText and TimeText, so the column widths follow the same
 * formats data returns. data changes only the display role of those two columns and passes every
 * other request through to the source model.
 */
#include "FileDialogLook.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

namespace
{
// The columns of Qt's file model.
constexpr int kSizeColumn = 1;
constexpr int kTimeColumn = 3;
} // namespace

QString FileDialogLook::SizeText(qint64 bytes)
{
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024)
        return QStringLiteral("%1 字节").arg(bytes);
    // Bytes become kilobytes first, so units start at KB, and each pass of the loop divides by
    // 1024 again.
    double size = double(bytes) / 1024;
    int unit = 0;
    // unit stops at 3, so kUnits is never read past "TB". For example, 1536 bytes gives 1.5 with
    // unit 0, shown as "1.5 KB" with one decimal because it is under 10.
    for (; size >= 1024 && unit < 3; ++unit)
        size /= 1024;
    return QStringLiteral("%1 %2").arg(size, 0, 'f', size < 10 ? 1 : 0).arg(kUnits[unit]);
}

QString FileDialogLook::TimeText(const QDateTime& time)
{
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

QVariant FileDialogLook::data(const QModelIndex& index, int role) const
{
    // files is null when the source is not a file system model, and then every value passes
    // through unchanged.
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr ||
        (index.column() != kSizeColumn && index.column() != kTimeColumn))
        return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    // A folder has no size of its own to show; its time is written as a
    // file's, which the column is wide enough for.
    if (index.column() == kSizeColumn)
        return files->isDir(source) ? QIdentityProxyModel::data(index, role)
                                    : SizeText(files->size(source));
    return TimeText(files->lastModified(source));
}

void FileDialogLook::Apply(QFileDialog& dialog)
{
    dialog.setProxyModel(new FileDialogLook(&dialog));
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr)
        return; // a native dialog
    const QFontMetrics metrics = view->fontMetrics();
    // Two 'M' widths of padding keep the measured text clear of the section edges.
    const int padding = metrics.horizontalAdvance(QLatin1Char('M')) * 2;
    QHeaderView* header = view->header();
    const auto fit = [&](int column, const QString& widest)
    {
        const QString title = view->model()->headerData(column, Qt::Horizontal).toString();
        header->resizeSection(
            column, std::max(metrics.horizontalAdvance(widest), metrics.horizontalAdvance(title)) +
                        padding);
    };
    // 1023 MiB gives size 1023 with unit 1, shown as "1023 MB": four digits and no decimal.
    fit(kSizeColumn, SizeText(1023LL * 1024 * 1024));
    fit(kTimeColumn, TimeText(QDateTime(QDate(2026, 12, 28), QTime(23, 59))));
    // The name takes the room left over, not the other columns.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}
