/*
 * Runs the printer install as a fixed sequence on a worker thread and reports to a dialog or
 * terminal through queued signals and posted events. Start hands Run to the worker. When the fax
 * printer is already there, Run posts two steps at once. Otherwise it checks the existing queue,
 * starts the spooler and installs the printer, posting a step after each. Both branches then copy
 * the libraries and post a final step, so a receiver counts three steps on success. A failing
 * check emits sig_Failed and returns early, so no later step is posted.
 */
#include "CInstallThread.h"

#include "CInterfaceInstallPlatform.h"
#include "FileCopy.h"
#include "FolderOwnerRights.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace
{
const QString kPrinterName = QStringLiteral("eFax");
const QString kRestoreLibrary = QStringLiteral("srclient.dll");
const QString kMakerFolder = QStringLiteral("Quillmark/");
const QString kLibraries[] = {QStringLiteral("libRenderlo.so"), QStringLiteral("libQuillpref.so")};
} // namespace

CInstallThread::CInstallThread(CInterfaceInstallPlatform& platform, const QString& programFolder,
                               QObject* stepReceiver, QObject* parent)
    : QObject(parent), m_platform(platform), m_strProgramFolder(programFolder),
      m_pStepReceiver(stepReceiver)
{
}

bool CInstallThread::CopyOverwriting(const QString& from, const QString& to)
{
    return FileCopy::Replace(from, to, FileCopy::Permissions::Source) == FileCopy::Result::Ok;
}

void CInstallThread::PostInstallStep()
{
    // The event is posted rather than called directly because Run executes on the worker, while
    // the receiver handles the event on its own thread.
    QCoreApplication::postEvent(m_pStepReceiver, new QEvent(WM_INSTALL_STEP));
}

void CInstallThread::RestoreSystemLibraryOnXp()
{
    if (!m_platform.ReadProductName().contains(QLatin1String("XP")))
        return;
    const QString folder = m_platform.SystemLibraryFolder();
    // An empty folder means the platform has no such library to repair. A file that already exists
    // there is left untouched.
    if (folder.isEmpty() || QFileInfo::exists(folder + kRestoreLibrary))
        return;
    CopyOverwriting(m_strProgramFolder + QStringLiteral("Repair/") + kRestoreLibrary,
                    folder + kRestoreLibrary);
}

bool CInstallThread::StartSpooler()
{
    emit sig_StatusText(QStringLiteral("启动打印服务项..."));
    return Succeeded(m_platform.StartSpooler());
}

bool CInstallThread::InstallPrinter()
{
    emit sig_StatusText(QStringLiteral("正在安装,请稍等..."));
    return Succeeded(m_platform.InstallPrinter(kPrinterName));
}

// A queue of the printer's name that prints elsewhere is the administrator's:
// it is not pointed at the fax backend behind their back. They are told what
// to do instead.
bool CInstallThread::LeavesOtherQueue()
{
    const QString device = m_platform.PrinterDevice(kPrinterName);
    if (device.isEmpty())
        return true;
    emit sig_Failed(
        QStringLiteral("打印机 %1 已存在，但它打印到 %2，不是传真打印机：打印到它的文档不会"
                       "到传真客户端。\n要改为传真打印机，请先删除它 (sudo lpadmin -x %1)，"
                       "再运行本程序。")
            .arg(kPrinterName, device));
    return false;
}

bool CInstallThread::Succeeded(const QString& error)
{
    if (error.isEmpty())
        return true;
    emit sig_Failed(QStringLiteral("打印机 %1 没有安装。\n%2").arg(kPrinterName, error));
    return false;
}

void CInstallThread::CopyLibraries()
{
    emit sig_StatusText(QStringLiteral("复制文件..."));
    // The program folder is its user's: copied into as root, a link left
    // there would have root write wherever it points.
    const FolderOwnerRights::ForThisThread ownerRights(m_strProgramFolder);
    // If the owner's rights cannot be taken, nothing is copied and no failure is reported. Run
    // still posts its final step afterwards.
    if (!ownerRights.IsValid())
        return;
    for (const QString& library : kLibraries)
        CopyOverwriting(m_strProgramFolder + kMakerFolder + library, m_strProgramFolder + library);
}

void CInstallThread::Start()
{
    m_worker.Run([this] { Run(); });
}

void CInstallThread::Run()
{
    if (m_platform.IsPrinterInstalled(kPrinterName))
    {
        // Both install stages are done already.
        PostInstallStep();
        PostInstallStep();
    }
    else
    {
        if (!LeavesOtherQueue())
            return;
        RestoreSystemLibraryOnXp();
        // A spooler that cannot be started stops the run before the first step is posted, so the
        // progress bar never reaches its first stage.
        if (!StartSpooler())
            return;
        PostInstallStep();
        if (!InstallPrinter())
            return;
        PostInstallStep();
    }
    CopyLibraries();
    PostInstallStep();
}
