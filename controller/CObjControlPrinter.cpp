// The virtual printer: its self-test (once in the background after a user's
// first login, and on demand for the options dialog), and the print jobs it
// hands to the user.

#include "CObjControl.h"

#include "AppDir.h"
#include "CObjMain.h"
#include "CPrinterSelfTest.h"
#include "CdlgCreateFax.h"
#include "ComposeLauncher.h"
#include "ConvertThread.h"
#include "GbkCodec.h"
#include "PrintInbox.h"
#include "STU_dlgCreateData.h"

#include <QApplication>
#include <QListWidget>
#include <QTimer>

namespace
{
// Below the user folder: printed documents stay the user's, beside the
// user's other files, until the user deletes them.
const char kPrintedFolder[] = "files/printed";
// A print job's window comes in front of the main window: the user just
// printed and expects it there.
void BringForward(const QString& document)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
    {
        auto* window = qobject_cast<CdlgCreateFax*>(widget);
        if (window == nullptr || !window->isVisible() ||
            window->ui.lst_FileSum->findItems(document, Qt::MatchExactly).isEmpty())
            continue;
        window->raise();
        window->activateWindow();
    }
}
} // namespace

bool CObjControl::checkVirtualPrinter()
{
    return CPrinterSelfTest().CheckNow();
}

void CObjControl::slot_checkVirtualPrinter()
{
    if (m_pConvertThread != nullptr && !m_pConvertThread->isRunning())
        m_pConvertThread->start(QThread::InheritPriority);
}

void CObjControl::WatchPrintInbox()
{
    // The demo's account must not take the jobs printed for the real one.
    if (UsesOwnUserFolder())
        return;
    if (m_pPrintInbox == nullptr)
    {
        m_pPrintInbox = new PrintInbox(PrintInbox::FolderOfThisUser(), this);
        connect(m_pPrintInbox, &PrintInbox::jobsWaiting, this, &CObjControl::OpenPrintedJobs);
        m_pPrintInbox->Start();
    }
    // After the login's main window is up, so the compose windows come in
    // front of it.
    QTimer::singleShot(0, this, &CObjControl::OpenPrintedJobs);
}

// One compose window per job: each print is a fax of its own, and a window
// the user is writing in keeps its attachments as the user chose them.
void CObjControl::OpenPrintedJobs()
{
    const std::string userDir = GetObjMain()->GetUserDir();
    if (m_pPrintInbox == nullptr || userDir.empty())
        return;
    const QString target = GbkCodec::PathFromGbk(userDir) + QLatin1String(kPrintedFolder);
    for (const PrintInbox::Job& job : m_pPrintInbox->Claim(target))
    {
        STU_dlgCreateData data;
        data.lstAccessory = QStringList{job.document};
        // The subject field takes at most 120 characters.
        data.strSubject = job.title.left(120);
        OpenComposeWindow(data, this);
        BringForward(job.document);
    }
}
