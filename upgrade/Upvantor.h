#pragma once

#include <QMainWindow>
#include <QSystemTrayIcon>
#include <memory>
#include <string>

class CUpgradeDownloader;
class QProgressBar;

// Renovar's window: a progress bar over the running download, a tray icon,
// and the program's end with the downloader's exit code.
class Upvantor : public QMainWindow
{
    Q_OBJECT

public:
    // startHidden: only the tray icon shows (the client passes "0").
    Upvantor(const std::string& appDir, bool startHidden);
    ~Upvantor() override;

private slots:
    void updateDataReadProgress(qint64 bytesRead, qint64 totalBytes);
    void slot1();
    void iconActivated(QSystemTrayIcon::ActivationReason reason);

private:
    void BuildForm();
    void CentreOnDesktop();

    QProgressBar* m_pProgress = nullptr;
    QSystemTrayIcon* m_pTrayIcon = nullptr;
    std::unique_ptr<CUpgradeDownloader> m_pDownloader;
    int m_nExitCode = 0;
};
