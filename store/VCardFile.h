#pragma once

#include "BookTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One card of a vCard file, in Unicode.
struct VCardContact
{
    int line = 0;       // where BEGIN:VCARD stands, counted from 1
    QString name;       // FN, else N put together, else empty
    QString fax;        // the number the fax goes to (see VCardFile)
    QString faxKind;    // the TYPE of that number as written ("work,fax"), lower case
    QString mobile;     // the first TEL of TYPE cell
    QString phone;      // the first other voice number (work first)
    QString company;    // ORG's first part
    QString department; // ORG's second part
    QString title;      // TITLE
    QString email;
    QString address; // ADR put together, street first
    QString postCode;
    QString homepage; // URL
    QString note;
    bool anyNumber = false; // the card had at least one TEL

    // Whether the number taken as the fax is typed as one: else it is the
    // card's work, other or mobile number.
    bool FaxMarked() const;
};

// Reads and writes vCard files (.vcf): 3.0 and 4.0 as phones, Thunderbird
// and Evolution export them, and the 2.1 forms older phones still write
// (bare TYPE words, QUOTED-PRINTABLE with CHARSET, soft line breaks).
//
// Of the numbers of a card, the fax goes to the first TEL typed fax (a work
// fax before a home one); a card without one gives its work number, else
// its first number that is not a mobile, else its mobile: many cards only
// carry the office's one number, which takes faxes as well.
class VCardFile
{
public:
    // The cards of text; empty when it holds none. Lines are unfolded,
    // escapes undone, each value decoded in its own charset (UTF-8 unless
    // a CHARSET says otherwise). A file in UTF-16 or UTF-32 (with its
    // byte-order mark, as Windows saves it, or UTF-16 without one) is
    // decoded whole first.
    static QList<VCardContact> Read(const QByteArray& text);

    // True when text begins (after a byte-order mark and blank lines) with
    // BEGIN:VCARD, in whatever encoding, whatever the file is named.
    static bool LooksLikeVCard(const QByteArray& text);

    // The contacts as vCard 3.0 in UTF-8, CRLF line ends, lines folded at
    // 75 bytes without splitting a character.
    static QByteArray Write(const QList<VCardContact>& contacts);

    // A card as a contact of the address book (GBK texts, the fax number as
    // written) and back. A card naming only a firm is named after it.
    static BOOK_PEOPLE_INFO ToPeople(const VCardContact& card);
    static VCardContact FromPeople(const BOOK_PEOPLE_INFO& people);
};
