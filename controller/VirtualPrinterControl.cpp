#include "VirtualPrinterControl.h"

#include "AppDir.h"
#include "CObjMain.h"
#include "CObjMsgPool.h"
#include "CPrinterSelfTest.h"
#include "ConvertThread.h"
#include "GbkCodec.h"
#include "PrintInbox.h"

#include <QTimer>

namespace
{
// Below the user folder: printed documents stay the user's, beside the
// user's other files, until the user deletes them.
const char kPrintedFolder[] = "files/printed";
} // namespace

VirtualPrinterControl::VirtualPrinterControl(CObjMain& hub, QObject* parent)
    : QObject(parent), m_hub(hub),
      m_pConvertThread(new ConvertThread(ConvertThread::IntoPool(hub.GetMsgPool())))
{
}

VirtualPrinterControl::~VirtualPrinterControl()
{
    // The self-test may be inside Ghostscript or LibreOffice: deleting it
    // waits for it, never terminates it (a thread killed there leaves its
    // locks held).
    delete m_pConvertThread;
}

bool VirtualPrinterControl::checkVirtualPrinter()
{
    return CPrinterSelfTest().CheckNow();
}

void VirtualPrinterControl::slot_checkVirtualPrinter()
{
    if (m_pConvertThread != nullptr)
        m_pConvertThread->Start();
}

void VirtualPrinterControl::WatchPrintInbox()
{
    // The demo's account must not take the jobs printed for the real one.
    if (UsesOwnUserFolder())
        return;
    if (m_pPrintInbox == nullptr)
    {
        m_pPrintInbox = new PrintInbox(PrintInbox::FolderOfThisUser(), this);
        connect(m_pPrintInbox, &PrintInbox::jobsWaiting, this,
                &VirtualPrinterControl::OpenPrintedJobs);
        m_pPrintInbox->Start();
    }
    // After the login's main window is up, so the compose windows come in
    // front of it.
    QTimer::singleShot(0, this, &VirtualPrinterControl::OpenPrintedJobs);
}

// One compose window per job: each print is a fax of its own, and a window
// the user is writing in keeps its attachments as the user chose them.
void VirtualPrinterControl::OpenPrintedJobs()
{
    const std::string userDir = m_hub.GetUserDir();
    if (m_pPrintInbox == nullptr || userDir.empty())
        return;
    const QString target = GbkCodec::PathFromGbk(userDir) + QLatin1String(kPrintedFolder);
    for (const PrintInbox::Job& job : m_pPrintInbox->Claim(target))
    {
        STU_dlgCreateData data;
        data.lstAccessory = QStringList{job.document};
        // The subject field takes at most 120 characters.
        data.strSubject = job.title.left(120);
        emit jobPrinted(data);
    }
}
