/*
 * Builds the user-facing texts of a contact import report: one line per refused row, a summary of
 * the counts, and whether a table lacked its fax column.
 */
#include "ContactImportReport.h"

#include "CObjContactImport.h"

QString ContactImportRefusal::Text() const
{
    QString text = QStringLiteral("第%1行").arg(row);
    if (!name.isEmpty())
        text += QLatin1Char(' ') + name;
    if (!written.isEmpty())
        text += QStringLiteral(" “%1”").arg(written);
    return text + QStringLiteral("：") + reason;
}

QString ContactImportReport::SummaryText() const
{
    // A failure hides every count, since nothing was read; only its reason is shown.
    if (!failure.isEmpty())
        return QStringLiteral("无法导入：%1").arg(failure);
    const QString added = notMarkedFax.isEmpty()
                              ? QStringLiteral("添加%1个").arg(this->added)
                              : QStringLiteral("添加%1个（其中%2个的号码没有标为传真）")
                                    .arg(this->added)
                                    .arg(notMarkedFax.size());
    // The not-marked-fax count appears only inside the added part, never as a total of its own.
    return QStringLiteral("%1，合并重复%2个，未导入%3个")
        .arg(added)
        .arg(merged)
        .arg(refused.size());
}

bool ContactImportReport::LacksFaxColumn() const
{
    return openResult == CObjContactImport::IMPORT_NO_FAX_COLUMN;
}
