/*
 * Builds the user's texts about an import of fax numbers: a one-line reason a file gave no number,
 * or a multi-line report. Both texts first check whether the file opened, then name refused rows
 * through one shared row format.
 */
#include "FaxNumberImportTexts.h"

#include "CObjContactImport.h"
#include "FaxNumberImport.h"
#include "GbkCodec.h"

#include <QStringList>

namespace
{
// Rows named one by one in a report; the rest are only counted.
constexpr int kRowsNamed = 10;

QString RefusedRowText(const RefusedFaxNumber& refused)
{
    // A refused row with nothing written in it shows only its row number and reason.
    if (refused.written.isEmpty())
        return QStringLiteral("第%1行：%2").arg(refused.row).arg(refused.reason);
    return QStringLiteral("第%1行“%2”：%3").arg(refused.row).arg(refused.written, refused.reason);
}
} // namespace

QString FaxNumberImportNothingText(const FaxNumberImportReport& report)
{
    // A file that did not open explains everything, so its result text, converted from GBK, is the
    // whole answer.
    if (report.openResult != CObjContactImport::IMPORT_READY)
        return GbkCodec::ToUnicode(CObjContactImport::ResultText(report.openResult));
    if (report.refused.isEmpty())
        return QStringLiteral("文件中没有传真号码");
    const QString first = RefusedRowText(report.refused.first());
    // With 3 refused rows this gives the first row's text followed by the total of 3.
    return report.refused.size() == 1
               ? first
               : QStringLiteral("%1（共%2行没有导入）").arg(first).arg(report.refused.size());
}

QString FaxNumberImportReportText(const FaxNumberImportReport& report)
{
    if (report.openResult != CObjContactImport::IMPORT_READY)
        return QStringLiteral("无法导入：%1")
            .arg(GbkCodec::ToUnicode(CObjContactImport::ResultText(report.openResult)));
    QStringList lines;
    lines << QStringLiteral("导入%1个号码").arg(report.numbers.size());
    if (report.duplicates > 0)
        lines << QStringLiteral("%1个重复的号码只导入一次").arg(report.duplicates);
    if (report.stoppedAtMax)
        lines << QStringLiteral("已达到号码数量的上限，其余的行没有读取");
    if (!report.refused.isEmpty())
        lines << QStringLiteral("%1行没有导入：").arg(report.refused.size());
    // Only the first kRowsNamed rows are named: with 13 refused rows, ten are listed and a last
    // line counts the other 3.
    for (int i = 0; i < report.refused.size() && i < kRowsNamed; ++i)
        lines << RefusedRowText(report.refused.at(i));
    if (report.refused.size() > kRowsNamed)
        lines << QStringLiteral("……其余%1行从略").arg(report.refused.size() - kRowsNamed);
    return lines.join(QLatin1Char('\n'));
}
