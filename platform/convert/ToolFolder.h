#pragma once

#include <QString>
#include <QTemporaryDir>
#include <string>
#include <vector>

// A private folder (0700) under the temporary folder for one tool run or one
// kept tool: its temporary files (TMPDIR, and TEMP, which Ghostscript also
// reads), a LibreOffice profile, a job's copies. Named
// tessary-<kind>-<pid>-XXXXXX after the process that made it, so that the
// folders a run killed on the spot left behind are found and removed at the
// next start (RemoveStale). Removed with the object.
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

    // Removes the folders of this kind of name in the temporary folder that
    // belong to this user and whose process is gone. How many were removed.
    static int RemoveStale();

private:
    QTemporaryDir m_dir;
};
