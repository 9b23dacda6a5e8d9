/*
 * Scans the UTF-8 text with one regular expression and joins each match's N, Down and UpFinish
 * with spaces, giving "Tessary 1 0"; Down must follow N directly and both flags must be 0 or 1.
 */
#include "ModuleVerSummary.h"

#include <QRegularExpression>

QStringList ModuleVerSummary(const QByteArray& text)
{
    QStringList entries;
    const QRegularExpression entry(
        QStringLiteral("N=\"([^\"]*)\" Down=\"([01])\".*?UpFinish=\"([01])\""));
    for (auto it = entry.globalMatch(QString::fromUtf8(text)); it.hasNext();)
    {
        const QRegularExpressionMatch match = it.next();
        entries << match.captured(1) + " " + match.captured(2) + " " + match.captured(3);
    }
    return entries;
}
