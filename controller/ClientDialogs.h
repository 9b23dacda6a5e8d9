#pragma once

#include <memory>

class LoginView;
class ModemMonitorView;
class QString;
struct STU_dlgCreateData;
class SendReport;

// The windows the controller opens on its own account. The windows stand
// above the controller: they hand it their opener (ClientDialogsFactory)
// when the client starts; a controller without one opens nothing.
class ClientDialogs
{
public:
    virtual ~ClientDialogs() = default;

    // A compose window filled with the record, over the main window.
    virtual void OpenCompose(const STU_dlgCreateData& data) = 0;
    // A compose window for a print job: on its own (no parent), brought in
    // front of the main window, since the user just printed.
    virtual void OpenPrintedJob(const STU_dlgCreateData& data) = 0;
    // The window that sends faxes already made.
    virtual void OpenSendFax() = 0;
    // The send report of a sent fax, over the main window.
    virtual void ShowSendReport(const SendReport& report, const QString& fileName) = 0;
    // The text read off a fax's pages, in the one window kept for it over
    // the main window.
    virtual void ShowPageText(const QString& text) = 0;
    // The modem monitor, made hidden; its owner keeps it for the run.
    virtual std::unique_ptr<ModemMonitorView> MakeModemMonitor() = 0;
    // The login dialog, not yet shown.
    virtual std::unique_ptr<LoginView> MakeLoginDialog() = 0;
    // The account's details, in a window of their own.
    virtual void ShowUserInfo(const QString& account, int balance, const QString& company,
                              bool marketing) = 0;
};
