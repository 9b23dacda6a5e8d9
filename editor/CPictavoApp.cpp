#include "CPictavoApp.h"

#include "AppDir.h"
#include "CMainFrame.h"
#include "CPictavoView.h"
#include "CRecentFileList.h"
#include "GbkCodec.h"
#include "MessageSink.h"

#include <QFile>

CPictavoApp::CPictavoApp() = default;

CPictavoApp::~CPictavoApp() = default;

bool CPictavoApp::InitInstance(const QStringList& args)
{
    // The list of the four files last opened as the document, kept with the
    // other registry values among the saved settings.
    m_pRecent = std::make_unique<CRecentFileList>(GbkCodec::PathFromGbk(GetSettingsDir()) +
                                                  QStringLiteral("Registry.ini"));
    if (!args.isEmpty())
    {
        // The file is the document: one that cannot be read ends the start.
        QFile document(args[0]);
        if (!document.open(QIODevice::ReadOnly))
        {
            MessageSink::Instance().Warning(nullptr, QStringLiteral("Pictavo"),
                                            QStringLiteral("打开文档失败。"));
            return false;
        }
        m_doc.SetPathName(args[0]);
        m_pRecent->Add(args[0]);
    }
    m_pView = new CPictavoView;
    m_pView->SetCommandLine(args);
    m_pFrame = std::make_unique<CMainFrame>(&m_doc, m_pView);
    m_pFrame->SetRecentFiles(m_pRecent.get());
    // Shown before the file is opened: a message about the file then stands
    // over the window it concerns.
    m_pFrame->show();
    m_pView->OnInitialUpdate();
    m_pFrame->UpdateCommandUI();
    return true;
}
