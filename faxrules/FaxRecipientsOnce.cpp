/*
 * Removes repeated recipients from a ';'-separated list, judged by the number each one dials, and
 * keeps the first occurrence.
 */
#include "FaxRecipientsOnce.h"

#include "NormalizeFaxNumber.h"

#include <QRegularExpression>
#include <QSet>

QString DialledKey(const QString& number)
{
    QString dialled;
    if (NormalizeFaxNumber(number, &dialled) == FaxNumberProblem::None)
        return dialled;
    // When NormalizeFaxNumber refuses a number, the key falls back to its ASCII digits alone, so
    // "ab 123-45" keys as "12345".
    static const QRegularExpression kNotDigit(QStringLiteral("[^0-9]"));
    return QString(number).remove(kNotDigit);
}

FaxRecipientsOnce KeepEachNumberOnce(const QString& recipients)
{
    FaxRecipientsOnce result;
    QSet<QString> seen;
    const QStringList items = recipients.split(QLatin1Char(';'));
    QStringList kept;
    for (const QString& item : items)
    {
        const int open = item.indexOf(QLatin1Char('<'));
        const int close = item.indexOf(QLatin1Char('>'), open + 1);
        // Items without a <...> number are kept as they stand and are never compared.
        if (open < 0 || close < 0)
        {
            kept.append(item);
            continue;
        }
        const QString number = item.mid(open + 1, close - open - 1);
        const QString key = DialledKey(number);
        // An empty key comes from a number with no digits; such an item is always kept and never
        // counts as a repeat.
        if (key.isEmpty() || !seen.contains(key))
        {
            seen.insert(key);
            kept.append(item);
            continue;
        }
        result.dropped.append(number);
    }
    result.text = result.dropped.isEmpty() ? recipients : kept.join(QLatin1Char(';'));
    return result;
}
