#pragma once

#include <QList>
#include <QString>

#include <functional>

class ClientDialogs;
class QPrinter;

// Fax images on the user's printer: one fax after the print dialog, its
// preview, and a batch of faxes in one job. Every page keeps the
// proportions it has on paper. The dialogs are the windows' (dialogs).
class FaxPrinting
{
public:
    // A batch starts no further fax once it has printed this many pages.
    static constexpr int kBatchPages = 50;

    // Every page of the fax image on printer; false when the file cannot
    // be read (nothing is printed, not even an empty page) or the job does
    // not start.
    static bool PrintImage(const QString& path, QPrinter* printer);
    // After the print dialog.
    static void PrintWithDialog(const QString& path, ClientDialogs& dialogs);
    static void Preview(const QString& path, ClientDialogs& dialogs);
    // The faxes, each whole, in one job after the print dialog, until
    // kBatchPages pages are printed. imageOf gives a fax's image, empty for
    // one that is not here: such a fax is left out. The faxes left out.
    static QList<uint> PrintBatch(const QList<uint>& listIds,
                                  const std::function<QString(uint)>& imageOf,
                                  ClientDialogs& dialogs);
};
