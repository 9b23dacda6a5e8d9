#include "FaxNumberImport.h"

#include "BookTypes.h"
#include "CObjContactImport.h"
#include "GbkCodec.h"
#include "WriteLog.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace
{
constexpr int kMinDigits = 10;
constexpr int kMaxDigits = 16;
// 0, a three-digit area code and eight digits: the longest domestic number.
constexpr int kMaxDomesticDigits = 12;
constexpr int kMaxExtensionDigits = 5;
// Fewer digits than this make no phone number; two such parts in one cell
// are two numbers.
constexpr int kMinNumberDigits = 7;

QString Digits(const QString& text)
{
    QString digits;
    for (const QChar c : text)
        if (c.isDigit() && c.unicode() < 0x80)
            digits += c;
    return digits;
}

// Full-width digits, letters and signs as their ASCII forms; the
// ideographic space and the dash family as space and "-".
QString HalfWidth(const QString& written)
{
    QString text;
    for (const QChar c : written)
    {
        const ushort u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            text += QChar(u - 0xFEE0);
        else if (u == 0x3000 || u == 0xA0 || u == '\t')
            text += QLatin1Char(' ');
        else if ((u >= 0x2010 && u <= 0x2015) || u == 0x2212 || u == 0xFE63)
            text += QLatin1Char('-');
        else
            text += c;
    }
    return text.trimmed();
}

// The same digits without their trunk 0 when they have none, as the
// domestic number they stand for.
QString Domestic(const QString& digits)
{
    return digits.startsWith(QLatin1Char('0')) ? digits : QLatin1Char('0') + digits;
}

// "1.06552E+10" and its kind: the whole number when every digit is there;
// DigitsLost when the exponent pads digits that were cut off.
FaxNumberProblem FromExponentForm(const QRegularExpressionMatch& m, QString* digits)
{
    const QString fraction = m.captured(2);
    const int exponent = m.captured(3).toInt();
    if (fraction.size() > exponent)
        return FaxNumberProblem::NotANumber;
    if (fraction.size() < exponent)
        return FaxNumberProblem::DigitsLost;
    *digits = m.captured(1) + fraction;
    return FaxNumberProblem::None;
}

bool HoldsSeveralNumbers(const QString& text)
{
    static const QRegularExpression kSeparators(QStringLiteral("[/;,|、]|或"));
    int numbers = 0;
    for (const QString& part : text.split(kSeparators))
        if (Digits(part).size() >= kMinNumberDigits)
            ++numbers;
    return numbers > 1;
}

// A last group after a complete number is an extension: 010-65521234-8001
// has one, 0755-1234-5678 has none.
QString WithoutTrailingExtension(const QString& text)
{
    const int cut =
        std::max(text.lastIndexOf(QLatin1Char('-')), text.lastIndexOf(QLatin1Char(' ')));
    if (cut < 0)
        return text;
    const QString before = Domestic(Digits(text.left(cut)));
    const QString last = Digits(text.mid(cut + 1));
    if (last.isEmpty() || last.size() > kMaxExtensionDigits || before.size() < kMinDigits ||
        before.size() + last.size() <= kMaxDomesticDigits)
        return text;
    return text.left(cut);
}
} // namespace

