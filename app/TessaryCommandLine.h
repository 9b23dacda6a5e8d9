#pragma once

#include "InstanceChannel.h"

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class CObjFaxInfoDB;
struct FAX_INFO_LOCAL;
struct StuLoginUser;

class QTextStream;

// Tessary's command line for scripts, beside the windows: the help, the rows
// of a box, a fax's image and the text read off its pages from the local
// store, read-only and without starting the client; and a fax to send,
// handed to the running client (started minimised with the saved account
// when none runs), which stores it as its compose window does. Texts go to
// standard output and standard error as UTF-8; the exit code tells the
// outcome.
class TessaryCommandLine
{
public:
    enum ExitCode
    {
        kOk = 0,
        kFailed = 1,    // the command could not be done (told on standard error)
        kUsage = 2,     // unknown option, missing value or box
        kNoAccount = 3, // no saved account, or it has no store here
        kAttachmentRefused = 4,
        kNoClient = 5,     // the running client could not be reached
        kDamagedStore = 6, // the account's fax store or address book is damaged
    };

    // True when the arguments ask for the command line rather than the
    // windows: the first argument after the program is one of its options.
    static bool IsCommand(const QStringList& arguments);

    TessaryCommandLine(QTextStream& out, QTextStream& err);

    // `--demo` before the command: the commands act on the demo client's
    // folder (made ready, its path overriding the user folder, before
    // this) and its client, which --send starts with --demo when none runs.
    void UseDemo() { m_bDemo = true; }

    // Runs the command the arguments (the program's first) name.
    int Run(const QStringList& arguments);

    // The help text, in Chinese and English.
    static QString HelpText();
    // The usage error of an argument no command takes.
    static QString UnknownArgument(const QString& argument);

private:
    struct Options
    {
        QString command; // "--help", "--list", "--fetch", "--send", "--search"
        QString box;
        bool json = false;
        QString id;
        QString out;
        QString user;
        QStringList numbers;
        QString subject;
        QStringList files;
        bool wait = false;
        bool modem = false; // --send: through the local fax modem
        bool text = false;  // --fetch: print the text read off the pages
        QStringList words;  // of --search
    };

    bool Parse(const QStringList& arguments, Options* options);
    int Usage(const QString& problem);
    // The user folder of the account named, else of the newest saved one;
    // empty (told) when there is none.
    std::string UserDir(const QString& account);
    // The saved accounts; a settings file that does not load is told.
    std::vector<StuLoginUser> SavedUsers();
    // Tells that the store at path is damaged: the exit code.
    int DamagedStore(const std::string& path);
    // The account's store, read-only; null (told) when there is none.
    // Null when there is none to read: failure then holds the exit code.
    std::unique_ptr<CObjFaxInfoDB> OpenStore(const QString& account, int* failure);
    int List(const Options& options);
    int Fetch(const Options& options);
    int FetchImage(CObjFaxInfoDB& store, uint id, const QString& out);
    // Prints the text read off the fax's pages; the pages not read yet are
    // named on standard error. False (nothing printed) when reading them met
    // damage.
    bool PrintPageText(CObjFaxInfoDB& store, uint id, const FAX_INFO_LOCAL& fax);
    int Send(const Options& options);
    int Search(const Options& options);
    // The image's path once the running client has it; empty (told, the
    // exit code in m_nFetchFailure) when it cannot.
    QString FetchThroughClient(uint id);
    // Hands the fax to the running client, starting one when none runs;
    // the request's ticket, or the exit code (negative) when it failed.
    int HandOver(const QStringList& request, QString* ticket);
    bool StartClient(const QString& appDir) const;
    // The channel of the client the commands reach: the one that runs from
    // this program's folder, or the demo's.
    QString ClientChannel() const;
    // Follows the request until it is stored (or, waiting, until every
    // number has ended); the exit code.
    int Follow(const QString& ticket, bool wait);
    InstanceChannel::Delivery AskStatus(const QString& ticket);

    int m_nFetchFailure = kFailed;
    bool m_bDemo = false;
    QTextStream& m_out;
    QTextStream& m_err;
};
