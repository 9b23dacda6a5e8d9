#pragma once

#include <QString>

struct FaxNumberImportReport;

// What became of an import of fax numbers, for the user: why nothing could
// be read, or the count of numbers with the rows left out and why.
QString FaxNumberImportReportText(const FaxNumberImportReport& report);
// Why a file gave no number at all, in a line: what cannot be read, or the
// first row left out and how many were.
QString FaxNumberImportNothingText(const FaxNumberImportReport& report);
