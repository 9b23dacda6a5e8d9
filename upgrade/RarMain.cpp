// Rar: unpacks a downloaded upgrade module. Called by the downloader as
//   Rar x -o+ <archive> <destination folder>
// and ends with 0 when every entry was unpacked.
#include "CArchiveExtractor.h"

#include <cstdio>
#include <cstring>

namespace
{
// The archiver's own exit codes, which the downloader reads as 0 or not 0.
enum ExitCode
{
    ExitOk = 0,
    ExitFatal = 2,
    ExitWriteError = 5,
    ExitOpenError = 6,
    ExitUsage = 7,
};

int ExitCodeFor(CArchiveExtractor::Result result)
{
    switch (result)
    {
    case CArchiveExtractor::Ok:
        return ExitOk;
    case CArchiveExtractor::Refused:
        return ExitFatal;
    case CArchiveExtractor::CannotOpen:
        return ExitOpenError;
    case CArchiveExtractor::CannotWrite:
        return ExitWriteError;
    }
    return ExitFatal;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 5 || std::strcmp(argv[1], "x") != 0 || std::strcmp(argv[2], "-o+") != 0)
    {
        std::fprintf(stderr, "usage: Rar x -o+ <archive> <destination folder>\n");
        return ExitUsage;
    }
    CArchiveExtractor extractor;
    const CArchiveExtractor::Result result = extractor.Run(argv[3], argv[4]);
    if (result != CArchiveExtractor::Ok)
        std::fprintf(stderr, "Rar: %s\n", extractor.Error().c_str());
    return ExitCodeFor(result);
}
