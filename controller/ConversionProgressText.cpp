/*
 * Builds the progress line: the file and its place first, then the page detail the known counts
 * allow.
 */
#include "ConversionProgressText.h"

QString ConversionProgressText::Of(int document, int documents, const QString& name, int pagesDone,
                                   int page, int pages)
{
    const QString file =
        QStringLiteral("正在转换 %1 (%2/%3)").arg(name).arg(document).arg(documents);
    // With page 3 and pages 0, the second branch gives "…, 第 3 页"; page 0 falls back to pagesDone.
    if (page > 0 && pages > 0)
        return QStringLiteral("%1, 第 %2/%3 页").arg(file).arg(page).arg(pages);
    if (page > 0)
        return QStringLiteral("%1, 第 %2 页").arg(file).arg(page);
    return QStringLiteral("%1, 已转换 %2 页").arg(file).arg(pagesDone);
}
