#pragma once

#include <string>

// Unpacks an archive into a folder with its folder structure, overwriting
// files that are there. An archive holding any entry that would land outside
// the folder (an absolute name, a ".." step) or that is neither a file nor a
// folder (links, devices) is refused whole, before anything is written.
class CArchiveExtractor
{
public:
    enum Result
    {
        Ok = 0,
        Refused,     // an entry would leave the destination, or is of a refused kind
        CannotOpen,  // the archive cannot be opened or read
        CannotWrite, // an entry could not be written
    };

    Result Run(const std::string& archivePath, const std::string& destination);
    // Why the last run failed, for the archiver's error output.
    const std::string& Error() const { return m_error; }

    static bool IsSafeEntryName(const std::string& name);

private:
    Result CheckEntries(const std::string& archivePath);
    Result WriteEntries(const std::string& archivePath, const std::string& destination);

    std::string m_error;
};
