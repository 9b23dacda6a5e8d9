// tessaryfax, the print system's backend of the fax printer "eFax".
//
// Called by the print system as
//   tessaryfax job-id user title copies options [file]
// (the document on standard input when no file is named), or without
// arguments to tell the print system which device it offers.

#include "FaxPrintBackend.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc == 1)
    {
        std::puts("direct tessaryfax \"Unknown\" \"Fax printer of the Tessary fax client\"");
        return FaxPrintBackend::kOk;
    }
    if (argc < 6 || argc > 7)
    {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return FaxPrintBackend::kFailed;
    }
    FaxPrintBackend::Job job;
    job.id = argv[1];
    job.user = argv[2];
    job.title = argv[3];
    if (argc == 7)
    {
        job.input = open(argv[6], O_RDONLY | O_CLOEXEC);
        if (job.input < 0)
        {
            std::perror("ERROR: Cannot open the print job");
            return FaxPrintBackend::kFailed;
        }
    }
    return FaxPrintBackend(FaxPrintBackend::SettingsFromEnvironment()).Deliver(job);
}
