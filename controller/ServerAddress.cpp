/*
 * Turns a text line or the first line of a file into a host and port. Parse gives an invalid,
 * empty address whenever the host is not an IP address or the port is bad.
 */
#include "ServerAddress.h"

#include <QFile>
#include <QHostAddress>

ServerAddress ServerAddress::Parse(const QString& line)
{
    QString host = line.trimmed();
    int port = SERVER_PORT;
    // One colon separates a port; an IPv6 address has several and no port.
    if (host.count(QLatin1Char(':')) == 1)
    {
        const int colon = host.indexOf(QLatin1Char(':'));
        bool ok = false;
        port = host.mid(colon + 1).trimmed().toInt(&ok);
        // A bad port makes the whole line invalid rather than falling back to the default.
        if (!ok || port < 1 || port > 65535)
            return {};
        host = host.left(colon).trimmed();
    }
    QHostAddress address;
    if (host.isEmpty() || !address.setAddress(host))
        return {};
    return ServerAddress(address.toString(), port);
}

ServerAddress ServerAddress::FromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 255 bytes of the first line are read, decoded as Latin-1.
    return Parse(QString::fromLatin1(file.readLine(256)));
}
