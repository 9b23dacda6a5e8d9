// Viewing, printing and saving fax images.

#include "AppDir.h"
#include "CExFun.h"
#include "CObjControl.h"
#include "CObjFaxInfoDB.h"
#include "CObjModemSend.h"
#include "ClientDialogs.h"
#include "FaxListRows.h"
#include "FaxPrinting.h"
#include "FileCopy.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "MainWindowView.h"
#include "ModemControl.h"
#include "PageTextControl.h"
#include "ProgramRunner.h"
#include "ReceiveControl.h"
#include "SendReportControl.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <string>

namespace
{
// Why the desktop did not open a file or address. It tells no cause of its
// own: either no program is set for that kind, or the desktop's opener
// (xdg-open) is missing or failed to start it.
QString DesktopOpenFailure(const QString& target)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return QStringLiteral("找不到桌面的打开程序 xdg-open,无法打开“%1”。").arg(target);
    return QStringLiteral("没有可以打开“%1”的程序,或该程序无法启动。").arg(target);
}
} // namespace

void CObjControl::Ctl_LookUpFax()
{
    const uint listId = GetCurFaxId();
    if (listId == 0)
        return;
    const bool created = CObjFaxInfoDB::PoolOfSeq(listId) == POOL_CREATE;
    if (m_pBoxes->FaxImageExists(listId))
        OpenFaxEditor(listId, !created); // only a fax of our own may be stamped
    else if (!created)
        m_pReceiving->UseImageOnceFetched(listId, ReceiveControl::ImageUse::View);
    else if (m_pBoxes->GetCurSelGroup() == GROUP_OUTBOX)
        m_pReceiving->DownOrCreateImage();
}

// The editor gets the image and "1" (view only) or "0" (editable) as
// separate arguments: a path may hold blanks or quotes.
void CObjControl::OpenFaxEditor(uint listId, bool viewOnly)
{
    const std::string image = m_pBoxes->GetFaxImagePath(listId);
    if (image.empty() || !FileExists(image))
    {
        CExFun::ShowMessage((image + "not find file!").c_str());
        return;
    }
    const QString editor = GbkCodec::PathFromGbk(GetAppDir()) + QStringLiteral("Pictavo");
    if (!ProgramRunner::StartDetached(
            editor,
            {GbkCodec::PathFromGbk(image), viewOnly ? QStringLiteral("1") : QStringLiteral("0")}))
        ShowMessageNow(QStringLiteral("调用程序:\n") + editor);
}

// Opens a web address, a document or a folder with the desktop's choice of
// program. Programs of our own are started with argument lists elsewhere,
// never through here.
bool CObjControl::RunShellExecute(WId, const char* verb, const char* file, const char*, const char*,
                                  int)
{
    if (verb == nullptr || file == nullptr || std::string(verb) != "open" || *file == '\0')
        return false;
    const QString target = GbkCodec::ToUnicode(std::string(file));
    const QUrl url =
        QFileInfo::exists(target) ? QUrl::fromLocalFile(target) : QUrl::fromUserInput(target);
    if (url.isValid() && QDesktopServices::openUrl(url))
        return true;
    ShowMessageNow(QStringLiteral("调用程序:\n") + DesktopOpenFailure(target));
    return false;
}

void CObjControl::Ctl_PrintFax()
{
    const uint listId = GetCurFaxId();
    if (m_pDialogs != nullptr && m_pBoxes->FaxImageExists(listId))
        FaxPrinting::PrintWithDialog(GbkCodec::PathFromGbk(m_pBoxes->GetFaxImagePath(listId)),
                                     *m_pDialogs);
}

void CObjControl::Ctl_PrintPreview()
{
    // The fax of now: the list may change while the preview is open.
    const uint listId = GetCurFaxId();
    if (m_pDialogs != nullptr && m_pBoxes->FaxImageExists(listId))
        FaxPrinting::Preview(GbkCodec::PathFromGbk(m_pBoxes->GetFaxImagePath(listId)), *m_pDialogs);
}

// The selected faxes in one job. A fax whose image is not here is left
// out: its row is unselected and marked yellow.
void CObjControl::Ctl_BatchPrint()
{
    if (m_pMainWindow == nullptr || m_pDialogs == nullptr)
        return;
    // By id: the print dialog's loop may rebuild the list.
    const QList<uint> listIds = m_pMainWindow->FaxList()->SelectedFaxIds();
    if (listIds.isEmpty())
        return;
    const auto imageOf = [this](uint listId)
    {
        return m_pBoxes->FaxImageExists(listId)
                   ? GbkCodec::PathFromGbk(m_pBoxes->GetFaxImagePath(listId))
                   : QString();
    };
    for (const uint listId : FaxPrinting::PrintBatch(listIds, imageOf, *m_pDialogs))
        m_pMainWindow->FaxList()->MarkNotPrinted(listId);
}

void CObjControl::SaveImageAs()
{
    SaveImageAs(GetCurFaxId());
}

void CObjControl::SaveImageAs(uint listId)
{
    if (listId == 0)
        return;
    if (!m_pBoxes->FaxImageExists(listId))
    {
        m_pReceiving->UseImageOnceFetched(listId, ReceiveControl::ImageUse::SaveAs);
        return;
    }
    const QString target = m_pDialogs != nullptr ? m_pDialogs->AskFaxImageTarget() : QString();
    if (target.isEmpty())
        return;
    const QString source = GbkCodec::PathFromGbk(m_pBoxes->GetFaxImagePath(listId));
    if (FileCopy::Replace(source, target) != FileCopy::Result::Ok)
        ShowMessageNow(QStringLiteral("无法保存文件: %1").arg(target));
}

bool CObjControl::OpenFile(const char* path)
{
    const std::string file = path != nullptr ? path : "";
    if (file.empty() || !FileExists(file))
    {
        ShowMessageNow(QStringLiteral("文件不存在,可能已删除或移动!"));
        return false;
    }
    const QString target = GbkCodec::PathFromGbk(file);
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(target)))
        return true;
    ShowMessageNow(QStringLiteral("无法打开文件: %1").arg(DesktopOpenFailure(target)));
    return false;
}

void CObjControl::Ctl_SendReport()
{
    if (m_pDialogs != nullptr)
        m_pSendReports->Show(*m_pDialogs, GetCurFaxId());
}

// Reports saved by themselves say so in the status line.
void CObjControl::WireSendReports()
{
    m_pSendReports = new SendReportControl(m_hub, this);
    connect(
        m_pSendReports, &SendReportControl::saved, this,
        [this](int count, const QString& path)
        {
            ShowStatusText(
                count == 1
                    ? QStringLiteral("发送报告已保存: %1").arg(path)
                    : QStringLiteral("发送报告已保存 %1 份, 最近一份: %2").arg(count).arg(path));
        });
    connect(m_pSendReports, &SendReportControl::failed, this,
            [this](const QString& folder, const QString& error)
            { ShowStatusText(QStringLiteral("发送报告无法保存到 %1 %2").arg(folder, error)); });
    m_pModemSend = m_pModem->ModemSender();
    connect(m_pModemSend, &CObjModemSend::faxChanged, this, &CObjControl::ModemFaxChanged);
    // The modem's sends pause the page reading until the last has ended;
    // then the sent faxes are read.
    connect(m_pModemSend, &CObjModemSend::idle, this,
            [this]
            {
                m_pageTextModemPause.reset();
                if (m_pPageText != nullptr)
                    m_pPageText->ReadNew();
            });
}
