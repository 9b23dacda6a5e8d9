#pragma once

#include <QString>

// The address and port of the fax server the connection is linked to, as
// "address:port", for the account window. Empty when not connected, and
// when the address is the built-in fallback server's (its last two numbers
// appear in it): that address is not shown to users.
QString GetServerAddressText(const QString& fallbackAddress);
