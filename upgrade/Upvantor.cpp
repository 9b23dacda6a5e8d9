/*
 * Builds Renovar's fixed-size window, centres it, and can hide it behind the tray icon. It then
 * creates the downloader and starts it from the event loop. Progress signals drive the bar. The
 * finished signal stores the exit code, and half a second later slot1 ends the event loop with it,
 * which main returns.
 */
#include "Upvantor.h"

#include "CUpgradeDownloader.h"
#include "DebugOutput.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

Upvantor::Upvantor(const std::string& appDir, bool startHidden)
{
    BuildForm();
    CentreOnDesktop();
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    if (startHidden)
    {
        // The hide is queued to the first pass of the event loop, after the minimized show;
        // activating the tray icon brings the window back.
        showMinimized();
        QTimer::singleShot(0, this, &QWidget::hide);
    }
    m_pTrayIcon = new QSystemTrayIcon(windowIcon(), this);
    m_pTrayIcon->setToolTip(QStringLiteral("升级管理"));
    connect(m_pTrayIcon, &QSystemTrayIcon::activated, this, &Upvantor::iconActivated);
    m_pTrayIcon->show();

    // The window is the downloader's message parent; the unique_ptr destroys the downloader, and
    // with it its staging folder, when the window goes.
    m_pDownloader = std::make_unique<CUpgradeDownloader>(appDir, this);
    connect(m_pDownloader.get(), &CUpgradeDownloader::progress, this,
            &Upvantor::updateDataReadProgress);
    connect(m_pDownloader.get(), &CUpgradeDownloader::finished, this,
            [this](int exitCode)
            {
                m_nExitCode = exitCode;
                QTimer::singleShot(500, this, &Upvantor::slot1);
            });
    // Started from the event loop, so that the window is up before the first
    // message box a failed download may show.
    QTimer::singleShot(0, m_pDownloader.get(), &CUpgradeDownloader::downloadFile);
}

Upvantor::~Upvantor() = default;

void Upvantor::BuildForm()
{
    setObjectName(QStringLiteral("UpvantorClass"));
    setWindowTitle(QStringLiteral("正在升级程序"));
    setWindowIcon(QIcon(QStringLiteral(":/Upvantor/Resources/Upgrade.ico")));
    setFixedSize(428, 50);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    m_pProgress = new QProgressBar(central);
    m_pProgress->setObjectName(QStringLiteral("prgbar_Upgrade"));
    m_pProgress->setGeometry(10, 10, 411, 23);
    m_pProgress->setValue(24);
    setCentralWidget(central);
}

void Upvantor::CentreOnDesktop()
{
    const QRect desktop = QApplication::primaryScreen()->availableGeometry();
    move((desktop.width() - width()) / 2, (desktop.height() - height()) / 2);
}

void Upvantor::updateDataReadProgress(qint64 bytesRead, qint64 totalBytes)
{
    // A total of 0, with no length known, gives a bar from 0 to 0, which QProgressBar shows as
    // busy.
    m_pProgress->setMaximum(int(totalBytes));
    m_pProgress->setValue(int(bytesRead));
}

void Upvantor::slot1()
{
    OutputDebugText("exit\n");
    QCoreApplication::exit(m_nExitCode);
}

void Upvantor::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Only a click or double-click restores the window; context-menu and middle-click activations
    // are ignored.
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
        return;
    showNormal();
    activateWindow();
}
