/*
 * Reads fax numbers from a contact file into a report: each number is normalized, refused with its
 * reason when malformed, counted as a duplicate when already taken, else kept with its contact's
 * name; the reader's own skipped rows join the refusals, sorted by row.
 */
#include "FaxNumberImport.h"

#include "BookTypes.h"
#include "CObjContactImport.h"
#include "GbkCodec.h"
#include "WriteLog.h"

#include <QFile>
#include <QSet>

#include <algorithm>

FaxNumberImportReport ImportFaxNumbersReported(const QString& file, int max)
{
    FaxNumberImportReport report;
    // A missing file is reported as unreadable without opening the reader.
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
    // A non-zero open result leaves the numbers empty, though the reader's skipped rows are still
    // reported.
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
        // A max of 0 or less means no limit; with max 3 the third kept number stops the read and
        // sets stoppedAtMax.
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
    // The stable sort merges the reader's skipped rows into file order while keeping the order of
    // refusals on the same row.
    std::stable_sort(report.refused.begin(), report.refused.end(),
                     [](const RefusedFaxNumber& a, const RefusedFaxNumber& b)
                     { return a.row < b.row; });
    return report;
}

QStringList ImportFaxNumbers(const QString& file, int max)
{
    return ImportFaxNumbersReported(file, max).numbers;
}
