#pragma once

#include "CObjControl.h"
#include "InstanceChannel.h"

#include <QLockFile>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <memory>

class CObjMain;
class CdlgTessary;
class DemoSession;

// The start of the fax client, step by step: the write test of the data
// folder (the program folder unless installed into the system), a waiting
// upgrade handed to the update helper, one copy at a time (a second start
// hands over to the running copy, which comes forward), the translation,
// then the hub, the controller and the login dialog; the main window is
// built while the login dialog is up.
// main() only makes the application and runs it. The demo (DemoSession)
// runs the same start on the demo's folder, with its server started once
// this copy holds the lock.
class TessaryStartup
{
public:
    explicit TessaryStartup(const QString& dataDir, bool demo = false);
    ~TessaryStartup();

    // The whole start; the program's exit code.
    int Run(const QStringList& arguments);

    // False when the data folder cannot take a file (told to the user).
    bool OpenWriteTest();
    // True when downloaded upgrade files wait: the update helper is started
    // (or its absence told) and the client must stop.
    bool StartPendingUpgrade();
    // False when another copy runs.
    bool TakeInstanceLock();
    // Hands a request to the running copy ("activate": it comes forward);
    // the exit code for this start, the reply's text printed (errors to
    // standard error). A copy that does not answer is told to the user.
    int HandOverToRunningCopy(const QString& verb, const QStringList& arguments);
    static int TellUnreachable(const QString& error);
    // The channel's name for a program folder (the demo's: its data
    // folder): one per user and folder.
    static QString ChannelName(const QString& appDir);
    void LoadTranslation();
    // "-startup" as the first argument after the program (after "--demo"
    // in the demo), exactly.
    static bool StartsInTray(const QStringList& arguments);
    // The first argument that starts no client, empty when there is none:
    // the client takes "--demo" first, then "-startup" and
    // "-for-command-line". Any other is a usage error that starts nothing.
    static QString UnknownClientArgument(const QStringList& arguments);
    // The argument with which the command line starts a client for a
    // fax to send: minimised, logged in with the newest saved account.
    static const QString kForCommandLine; // "-for-command-line"

private:
    // False (told to the user) when the demo's server does not start.
    bool StartDemoServer();
    // The hub of the next session, wired as the client wires it.
    static CObjMain& MakeHub();
    // One login on the hub and what follows it up to 退出, 注销 or 切换账号
    // (what the user asked for next); account: the one that was logged in.
    // The hub is released at its end.
    CObjControl::Relogin RunSession(CObjMain& hub, const QStringList& arguments, int* result,
                                    QString* account);
    void ListenForLaterStarts();
    void RemoveLeftoversOnce();
    // The command line's requests, answered once a user is logged in.
    void ListenForCommandLine();

    QString m_appDir;
    QString m_dataDir;
    bool m_bDemo = false;
    QString m_channelName;
    std::unique_ptr<DemoSession> m_pDemo;
    QTemporaryFile m_writeTest;
    QLockFile m_instanceLock;
    InstanceChannel m_channel;
    bool m_bLoggedIn = false;
    bool m_bLeftoversRemoved = false;
    class CommandLineSends* m_pSends = nullptr;
    CObjControl* m_pControl = nullptr; // the session's, while it runs
};
