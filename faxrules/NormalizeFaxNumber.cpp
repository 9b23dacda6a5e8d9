#include "NormalizeFaxNumber.h"

#include "FaxNumberBounds.h"

#include <QRegularExpression>

#include <array>

namespace
{
constexpr int kMinDigits = FaxNumberBounds::kMinDigits;
constexpr int kMaxDigits = FaxNumberBounds::kMaxDigits;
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

// The same digits with a trunk 0 when they have none: only to judge the
// length of a number with an extension.
QString WithTrunkZero(const QString& digits)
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
    const QString before = WithTrunkZero(Digits(text.left(cut)));
    const QString last = Digits(text.mid(cut + 1));
    if (last.isEmpty() || last.size() > kMaxExtensionDigits || before.size() < kMinDigits ||
        before.size() + last.size() <= kMaxDomesticDigits)
        return text;
    return text.left(cut);
}

// What the digits of a number within China are, first match wins. The
// patterns cover the whole digit string.
enum class DigitsAction
{
    Keep,
    AddTrunkZero,
    Refuse,
};

struct DomesticRule
{
    const char* pattern;
    DigitsAction action;
    FaxNumberProblem problem;  // for Refuse
    bool onlyWithoutChinaCode; // not after +86: there the country is known
};

// clang-format off
const DomesticRule kDomesticRules[] = {
    // 0, an area code and the number, as it is dialled.
    {"0[1-9][0-9]{8,10}",           DigitsAction::Keep,         FaxNumberProblem::None, false},
    // Service numbers, dialled as they stand.
    {"(400|800)[0-9]{7}",           DigitsAction::Keep,         FaxNumberProblem::None, false},
    // Mobiles: 1, a second digit 3 to 9, 11 digits.
    {"1[3-9][0-9]{9}",              DigitsAction::Keep,         FaxNumberProblem::None, false},
    {"1[0-9]{10}",                  DigitsAction::Refuse,       FaxNumberProblem::NotMobile, false},
    // Beijing (10) and the 2x area codes, 8 digits after them.
    {"(10|2[0-9])[0-9]{8}",         DigitsAction::AddTrunkZero, FaxNumberProblem::None, false},
    // Three-digit area codes that are country codes too (Hong Kong 852 and
    // Zunyi 0852, Macao 853 and Anshun 0853, Taiwan 886 ...): written
    // without "+" or "00", either may be meant.
    {"(85[02356]|88[06]|96[0-8]|97[0-7]|99[2-8])[0-9]{7,9}",
                                    DigitsAction::Refuse,       FaxNumberProblem::CountryOrAreaCode, true},
    // Three-digit area codes, 7 or 8 digits after them.
    {"[3-9][0-9]{9,10}",            DigitsAction::AddTrunkZero, FaxNumberProblem::None, false},
    // A local number alone.
    {"[1-9][0-9]{6,7}",             DigitsAction::Refuse,       FaxNumberProblem::NoAreaCode, false},
};
// clang-format on

constexpr size_t kRuleCount = sizeof(kDomesticRules) / sizeof(kDomesticRules[0]);

// The table's patterns, compiled once.
const std::array<QRegularExpression, kRuleCount>& RulePatterns()
{
    static const std::array<QRegularExpression, kRuleCount> patterns = []
    {
        std::array<QRegularExpression, kRuleCount> compiled;
        for (size_t i = 0; i < kRuleCount; ++i)
            compiled[i] = QRegularExpression(
                QRegularExpression::anchoredPattern(QLatin1String(kDomesticRules[i].pattern)));
        return compiled;
    }();
    return patterns;
}

// The dialable form of digits written for a number within China.
FaxNumberProblem ApplyDomesticRules(const QString& digits, bool afterChinaCode, QString* number)
{
    for (size_t i = 0; i < kRuleCount; ++i)
    {
        const DomesticRule& rule = kDomesticRules[i];
        if (rule.onlyWithoutChinaCode && afterChinaCode)
            continue;
        if (!RulePatterns()[i].match(digits).hasMatch())
            continue;
        switch (rule.action)
        {
        case DigitsAction::Keep:
            *number = digits;
            return FaxNumberProblem::None;
        case DigitsAction::AddTrunkZero:
            *number = QLatin1Char('0') + digits;
            return FaxNumberProblem::None;
        case DigitsAction::Refuse:
            return rule.problem;
        }
    }
    return FaxNumberProblem::WrongLength;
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
    // A number cell formatted with thousands separators, as saved to CSV.
    if (kThousands.match(text).hasMatch())
        text.remove(QLatin1Char(','));
    if (HoldsSeveralNumbers(text))
        return FaxNumberProblem::SeveralNumbers;

    bool international = false;
    bool afterChinaCode = false;
    const QRegularExpressionMatch bareChina = kBareChinaCode.match(text);
    if (bareChina.hasMatch())
    {
        afterChinaCode = true;
        text = text.mid(bareChina.capturedLength());
    }
    const QRegularExpressionMatch china = kChinaPrefix.match(text);
    if (china.hasMatch())
    {
        afterChinaCode = true;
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
    if (international || digits.startsWith(QStringLiteral("00")))
    {
        if (digits.size() < kMinDigits || digits.size() > kMaxDigits)
            return FaxNumberProblem::WrongLength;
        *number = digits;
        return FaxNumberProblem::None;
    }
    return ApplyDomesticRules(digits, afterChinaCode, number);
}

QStringList FaxNumberStoredForms(const QString& dialled)
{
    if (dialled.isEmpty())
        return {};
    if (dialled.startsWith(QStringLiteral("00")))
        return {dialled};
    const QString national = dialled.startsWith(QLatin1Char('0')) ? dialled.mid(1) : dialled;
    return {dialled, QStringLiteral("86") + national};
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
    case FaxNumberProblem::NoAreaCode:
        return QStringLiteral("缺少区号");
    case FaxNumberProblem::NotMobile:
        return QStringLiteral("11位号码以1开头，但不是手机号码");
    case FaxNumberProblem::CountryOrAreaCode:
        return QStringLiteral(
            "分不清开头是国家代码还是区号：国际号码请写“+”或“00”，国内号码请写区号前的“0”");
    }
    return QString();
}

QString FaxNumberFieldPattern()
{
    return QStringLiteral("^[0-9]{0,%1}$").arg(kMaxDigits);
}
