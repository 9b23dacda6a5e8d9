#pragma once

#include "KeptProcess.h"

#include <QFile>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <memory>

// `tessary --demo`: the client tried against the demo server, without an
// account of the service. The server (tessary-demo-server, beside the
// programs) runs on a free port of 127.0.0.1 for as long as this client
// runs; the client keeps its data and settings in a folder of the demo's
// own, so the user's real account, settings, faxes and address book are
// neither read nor written. That folder also names the client's instance
// channel: a running real client is never brought forward, and a second
// `--demo` brings this one.
class DemoSession
{
public:
    static const QString kOption; // "--demo"

    // "--demo" as the first argument after the program.
    static bool Requested(const QStringList& arguments);

    // The demo's folder, $XDG_DATA_HOME/tessary/demo/ (made, mode 0700,
    // ending with '/'); empty with the reason in error when it cannot be.
    static QString PrepareFolder(QString* error);

    DemoSession() = default;
    // Ends the server: its standard input closes, and it ends with it.
    ~DemoSession();
    DemoSession(const DemoSession&) = delete;
    DemoSession& operator=(const DemoSession&) = delete;

    // Starts the server for folder (given the demo account and its address
    // book the first time) and points the client at it ("ip.txt" in
    // folder); false with the reason in error.
    bool Start(const QString& folder, QString* error);

private:
    // The port named on the server's first lines; 0 when it ended or said
    // none in time (the reason in error).
    quint16 ReadPort(QString* error);
    void KeepLog();

    QFile m_log; // first: the server's output may come while it ends
    KeptProcess m_server;
    std::unique_ptr<QSocketNotifier> m_output; // before the server's channel closes
};
