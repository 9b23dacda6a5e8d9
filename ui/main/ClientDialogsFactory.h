#pragma once

#include "ClientDialogs.h"

#include <QPointer>

class CdlgUserInfo;
class CObjControl;
class QWidget;

// Opens the client's windows for the controller: the compose and send-fax
// windows of the address book's side, the send report over the main window,
// its message boxes and the print dialogs.
class ClientDialogsFactory : public ClientDialogs
{
public:
    explicit ClientDialogsFactory(CObjControl& control);

    void OpenCompose(const STU_dlgCreateData& data) override;
    void OpenPrintedJob(const STU_dlgCreateData& data) override;
    void OpenSendFax() override;
    void ShowSendReport(const SendReport& report, const QString& fileName) override;
    void ShowPageText(const QString& text) override;
    std::unique_ptr<ModemMonitorView> MakeModemMonitor() override;
    std::unique_ptr<LoginView> MakeLoginDialog() override;
    void ShowUserInfo(const QString& account, int balance, const QString& company,
                      bool marketing) override;
    bool Inform(const QString& title, const QString& text, Buttons buttons) override;
    bool WarnBeforeDoing(const QString& text) override;
    bool Confirm(const QString& text, const QString& acceptText,
                 const QString& rejectText) override;
    QString AskFaxImageTarget() override;
    bool AskPrinter(QPrinter& printer) override;
    void PreviewPrint(QPrinter& printer, const std::function<void(QPrinter*)>& paint) override;

private:
    // The controller's main window; null before it has one.
    QWidget* MainWindow() const;

    CObjControl& m_control;
    QPointer<CdlgUserInfo> m_pUserInfo; // the open 用户信息, one at a time
};
