/*
 * Builds the account window's server text and hides the fallback server by matching its last two
 * numbers as text.
 */
#include "ServerAddressText.h"

#include "XQTcpSocket.h"

#include <QHostAddress>

namespace
{
// "a.b.c.d" gives "c.d".
QString LastTwoNumbers(const QString& address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return address;
    return parts[parts.size() - 2] + QLatin1Char('.') + parts.last();
}
} // namespace

QString GetServerAddressText(const XQTcpSocket* socket, const QString& fallbackAddress)
{
    if (socket == nullptr || !socket->IsConnected())
        return QString();
    const QString address = socket->peerAddress().toString();
    // This is a substring test on "c.d": the peer is hidden whenever those characters appear
    // anywhere in its address, not only at its end.
    if (!fallbackAddress.isEmpty() && address.contains(LastTwoNumbers(fallbackAddress)))
        return QString();
    return address + QLatin1Char(':') + QString::number(socket->peerPort());
}
