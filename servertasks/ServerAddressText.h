#pragma once

#include <QString>

class XQTcpSocket;

// The address and port of the fax server the connection is linked to, as
// "address:port", for the account window. Empty when not connected (or no
// connection is given), and when the address is the built-in fallback
// server's (its last two numbers appear in it): that address is not shown
// to users.
QString GetServerAddressText(const XQTcpSocket* socket, const QString& fallbackAddress);
