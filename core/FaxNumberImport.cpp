/*
 * Reads contacts from a contact file through CObjContactImport, cleans each fax field into a
 * dialable number and collects each distinct one in the order found, stopping at the limit.
 */
#include "FaxNumberImport.h"

#include "BookTypes.h"
#include "CObjContactImport.h"
#include "GbkCodec.h"
#include "WriteLog.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace
{
// Shorter entries are no fax numbers, whatever they hold.
constexpr size_t kMinFaxBytes = 9;

// The digits of the entry as a dialable number, or empty when it is none.
QString CleanFaxNumber(const std::string& entry)
{
    static const QRegularExpression kNotDigit(QStringLiteral("[^0-9]"));
    static const QRegularExpression kNumber(QStringLiteral("^[0-9]{3,4}[0-9]{7,12}$"));
    QString number = GbkCodec::ToUnicode(entry);
    // Example: "755-1234 5678" keeps "75512345678", gains a leading "0" and, at 12 digits, matches
    // as "075512345678"; a field without digits becomes "0" and fails.
    number.remove(kNotDigit);
    if (!number.startsWith(QLatin1Char('0')))
        number.prepend(QLatin1Char('0'));
    return kNumber.match(number).hasMatch() ? number : QString();
}
} // namespace

QStringList ImportFaxNumbers(const QString& file, int max)
{
    if (!QFile::exists(file))
        return QStringList();
    CObjContactImport import;
    DebugTimeMark(false, std::string());
    const int opened = import.Open(GbkCodec::PathToGbk(file));
    DebugTimeMark(true, "load file");
    DebugTimeMark(false, std::string());
    QStringList numbers;
    QSet<QString> seen;
    BOOK_PEOPLE_INFO contact;
    // A failed Open (non-zero) skips the loop, so the result is empty.
    while (opened == 0 && import.ReadNext(&contact))
    {
        if (contact.FaxNum.size() < kMinFaxBytes)
            continue;
        const QString number = CleanFaxNumber(contact.FaxNum);
        if (number.isEmpty() || seen.contains(number))
            continue;
        seen.insert(number);
        numbers.append(number);
        // A negative max, like 0, sets no limit.
        if (max > 0 && numbers.size() >= max)
            break;
    }
    DebugTimeMark(true, "while end");
    return numbers;
}
