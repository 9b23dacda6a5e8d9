#pragma once

#include <QString>
#include <QStringList>

// The fax numbers of a CSV contact file for the compose window: each
// contact's number with everything but digits removed and a leading "0"
// added when missing, kept when it has 10 to 16 digits, each number once, in
// the order first met. Reading stops once max numbers are found (0: no
// limit). Empty when the file is missing or cannot be read as contacts.
QStringList ImportFaxNumbers(const QString& file, int max);
