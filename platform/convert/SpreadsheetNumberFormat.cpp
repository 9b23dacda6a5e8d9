#include "SpreadsheetNumberFormat.h"

#include <QRegularExpression>

#include <cmath>
#include <vector>

namespace
{
const QLatin1String kGeneral("General");

// One piece of a format: a digit placeholder or literal text.
struct Piece
{
    QChar placeholder; // '0' or '#'; null for literal text
    QString literal;
};

// A bracketed code: a locale ("[$-804]", "[$-zh-CN]"), which changes
// nothing a number's digits show; a currency with its locale ("[$US-409]"),
// whose symbol is literal text; or a numeral system ("[DBNum1]",
// "[NatNum1]"), skipped so that the digits stay digits a fax number can be
// read from. False for anything else: colours, conditions, elapsed time and
// the system's date and time formats ("[$-F800]").
bool ParseBracket(const QString& code, std::vector<Piece>* pieces)
{
    static const QRegularExpression numerals(QStringLiteral("^(DBNum|NatNum)[0-9]{1,2}$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (numerals.match(code).hasMatch())
        return true;
    if (!code.startsWith(QLatin1Char('$')))
        return false;
    const int dash = code.indexOf(QLatin1Char('-'));
    const QString symbol = code.mid(1, dash < 0 ? -1 : dash - 1);
    const QString locale = dash < 0 ? QString() : code.mid(dash + 1);
    if (locale.startsWith(QLatin1Char('F'), Qt::CaseInsensitive) && locale.size() == 4)
        return false;
    if (!symbol.isEmpty())
        pieces->push_back({QChar(), symbol});
    return true;
}

// The pieces of the format's first section; false for anything but
// placeholders and literal text.
bool Parse(const QString& format, std::vector<Piece>* pieces)
{
    for (int i = 0; i < format.size(); ++i)
    {
        const QChar c = format[i];
        if (c == QLatin1Char(';'))
            break; // the section for negative numbers and beyond
        if (c == QLatin1Char('0') || c == QLatin1Char('#'))
            pieces->push_back({c, QString()});
        else if (format.midRef(i).startsWith(kGeneral, Qt::CaseInsensitive))
        {
            // The whole number as it is, with the format's text around it.
            pieces->push_back({QLatin1Char('#'), QString()});
            i += kGeneral.size() - 1;
        }
        else if (c == QLatin1Char('"'))
        {
            const int end = format.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0)
                return false;
            pieces->push_back({QChar(), format.mid(i + 1, end - i - 1)});
            i = end;
        }
        else if (c == QLatin1Char('\\') && i + 1 < format.size())
            pieces->push_back({QChar(), QString(format[++i])});
        else if (c == QLatin1Char('_') && i + 1 < format.size())
        {
            ++i; // room as wide as the next character
            pieces->push_back({QChar(), QStringLiteral(" ")});
        }
        else if (QStringLiteral("-+() :").contains(c))
            pieces->push_back({QChar(), QString(c)});
        else if (c == QLatin1Char('['))
        {
            const int end = format.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0 || !ParseBracket(format.mid(i + 1, end - i - 1), pieces))
                return false;
            i = end;
        }
        else
            return false; // decimals, thousands, dates, "@" ...
    }
    return true;
}
} // namespace

QString SpreadsheetNumberFormat::Apply(double value, const QString& format)
{
    if (value < 0 || value >= 1e16 || value != std::floor(value))
        return QString();
    std::vector<Piece> pieces;
    if (!Parse(format, &pieces))
        return QString();
    int placeholders = 0;
    for (const Piece& piece : pieces)
        placeholders += piece.placeholder.isNull() ? 0 : 1;
    if (placeholders == 0 || (placeholders == 1 && pieces.size() == 1 &&
                              format.startsWith(kGeneral, Qt::CaseInsensitive)))
        return QString();
    // Digits fill the placeholders from the right; the first placeholder
    // takes every digit left over.
    QString digits = QString::number(value, 'f', 0);
    if (digits == QLatin1String("0"))
        digits.clear();
    QString shown;
    int remaining = placeholders;
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece)
    {
        if (piece->placeholder.isNull())
        {
            shown.prepend(piece->literal);
            continue;
        }
        --remaining;
        if (remaining == 0)
        {
            shown.prepend(digits.isEmpty() && piece->placeholder == QLatin1Char('0')
                              ? QStringLiteral("0")
                              : digits);
            digits.clear();
        }
        else if (!digits.isEmpty())
        {
            shown.prepend(digits.right(1));
            digits.chop(1);
        }
        else if (piece->placeholder == QLatin1Char('0'))
            shown.prepend(QLatin1Char('0'));
    }
    return shown;
}
