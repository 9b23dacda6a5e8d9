#pragma once

#include <QString>
#include <QStringList>

// The print system as the programs see it: is a printer queue installed, is
// the spooler running, start it, add a queue. Backed by CUPS; every tool is
// started with an argument list and never waited for longer than the time-out.
class PrintSpooler
{
public:
    // The programs behind the calls, by full path: the installer runs them as
    // root, where PATH is the caller's to choose. Tests point them at
    // stand-ins.
    struct Tools
    {
        QString lpstat = QStringLiteral("/usr/bin/lpstat");
        QString lpadmin = QStringLiteral("/usr/sbin/lpadmin");
        QString systemctl = QStringLiteral("/usr/bin/systemctl");
        QString cupsd = QStringLiteral("/usr/sbin/cupsd");
        // Present only while systemd manages the machine (not in a container).
        QString systemdRunDir = QStringLiteral("/run/systemd/system");
        // Where the print system finds its backends.
        QString backendDir = QStringLiteral("/usr/lib/cups/backend");
    };

    // The fax printer's backend, by its file name and the device it offers.
    static const QString kFaxBackend;   // "tessaryfax"
    static const QString kFaxDeviceUri; // "tessaryfax:/"
    // The queue's operation policy: jobs only from users the print system
    // has authenticated, so nobody prints in another user's name.
    static const QString kFaxOperationPolicy; // "authenticated"

    // What a change to the print system did: Ok(), or why not, naming the
    // command or file that failed and what it said.
    struct [[nodiscard]] Outcome
    {
        QString error;
        bool Ok() const { return error.isEmpty(); }
    };

    static constexpr int kDefaultTimeoutMs = 5000;
    // How long adding a queue waits for a spooler that was just started.
    static constexpr int kSpoolerStartWaitMs = 30000;

    PrintSpooler();
    explicit PrintSpooler(const Tools& tools, int timeoutMs = kDefaultTimeoutMs);

    // True when the spooler knows the queue. A missing queue, a spooler that
    // is not running, a missing tool or one that does not answer in time all
    // count as "not installed", so callers offer to install it.
    bool IsQueueInstalled(const QString& name) const;

    bool IsRunning() const;

    // Starts the spooler and has it start with the machine: through systemd
    // where systemd runs, else the daemon itself when it is not running yet.
    // Started, not waited for; false only when the program could not start.
    bool Start() const;

    // The device a queue prints to ("tessaryfax:/"); empty when the queue
    // or the spooler is not there.
    QString QueueDevice(const QString& name) const;

    // Puts the fax printer's backend into the print system's backend folder,
    // mode 0700 so that the print system runs it as root (it hands each job
    // to the printing user). Replaced whole, never half-written. Only a file
    // of this process's user (root) that nobody else can change, in a folder
    // nobody else can change, is taken.
    // Needs root.
    Outcome InstallFaxBackend(const QString& programFile) const;

    // Where the backend lies once installed.
    QString FaxBackendPath() const;

    // Makes the queue the fax printer: on our backend with the printer
    // description given, enabled, accepting jobs only from authenticated
    // users and not shared; a job the backend fails ends there instead of
    // stopping the queue. A queue of that name on another device (the PDF
    // printer of earlier versions) is changed over; one on our backend is
    // left as it is. Waits up to spoolerWaitMs for a spooler that is still
    // starting. Ok when the queue prints to our backend.
    // Needs the rights of the print system's administrator.
    Outcome InstallFaxQueue(const QString& name, const QString& description,
                            int spoolerWaitMs = kSpoolerStartWaitMs) const;

    // The names the spooler accepts for a queue; anything else (blanks,
    // slashes, a leading '-' that a tool would read as an option) is refused.
    static bool IsValidQueueName(const QString& name);

private:
    // The tool's exit code, or -1 when it did not start or did not finish in time.
    int RunTool(const QString& program, const QStringList& args, QByteArray* output) const;
    // Runs a tool that changes the print system; its messages become the error.
    Outcome RunChange(const QString& program, const QStringList& args) const;
    bool WaitUntilRunning(int waitMs) const;

    Tools m_tools;
    int m_nTimeoutMs;
};
