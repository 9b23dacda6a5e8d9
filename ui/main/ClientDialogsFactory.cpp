#include "ClientDialogsFactory.h"

#include "CObjControl.h"
#include "CdlgCreateFax.h"
#include "CdlgLogin.h"
#include "CdlgModemMessage.h"
#include "CdlgPageText.h"
#include "CdlgSendFax.h"
#include "CdlgSendReport.h"
#include "CdlgTessary.h"
#include "CdlgUserInfo.h"
#include "ComposeLauncher.h"
#include "FixedToolWindow.h"
#include "ModemControl.h"
#include "STU_dlgCreateData.h"

#include <QApplication>
#include <QPointer>

namespace
{
// A print job's window comes in front of the main window: the user just
// printed and expects it there.
void BringForward(const QString& document)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
    {
        auto* window = qobject_cast<CdlgCreateFax*>(widget);
        if (window == nullptr || !window->isVisible() || !window->Attaches(document))
            continue;
        window->raise();
        window->activateWindow();
    }
}
} // namespace

ClientDialogsFactory::ClientDialogsFactory(CObjControl& control) : m_control(control) {}

void ClientDialogsFactory::OpenCompose(const STU_dlgCreateData& data)
{
    auto* window = new CdlgCreateFax(m_control.GetdlgTessary(), &data);
    window->SetControl(&m_control);
    window->show();
}

void ClientDialogsFactory::OpenPrintedJob(const STU_dlgCreateData& data)
{
    OpenComposeWindow(data, &m_control);
    BringForward(data.lstAccessory.value(0));
}

void ClientDialogsFactory::OpenSendFax()
{
    auto* dialog = new CdlgSendFax(*m_control.Sending());
    QObject::connect(dialog, &CdlgSendFax::newFaxAsked, &m_control, &CObjControl::Ctl_CreateNewFax);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void ClientDialogsFactory::ShowSendReport(const SendReport& report, const QString& fileName)
{
    auto* window = new CdlgSendReport(m_control.GetdlgTessary(), report, fileName);
    window->show();
}

void ClientDialogsFactory::ShowPageText(const QString& text)
{
    static QPointer<CdlgPageText> s_dialog;
    if (s_dialog.isNull())
    {
        s_dialog = new CdlgPageText(m_control.GetdlgTessary());
        s_dialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    s_dialog->SetText(text);
    s_dialog->show();
    s_dialog->raise();
    s_dialog->activateWindow();
}

std::unique_ptr<ModemMonitorView> ClientDialogsFactory::MakeModemMonitor()
{
    auto monitor = std::make_unique<CdlgModemMessage>(&ModemControl::AnswerCall);
    monitor->setModal(false);
    monitor->hide();
    return monitor;
}

std::unique_ptr<LoginView> ClientDialogsFactory::MakeLoginDialog()
{
    return std::make_unique<CdlgLogin>(nullptr);
}

void ClientDialogsFactory::ShowUserInfo(const QString& account, int balance, const QString& company,
                                        bool marketing)
{
    if (m_pUserInfo)
    {
        m_pUserInfo->raise();
        m_pUserInfo->activateWindow();
        return;
    }
    auto* info = new CdlgUserInfo(*m_control.Account());
    m_pUserInfo = info;
    info->SetUserName(account);
    info->SetBalance(balance);
    info->SetCorpName(company);
    info->SetMarketing(marketing);
    ShowActive(info);
}
