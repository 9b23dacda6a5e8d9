#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// Recipient lists as the compose window shows them and the controller
// stores them. The text form puts every number in angle brackets followed by
// ";" ("<02012345678>;<075512345678>;"), with a line break after every 50
// numbers; a name may stand before each bracket when the user types one.
// Byte strings are GBK, converted with the GBK codec. GUI thread; no state.

// The text form of the numbers; a name given for a number goes before it
// ("张三<0755...>;"), without the characters that mark the list.
QString JoinFaxNumbers(const QStringList& numbers, const QStringList& names = QStringList());

// The numbers of a recipient text. Everything but digits, "<", ">" and ";"
// is dropped first (names, blanks, dashes, line breaks); each piece between
// ";" must then hold a number of 10 to 16 digits in angle brackets, with at
// most 30 digits before it. A single malformed piece empties the whole
// result, so nothing is sent to a half-understood list.
QStringList SplitFaxNumbers(const QString& text);

// Appends every item, as a GBK byte string, to out (out is not cleared).
void QStringListToVector(std::vector<std::string>& out, const QStringList& list);

// Clears out, then moves up to n items from the front of list into out. An
// n of 0 or less moves nothing.
void TakeFaxNumbers(std::vector<std::string>& out, QStringList& list, int n);

// Clears out and appends every GBK byte string of v as text.
void VectorToQStringList(QStringList& out, const std::vector<std::string>& v);

// The part of the file name after its last ".", without the dot.
QString GetFileSuffix(const QString& path);

// Whether an office suite that can convert documents is installed: here,
// LibreOffice's "soffice" on the PATH.
bool IsOfficeInstalled();
