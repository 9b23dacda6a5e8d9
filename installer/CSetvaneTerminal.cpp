#include "CSetvaneTerminal.h"

#include "CInstallThread.h"
#include "CInterfaceInstallPlatform.h"
#include "CSetvaneApp.h"

#include <QTextStream>

namespace
{
// The install posts one step for each of its three stages.
constexpr int kSteps = 3;
} // namespace

CSetvaneTerminal::CSetvaneTerminal(CInterfaceInstallPlatform& platform,
                                   const QString& programFolder, const QString& command,
                                   QTextStream& out, QTextStream& err)
    : m_platform(platform), m_strProgramFolder(programFolder), m_strCommand(command), m_out(out),
      m_err(err)
{
}

// One line each: the window's texts break where a box would.
void CSetvaneTerminal::Say(const QString& text)
{
    m_err << "setvane: " << QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')) << '\n';
    m_err.flush();
}

int CSetvaneTerminal::Run()
{
    if (!m_platform.IsAdministrator())
    {
        Say(CSetvaneApp::RightsLackingText(m_strCommand));
        Say(CSetvaneApp::RightsLackingEnglish(m_strCommand));
        return 1;
    }
    CInstallThread install(m_platform, m_strProgramFolder, this);
    connect(&install, &CInstallThread::sig_StatusText, this, &CSetvaneTerminal::Say);
    connect(&install, &CInstallThread::sig_Failed, this,
            [this](const QString& message)
            {
                Say(message);
                m_nExitCode = 1;
                m_loop.quit();
            });
    install.Start();
    // The steps end on their own bounds (the print system's commands have
    // theirs); the worker posts each stage here.
    if (m_nExitCode < 0)
        m_loop.exec();
    if (m_nExitCode != 0)
        return 1;
    m_out << "setvane: " << QStringLiteral("打印机 eFax 已安装。") << '\n';
    m_out.flush();
    return 0;
}

void CSetvaneTerminal::customEvent(QEvent* event)
{
    if (event->type() != WM_INSTALL_STEP || ++m_nSteps < kSteps)
        return;
    m_nExitCode = 0;
    m_loop.quit();
}
