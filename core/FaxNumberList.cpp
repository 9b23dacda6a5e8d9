/*
 * Converts recipient lists between the text the compose window shows and lists of numbers, and
 * between QString lists and GBK byte-string vectors; the text side puts 50 numbers to a line and
 * splits back only when every piece is well formed.
 */
#include "FaxNumberList.h"

#include "FaxNumberBounds.h"
#include "GbkCodec.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace
{
constexpr int kNumbersPerLine = 50;
} // namespace

QString JoinFaxNumbers(const QStringList& numbers, const QStringList& names)
{
    static const QRegularExpression kListMarks(QStringLiteral("[<>;\\r\\n]"));
    QString text;
    for (int i = 0; i < numbers.size(); ++i)
    {
        // A break comes before the 51st, 101st and later numbers, so i of 50 starts the second
        // line.
        if (i > 0 && i % kNumbersPerLine == 0)
            text += QStringLiteral("\r\n");
        // value() gives an empty name past the end of names; "Li <x>" becomes "Li x" before the
        // bracket.
        QString name = names.value(i);
        name.remove(kListMarks);
        text += name.trimmed() + QLatin1Char('<') + numbers[i] + QStringLiteral(">;");
    }
    return text;
}

QStringList SplitFaxNumbers(const QString& text)
{
    static const QRegularExpression kNotListCharacter(QStringLiteral("[^0-9<>;]"));
    static const QRegularExpression kItem(QStringLiteral("^[^<>]{0,30}<[0-9]{%1,%2}>[\\r\\n]?$")
                                              .arg(FaxNumberBounds::kMinDigits)
                                              .arg(FaxNumberBounds::kMaxDigits));
    QString kept = text;
    // Line breaks go too, so "a<02012345678>;\r\n<075512345678>;" keeps
    // "<02012345678>;<075512345678>;" and splits into two pieces; empty pieces, as after the final
    // ";", are skipped.
    kept.remove(kNotListCharacter);
    QStringList numbers;
    for (const QString& piece : kept.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    {
        // A piece with two bracketed numbers, or none, fails here.
        if (!kItem.match(piece).hasMatch())
            return QStringList();
        QString number = piece.mid(piece.indexOf(QLatin1Char('<')) + 1);
        number.remove(QLatin1Char('>'));
        number.remove(QLatin1Char('\n'));
        numbers.append(number);
    }
    return numbers;
}

void QStringListToVector(std::vector<std::string>& out, const QStringList& list)
{
    for (const QString& item : list)
        out.push_back(GbkCodec::FromUnicode(item));
}

void TakeFaxNumbers(std::vector<std::string>& out, QStringList& list, int n)
{
    out.clear();
    while (int(out.size()) < n && !list.isEmpty())
        out.push_back(GbkCodec::FromUnicode(list.takeFirst()));
}

void VectorToQStringList(QStringList& out, const std::vector<std::string>& v)
{
    out.clear();
    for (const std::string& item : v)
        out.append(GbkCodec::ToUnicode(item));
}

QString GetFileSuffix(const QString& path)
{
    return QFileInfo(path).suffix();
}

bool IsOfficeInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
}
