#pragma once

#include <QString>

// When the client saves send reports by itself, per user: never (the
// default), for every fax that finishes, or only for those with a failed
// number; and the folder they go to.
struct SendReportSettings
{
    enum Mode
    {
        Never = 0,
        EveryFax = 1,
        FailedOnly = 2,
    };
    Mode mode = Never;
    QString folder;
    // Faxes that finished before saving was turned on get no report.
    qint64 since = 0;

    static SendReportSettings Load();
    // Turning saving on starts it from now.
    void Save();
    // Counts the saves of this run: a copy kept by a reader is current while
    // the count is the one it was read at.
    static int Generation();
};
