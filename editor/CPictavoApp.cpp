#include "CPictavoApp.h"

#include "AppDir.h"
#include "CMainFrame.h"
#include "CPictavoView.h"
#include "GbkCodec.h"
#include "MessageSink.h"

#include <QFile>

CPictavoApp::CPictavoApp() : m_strAppDir(GbkCodec::PathFromGbk(GetAppDir())) {}

CPictavoApp::~CPictavoApp() = default;

bool CPictavoApp::InitInstance(const QStringList& args)
{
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
    }
    m_pView = new CPictavoView;
    m_pView->SetCommandLine(args);
    m_pFrame = std::make_unique<CMainFrame>(&m_doc, m_pView);
    m_pView->OnInitialUpdate();
    m_pFrame->UpdateCommandUI();
    m_pFrame->show();
    return true;
}
