#pragma once

#include <QDialog>
#include <QTimer>
#include <vector>

class CInstallThread;
class CInterfaceInstallPlatform;
class QLabel;
class QProgressBar;

// The installer's only window: a status line and a progress bar that creeps
// toward the next install stage while the worker runs, and closes by itself
// half a second after the last stage. The user cannot cancel it. A failed
// stage is shown in a message box, and the dialog then ends as rejected.
class CSetvaneDlg : public QDialog
{
    Q_OBJECT
public:
    enum
    {
        IDD = 102,
        IDC_PROGRESS = 1000,
        IDC_STATUS = 1001,
    };
    static constexpr int kCreepIntervalMs = 600;
    static constexpr int kCloseDelayMs = 500;

    // programFolder ends with '/'. Tests shorten the creep interval.
    CSetvaneDlg(CInterfaceInstallPlatform& platform, const QString& programFolder,
                int creepIntervalMs = kCreepIntervalMs, QWidget* parent = nullptr);
    ~CSetvaneDlg() override;

signals:
    // Before the message box shows it: what failed, for the terminal.
    void sig_InstallFailed(const QString& message);

protected:
    void showEvent(QShowEvent* event) override;
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void OnTimer();
    void OnInstallFailed(const QString& message);

private:
    void BuildForm();
    void CentreOnDesktop();
    void OnInitDialog();
    void OnInstallStep();

    CInstallThread* m_pThread;
    QTimer m_timer;
    QProgressBar* m_pProgress = nullptr;
    QLabel* m_pStatus = nullptr;
    int m_nRunning = 0;
    int m_nTarget = 0;
    const std::vector<int> m_stages{15, 75, 100};
    size_t m_nStageIndex = 0;
    bool m_bStarted = false;
    bool m_bFinished = false;
};
