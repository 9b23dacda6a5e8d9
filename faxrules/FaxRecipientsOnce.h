#pragma once

#include <QString>
#include <QStringList>

// A fax goes to each number once: "075512345678", "0755-1234 5678" and
// "+86 755 1234 5678" dial the same line, so a recipients text that holds
// them all keeps the first alone. Numbers are compared as they are dialled
// (NormalizeFaxNumber); one it cannot read is compared by its digits.
struct FaxRecipientsOnce
{
    QString text;        // the recipients text without the repeats
    QStringList dropped; // the repeated numbers as the text held them
};

// The recipients text ("name<number>;...", as the compose window shows it)
// without every item whose number dials as an earlier one's. Names and the
// order of the kept items stay as they were; a text without repeats comes
// back unchanged.
FaxRecipientsOnce KeepEachNumberOnce(const QString& recipients);

// The number a recipient dials, the key that tells repeats apart.
QString DialledKey(const QString& number);
