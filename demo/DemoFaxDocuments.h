#pragma once

// The demo account's fax pages: G3 fax files that the build draws from the
// PostScript documents in demo/ into "demo-faxes" beside the programs. The
// fake server finds them beside itself, tests through FAX_BIN_DIR. A file
// that cannot be read is stood in for by synthetic pages, so the server
// still serves a fax of the pages it announced.

#include <QByteArray>
#include <QString>

class DemoFaxDocuments
{
public:
    // The folder the documents are looked for in.
    static QString Folder();

    // The document's fax file ("letter", "quote", "notice", "catalogue"),
    // read once and shared after that; fallbackPages synthetic pages when it
    // cannot be read.
    static QByteArray Load(const QString& name, int fallbackPages = 1);
};
