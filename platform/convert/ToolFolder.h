#pragma once

#include <QString>
#include <QTemporaryDir>
#include <string>
#include <vector>

// A private folder (0700) in the user's private folder (LocalPeer) for one
// tool run or one kept tool: its temporary files (TMPDIR, and TEMP, which
// Ghostscript also reads), a LibreOffice profile, a job's copies. Never in
// the shared temporary folder: LibreOffice names its pipes after its
// profile's path. Named tessary-<kind>-<pid>-XXXXXX after the process that
// made it, so that the folders a run killed on the spot left behind are
// found and removed at the next start (RemoveStale). Removed with the
// object; not valid when the user has no private folder.
class ToolFolder
{
public:
    explicit ToolFolder(const QString& kind);

    bool IsValid() const { return m_dir.isValid(); }
    QString Path() const { return m_dir.path(); }
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }

    // The folder (made when missing) as a tool's temporary folder: the
    // environment entries naming it. Empty when it cannot be made.
    static std::vector<std::string> TempEnvironment(const QString& folder);

    // Removes the folders of this kind of name in the private folder (and
    // the temporary folder, where earlier versions made them) that belong to
    // this user and whose process is gone. How many were removed.
    static int RemoveStale();

private:
    static int RemoveStaleIn(const QString& parent);

    QTemporaryDir m_dir;
};
