#pragma once

#include "ToolFolder.h"

#include <QString>
#include <string>
#include <vector>

// What one Ghostscript may reach: a private folder (ToolFolder) into which
// the job's document and output are linked under plain names, and an empty
// temporary folder inside it. Ghostscript runs with -dSAFER, reading and
// writing only in this folder (its temporary folder is the one inside), so
// a document reaches no other file: not the user's other temporary files,
// not the office bridge, not a file an image names by path, and it writes
// nothing but its output (never the document it is read from). Plain names
// also keep Ghostscript's path lists (':'-separated) and output patterns
// ('%') away from the user's file names.
class GhostscriptJobFolder
{
public:
    GhostscriptJobFolder();

    bool IsValid() const { return m_valid; }

    // Links the document and the output (a file that exists) into the
    // folder; an empty path links nothing. False when they cannot be linked.
    bool Link(const std::string& document, const std::string& output);

    // Removes the links and whatever the job left in the temporary folder,
    // so the next job finds the folder as the first did.
    void Clear();

    std::string Document() const; // the document's link
    std::string Output() const;   // the output's link
    // A file of the folder's own, for what a kept Ghostscript writes between
    // jobs.
    std::string Idle() const;

    // -dSAFER and the file rights narrowed to the folder: reading in it,
    // writing only the output, the idle file and the temporary folder.
    std::vector<std::string> Options() const;
    // The environment naming the temporary folder.
    const std::vector<std::string>& Environment() const { return m_environment; }

private:
    std::string FilePath(const char* name) const;

    ToolFolder m_folder;
    std::vector<std::string> m_environment;
    bool m_valid = false;
};
