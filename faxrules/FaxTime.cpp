#include "FaxTime.h"

#include <QDateTime>

QString FaxTime::Text(uint32_t secondsSince1970)
{
    if (secondsSince1970 == 0)
        return QString();
    return QDateTime::fromSecsSinceEpoch(qint64(secondsSince1970))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
