/*
 * Formats Unix seconds, held as unsigned 32-bit, as local time to the second or to the minute
 * through Formatted; 0 means the fax has no time and gives an empty string.
 */
#include "FaxTime.h"

#include <QDateTime>

namespace
{
QString Formatted(uint32_t secondsSince1970, const QString& format)
{
    if (secondsSince1970 == 0)
        return QString();
    return QDateTime::fromSecsSinceEpoch(qint64(secondsSince1970)).toString(format);
}
} // namespace

QString FaxTime::Text(uint32_t secondsSince1970)
{
    return Formatted(secondsSince1970, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString FaxTime::MinuteText(uint32_t secondsSince1970)
{
    return Formatted(secondsSince1970, QStringLiteral("yyyy-MM-dd HH:mm"));
}
