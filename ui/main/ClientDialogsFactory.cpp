/*
 * Builds and shows the client's windows and message boxes for the controller, most of them
 * parented to the controller's main window as MainWindow finds it at each call. Compose,
 * send-report and send-fax windows are created with new and shown at once. The modem monitor and
 * the login dialog are instead handed to the caller in a unique_ptr. Two windows are kept single:
 * the page-text dialog through a function-local QPointer shared by every factory, and the
 * user-info window through m_pUserInfo, which turns null when that window is destroyed.
 */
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
#include "FileDialogs.h"
#include "FixedToolWindow.h"
#include "MessageSink.h"
#include "ModemControl.h"
#include "PrintDialogs.h"
#include "STU_dlgCreateData.h"

#include <QApplication>
#include <QPointer>

namespace
{
// A print job's window comes in front of the main window: the user just
// printed and expects it there.
void BringForward(const QString& document)
{
    // All matching visible compose windows are raised; the loop does not stop at the first match.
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

QWidget* ClientDialogsFactory::MainWindow() const
{
    // Also null when the controller's window is not a QWidget, so callers then get parentless
    // windows and boxes.
    return dynamic_cast<QWidget*>(m_control.GetdlgTessary());
}

void ClientDialogsFactory::OpenCompose(const STU_dlgCreateData& data)
{
    // Only the address of data is passed here; no copy is made in this method.
    auto* window = new CdlgCreateFax(MainWindow(), &data);
    window->SetControl(&m_control);
    window->show();
}

void ClientDialogsFactory::OpenPrintedJob(const STU_dlgCreateData& data)
{
    // value(0) gives an empty string when the job has no attachment, so BringForward then looks
    // for windows attaching an empty name.
    OpenComposeWindow(data, &m_control);
    BringForward(data.lstAccessory.value(0));
}

void ClientDialogsFactory::OpenSendFax()
{
    auto* dialog = new CdlgSendFax(*m_control.Sending());
    QObject::connect(dialog, &CdlgSendFax::newFaxAsked, &m_control, &CObjControl::Ctl_CreateNewFax);
    // The dialog has no parent, so this application-wide modality is what blocks input to the
    // other windows while it is open.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void ClientDialogsFactory::ShowSendReport(const SendReport& report, const QString& fileName)
{
    auto* window = new CdlgSendReport(MainWindow(), report, fileName);
    window->show();
}

void ClientDialogsFactory::ShowPageText(const QString& text)
{
    // Static, so one dialog serves every factory. Because it deletes itself on close, the QPointer
    // turns null and the next call builds a new one. An open dialog just gets the new text and is
    // brought forward.
    static QPointer<CdlgPageText> s_dialog;
    if (s_dialog.isNull())
    {
        s_dialog = new CdlgPageText(MainWindow());
        s_dialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    s_dialog->SetText(text);
    s_dialog->show();
    s_dialog->raise();
    s_dialog->activateWindow();
}

std::unique_ptr<ModemMonitorView> ClientDialogsFactory::MakeModemMonitor()
{
    // The monitor belongs to the modem part, which outlives it.
    auto monitor = std::make_unique<CdlgModemMessage>([modem = m_control.Modem()]
                                                      { return modem->AnswerCall(); });
    // Hidden and modeless until the caller shows it. The lambda holds the modem pointer taken at
    // creation, not whatever m_control returns later.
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
    // An open window is only brought forward: the new account, balance, company and marketing
    // values are not written into it.
    if (m_pUserInfo)
    {
        m_pUserInfo->raise();
        m_pUserInfo->activateWindow();
        return;
    }
    // Bound to the controller's account object, which the window keeps by reference.
    auto* info = new CdlgUserInfo(*m_control.Account());
    m_pUserInfo = info;
    info->SetUserName(account);
    info->SetBalance(balance);
    info->SetCorpName(company);
    info->SetMarketing(marketing);
    ShowActive(info);
}

bool ClientDialogsFactory::Inform(const QString& title, const QString& text, Buttons buttons)
{
    // Yes/No returns true only for Yes. Any other Buttons value shows an OK box and returns true
    // when OK closes it.
    if (buttons == Buttons::YesNo)
        return MessageSink::Instance().Show(nullptr, QMessageBox::Information, title, text,
                                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    return MessageSink::Instance().Show(nullptr, QMessageBox::Information, title, text,
                                        QMessageBox::Ok) == QMessageBox::Ok;
}

bool ClientDialogsFactory::WarnBeforeDoing(const QString& text)
{
    // True only when OK is pressed; any other answer gives false.
    return MessageSink::Instance().Show(MainWindow(), QMessageBox::Warning, QString(), text,
                                        QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

bool ClientDialogsFactory::Confirm(const QString& text, const QString& acceptText,
                                   const QString& rejectText)
{
    return MessageSink::Instance().Confirm(MainWindow(), QMessageBox::Question, QString(), text,
                                           acceptText, rejectText);
}

QString ClientDialogsFactory::AskFaxImageTarget()
{
    // In the folder the dialogs start in, never the program folder.
    return FileDialogs::Instance().GetSaveFileName(
        MainWindow(), QStringLiteral("传真另存为"), QStringLiteral("未命名传真.tif"),
        QStringLiteral("传真图像 (*.tif *.tiff)"), QStringLiteral("tif"));
}

bool ClientDialogsFactory::AskPrinter(QPrinter& printer)
{
    return PrintDialogs::Instance().Ask(&printer, MainWindow());
}

void ClientDialogsFactory::PreviewPrint(QPrinter& printer,
                                        const std::function<void(QPrinter*)>& paint)
{
    PrintDialogs::Preview(&printer, paint, MainWindow());
}
