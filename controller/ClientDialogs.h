#pragma once

#include <functional>
#include <memory>

class LoginView;
class ModemMonitorView;
class QPrinter;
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

    // ---- questions, answered by the user; a controller without an opener
    // takes every one as declined
    // The buttons of an information box; Inform is true for the first.
    enum class Buttons
    {
        Ok,
        YesNo,
    };
    // A box of information on its own, over no window: the main window may
    // be in the tray or not yet shown.
    virtual bool Inform(const QString& title, const QString& text, Buttons buttons) = 0;
    // A warning over the main window, with 确定 and 取消; true for 确定.
    virtual bool WarnBeforeDoing(const QString& text) = 0;
    // A question over the main window whose buttons say what they do; true
    // for the first.
    virtual bool Confirm(const QString& text, const QString& acceptText,
                         const QString& rejectText) = 0;
    // Where to save a copy of a fax's image; empty when the user cancelled.
    virtual QString AskFaxImageTarget() = 0;

    // ---- printing: the dialogs are windows, the drawing is the caller's
    // The print dialog over the main window, set up on printer; true when
    // the user accepted it.
    virtual bool AskPrinter(QPrinter& printer) = 0;
    // The print preview over the main window, its pages drawn by paint on
    // the printer it is given, until the user closes it.
    virtual void PreviewPrint(QPrinter& printer, const std::function<void(QPrinter*)>& paint) = 0;
};
