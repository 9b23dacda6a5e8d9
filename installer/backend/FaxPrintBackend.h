#pragma once

#include <string>
#include <sys/types.h>

// The print system's backend of the fax printer: it takes one job, already
// made a PDF by the print system's filters, and leaves it in the print inbox
// of the user who printed it, for that user's fax client. Run by the print
// system as root; it creates the user's inbox, then works as that user.
// Nothing a job says is used as a path or reaches a shell: the user name
// only after it is found among the machine's users, the title only as text.
class FaxPrintBackend
{
public:
    // The exit codes the print system knows for a backend.
    enum ExitCode
    {
        kOk = 0,
        kFailed = 1, // try again later
        kCancelJob = 5
    };

    struct Settings
    {
        std::string root;
        long long maxBytes = 0;
    };

    struct Job
    {
        std::string id;
        std::string user;
        std::string title;
        int input = 0; // the document, read to its end
    };

    // The root and size limit from the environment, else the defaults.
    static Settings SettingsFromEnvironment();

    explicit FaxPrintBackend(const Settings& settings);

    // Messages go to standard error, which the print system keeps in the
    // job's log ("ERROR: ..." also becomes the job's state message).
    int Deliver(const Job& job);

    // Names that may become a folder: no '/', no "..", no control
    // characters, no leading '-' or '.'.
    static bool IsSafeUserName(const std::string& name);
    // The title with control characters replaced, cut to the kept length
    // at a character boundary.
    static std::string CleanTitle(const std::string& title);

private:
    struct Account
    {
        uid_t uid = 0;
        gid_t gid = 0;
    };

    bool FindAccount(const std::string& user, Account* account) const;
    int OpenRoot() const;
    int OpenUserFolder(int rootFd, const std::string& user, const Account& account) const;
    bool BecomeUser(const Account& account) const;
    bool WriteTitle(int folderFd, const std::string& stamp, const std::string& title) const;
    int WriteDocument(int folderFd, const std::string& stamp, int input) const;
    // A fresh name of ours for the job: its id and the time, never its title.
    std::string NewStamp(int folderFd, const std::string& jobId) const;

    Settings m_settings;
};