FaxNumberProblem NormalizeFaxNumber(const QString& written, QString* number)
{
    static const QRegularExpression kLabel(QStringLiteral("^[^0-9+(]*:"));
    static const QRegularExpression kExtension(
        QStringLiteral("\\s*(转|分机|ext\\.?|x|#)\\s*[0-9]+\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kSpreadsheetWhole(QStringLiteral("^([0-9]+)\\.0+$"));
    static const QRegularExpression kExponent(
        QStringLiteral("^([1-9])(?:\\.([0-9]*))?[eE]\\+?([0-9]{1,2})$"));
    // Country codes are prefix-free: whatever follows +86 or 0086 is the
    // number within China.
    static const QRegularExpression kChinaPrefix(QStringLiteral("^\\(?(\\+\\s*|00)86\\)?"));
    static const QRegularExpression kTrunkInBrackets(QStringLiteral("^[\\s-]*\\(0\\)"));
    // A number with a fraction, as a spreadsheet writes it; a written fax
    // number grouped by a dot keeps its trunk 0.
    static const QRegularExpression kDecimal(QStringLiteral("^[1-9][0-9]*\\.[0-9]+$"));
    // 86 and a number too long to be one within China: the country code
    // of a number typed into a number cell, where the "+" is lost.
    static const QRegularExpression kBareChinaCode(QStringLiteral("^86(?=[0-9]{10,}$)"));
    static const QRegularExpression kThousands(QStringLiteral("^[0-9]{1,3}(,[0-9]{3})+$"));
    static const QRegularExpression kWrittenNumber(
        QStringLiteral("^[0-9\\s.()-]*[0-9][0-9\\s.()-]*$"));

    QString text = HalfWidth(written);
    if (text.isEmpty())
        return FaxNumberProblem::Empty;
    text.remove(kLabel);
    text.remove(kExtension);
    text = text.trimmed();

    QString digits;
    const QRegularExpressionMatch exponent = kExponent.match(text);
    if (exponent.hasMatch())
    {
        const FaxNumberProblem problem = FromExponentForm(exponent, &digits);
        if (problem != FaxNumberProblem::None)
            return problem;
        text = digits;
    }
    text.replace(kSpreadsheetWhole, QStringLiteral("\\1"));
    if (kDecimal.match(text).hasMatch())
        return FaxNumberProblem::NotANumber;
    text.remove(kBareChinaCode);
    // A number cell formatted with thousands separators, as saved to CSV.
    if (kThousands.match(text).hasMatch())
        text.remove(QLatin1Char(','));
    if (HoldsSeveralNumbers(text))
        return FaxNumberProblem::SeveralNumbers;

    bool international = false;
    const QRegularExpressionMatch china = kChinaPrefix.match(text);
    if (china.hasMatch())
    {
        text = text.mid(china.capturedLength()).remove(kTrunkInBrackets).trimmed();
    }
    else if (text.startsWith(QLatin1Char('+')))
    {
        international = true;
        text = QStringLiteral("00") + text.mid(1).trimmed();
    }
    if (text.startsWith(QLatin1Char('-')))
        text = text.mid(1);
    if (!kWrittenNumber.match(text).hasMatch())
        return FaxNumberProblem::NotANumber;
    if (!international && !text.startsWith(QStringLiteral("00")))
        text = WithoutTrailingExtension(text);

    digits = Digits(text);
    if (!international)
        digits = Domestic(digits);
    if (digits.size() < kMinDigits || digits.size() > kMaxDigits)
        return FaxNumberProblem::WrongLength;
    *number = digits;
    return FaxNumberProblem::None;
}

QString FaxNumberProblemText(FaxNumberProblem problem)
{
    switch (problem)
    {
    case FaxNumberProblem::None:
        return QString();
    case FaxNumberProblem::Empty:
        return QStringLiteral("没有传真号码");
    case FaxNumberProblem::NotANumber:
        return QStringLiteral("不是传真号码");
    case FaxNumberProblem::SeveralNumbers:
        return QStringLiteral("一格中有多个号码");
    case FaxNumberProblem::DigitsLost:
        return QStringLiteral("号码以科学计数法保存，部分数字已丢失");
    case FaxNumberProblem::WrongLength:
        return QStringLiteral("号码位数不对（应为10到16位）");
    }
    return QString();
}

FaxNumberImportReport ImportFaxNumbersReported(const QString& file, int max)
{
    FaxNumberImportReport report;
    if (!QFile::exists(file))
    {
        report.openResult = CObjContactImport::IMPORT_UNREADABLE;
        return report;
    }
    CObjContactImport import;
    import.ReadFaxNumbersOnly();
    DebugTimeMark(false, std::string());
    report.openResult = import.Open(GbkCodec::PathToGbk(file));
    DebugTimeMark(true, "load file");
    DebugTimeMark(false, std::string());
    QSet<QString> seen;
    BOOK_PEOPLE_INFO contact;
    while (report.openResult == 0 && import.ReadNext(&contact))
    {
        const QString written = GbkCodec::ToUnicode(contact.FaxNum);
        QString number;
        const FaxNumberProblem problem = NormalizeFaxNumber(written, &number);
        if (problem != FaxNumberProblem::None)
        {
            report.refused << RefusedFaxNumber{import.GetRowNumber(), written,
                                               FaxNumberProblemText(problem)};
            continue;
        }
        if (seen.contains(number))
        {
            ++report.duplicates;
            continue;
        }
        seen.insert(number);
        report.numbers.append(number);
        report.names.append(GbkCodec::ToUnicode(contact.Name).trimmed());
        if (max > 0 && report.numbers.size() >= max)
        {
            report.stoppedAtMax = true;
            break;
        }
    }
    DebugTimeMark(true, "while end");
    for (const CObjContactImport::SkippedRow& skipped : import.GetSkippedRows())
        report.refused << RefusedFaxNumber{
            skipped.row, QString(),
            GbkCodec::ToUnicode(CObjContactImport::ProblemText(skipped.problem))};
    std::stable_sort(report.refused.begin(), report.refused.end(),
                     [](const RefusedFaxNumber& a, const RefusedFaxNumber& b)
                     { return a.row < b.row; });
    return report;
}

QStringList ImportFaxNumbers(const QString& file, int max)
{
    return ImportFaxNumbersReported(file, max).numbers;
}
