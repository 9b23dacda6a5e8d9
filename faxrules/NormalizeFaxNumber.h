#pragma once

#include <QString>
#include <QStringList>

// Fax numbers as people and spreadsheets write them, made dialable: the one
// set of rules the compose window, the number import and the contact import
// share.
//
// Accepted writing: digits grouped by spaces, dashes, dots or brackets;
// full-width digits and signs; a label before a colon ("传真：010-..."); the
// China prefixes +86 and 0086 (with or without "(0)"), dropped; other
// international numbers written with "+" or "00", kept as "00" and the
// digits; an extension after 转, 分机, ext, x or #, or after a last group
// that follows a complete number ("010-65521234-8001"), dropped; the ".0" a
// spreadsheet adds to a number.
//
// The digits then decide, by the table in NormalizeFaxNumber.cpp:
//   0 and an area code with the number       kept        010 6552 1234
//   400 or 800 service number (10 digits)    kept        400-810-1234
//   mobile: 1, then 3..9, 11 digits          kept        138 0013 8000
//   area code 10 or 2x without its trunk 0,  0 added     10-65521234
//     8 digits after it
//   area code of three digits (3xx..9xx)     0 added     755-8888 6666
//     without its trunk 0, 7 or 8 digits
//     after it, when those three digits are
//     no country code as well
// Refused rather than guessed at: 11 digits from 1 that make no mobile
// ("12345678901"); three leading digits that are a Chinese area code and a
// country code alike, written without "+" or "00" ("852-2345 6789": Hong
// Kong, or Zunyi's 0852?); a number without its area code; letters or other
// signs; two numbers in one cell; a number in exponent form whose digits
// were cut ("1.06552E+10"); a wrong count of digits.
enum class FaxNumberProblem
{
    None,
    Empty,
    NotANumber,
    SeveralNumbers,
    DigitsLost,
    WrongLength,
    NoAreaCode,       // a local number: 7 or 8 digits
    NotMobile,        // 11 digits from 1, but no mobile prefix
    CountryOrAreaCode // cannot tell a country code from an area code
};

// The dialable digits of written into number; None when it is a number.
FaxNumberProblem NormalizeFaxNumber(const QString& written, QString* number);
// The forms a dialable number may be stored in: as dialled, and a number
// within China also as one written with +86 or 0086 keeps it ("86", then
// the number without its trunk 0). Empty for an empty number.
QStringList FaxNumberStoredForms(const QString& dialled);
// Why a number was refused, for the user.
QString FaxNumberProblemText(FaxNumberProblem problem);
// What a number field takes while it is typed in: digits, no more than the
// longest number has (a regular expression).
QString FaxNumberFieldPattern();
