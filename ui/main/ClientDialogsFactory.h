#pragma once

#include "ClientDialogs.h"

#include <QPointer>

class CdlgUserInfo;

class CObjControl;

// Opens the client's windows for the controller: the compose and send-fax
// windows of the address book's side, the send report over the main window.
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

private:
    CObjControl& m_control;
    QPointer<CdlgUserInfo> m_pUserInfo; // the open 用户信息, one at a time
};
