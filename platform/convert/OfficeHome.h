#pragma once

#include "ToolFolder.h"

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

// The private home of one LibreOffice the suite starts: its profile and its
// temporary folder in a folder of the user's own (ToolFolder), named to
// LibreOffice through its environment alone. LibreOffice makes its pipes in
// the shared /tmp under names it takes from the profile's path, which no
// other user can then know; a pipe found there that is not this user's own
// is refused all the same, with the reason for the user: LibreOffice would
// hand it the document's path and the user's folders.
class OfficeHome
{
public:
    OfficeHome();

    bool IsValid() const { return m_folder.IsValid(); }
    QString Profile() const;

    // Readies the profile for the LibreOffice at office (OfficeProfile::
    // Prepare, with the caller's further settings items) and gives the
    // environment entries it runs with: its profile and its temporary
    // folder. Empty, with the reason for the user in *refusal, when a pipe
    // of the profile is another user's or the folders cannot be made.
    std::vector<std::string> Environment(const std::string& office, const QByteArray& items,
                                         QString* refusal);

    // Why LibreOffice is not started when the pipe at path (empty: not
    // known) is another user's, for the user.
    static QString ForeignPipeText(const QString& path);

private:
    ToolFolder m_folder;
};
