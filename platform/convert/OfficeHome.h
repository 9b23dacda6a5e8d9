#pragma once

#include "ProgramRunner.h"
#include "ToolFolder.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>

// The private home of one LibreOffice the suite starts, and how it is
// started from there: its profile and its temporary folder in a folder of
// the user's own (ToolFolder), named to LibreOffice through its environment
// alone. LibreOffice makes its pipes in /tmp whatever TMPDIR says, and hands
// whoever listens on its single-instance pipe the document's path and the
// user's folders. Where tools run confined (OfflineCommand), the temporary
// folder is its /tmp: no pipe of it is anybody else's to see or take.
// Elsewhere its pipes lie in the shared /tmp under names taken from the
// profile's path, which no other user can know ahead; every start gets a
// new profile, so a name shown there once is not used again, and a pipe
// found under the new name that is not this user's own is refused, with the
// reason for the user. The profile is made ready first (OfficeProfile):
// LibreOffice does not restart itself on it, which would leave its pipe's
// name free for a moment.
class OfficeHome
{
public:
    OfficeHome();

    bool IsValid() const { return m_folder->IsValid(); }
    // The profile of the last start (of the next, before any).
    QString Profile() const;

    // Readies the home for one start of the LibreOffice at office: its
    // profile (OfficeProfile::Prepare, with the caller's further settings
    // items), and in *run the environment entries it runs with (its profile
    // and its temporary folder) and, where tools run confined, its
    // confinement (no network, its own /tmp). False, with the reason for the
    // user in *refusal, when a pipe of the profile is another user's or the
    // folders cannot be made.
    bool PrepareStart(const std::string& office, const QByteArray& items, ProgramOptions* run,
                      QString* refusal);

    // Why LibreOffice is not started when the pipe at path (empty: not
    // known) is another user's, for the user.
    static QString ForeignPipeText(const QString& path);

private:
    QString TempFolder() const;

    std::unique_ptr<ToolFolder> m_folder;
    bool m_bStarted = false;
};
