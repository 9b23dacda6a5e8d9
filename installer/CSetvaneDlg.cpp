#include "CSetvaneDlg.h"

#include "CInstallThread.h"
#include "MessageSink.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace
{
// The form is laid out in dialog units of its font, as the window was designed.
const int kWidthDlu = 297;
const int kHeightDlu = 61;
const int kMarginDlu = 7;

// A dialog unit is a quarter of the font's average letter width across and
// an eighth of its height down.
QSize DialogUnitsToPixels(const QFont& font, QSize units)
{
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int averageWidth = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    return QSize(units.width() * averageWidth / 4, units.height() * metrics.height() / 8);
}
} // namespace

CSetvaneDlg::CSetvaneDlg(CInterfaceInstallPlatform& platform, const QString& programFolder,
                         int creepIntervalMs, QWidget* parent)
    : QDialog(parent), m_pThread(new CInstallThread(platform, programFolder, this, this))
{
    setObjectName(QString::number(IDD));
    m_timer.setInterval(creepIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CSetvaneDlg::OnTimer);
    BuildForm();
    connect(m_pThread, &CInstallThread::sig_StatusText, m_pStatus, &QLabel::setText);
    connect(m_pThread, &CInstallThread::sig_Failed, this, &CSetvaneDlg::OnInstallFailed);
}

// Before the widgets the install reports to go: deleting it waits for it.
CSetvaneDlg::~CSetvaneDlg()
{
    delete m_pThread;
}

void CSetvaneDlg::BuildForm()
{
    setWindowTitle(QStringLiteral("安装文档转换模块"));
    setFont(QFont(QStringLiteral("宋体"), 9));
    // A caption without system menu or buttons: there is nothing to close or
    // cancel. Window managers that honour the Motif hints show no button; some
    // (openbox) draw their own whatever the hints, and closing is refused.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const QIcon icon =
        QIcon::fromTheme(QStringLiteral("printer"), style()->standardIcon(QStyle::SP_ComputerIcon));
    setWindowIcon(icon);

    m_pStatus = new QLabel(QStringLiteral("建议您暂时关闭360安全卫士"), this);
    m_pStatus->setObjectName(QString::number(IDC_STATUS));
    m_pStatus->setAlignment(Qt::AlignCenter);
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QString::number(IDC_PROGRESS));
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    m_pProgress->setTextVisible(false);

    auto* layout = new QVBoxLayout(this);
    const int margin = DialogUnitsToPixels(font(), QSize(kMarginDlu, 0)).width();
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(m_pStatus);
    layout->addWidget(m_pProgress);
    setFixedSize(DialogUnitsToPixels(font(), QSize(kWidthDlu, kHeightDlu)));
    CentreOnDesktop();
}

void CSetvaneDlg::CentreOnDesktop()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect desktop = screen->geometry();
    move(desktop.x() + (desktop.width() - width()) / 2,
         desktop.y() + (desktop.height() - height()) / 2);
}

void CSetvaneDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_bStarted)
    {
        m_bStarted = true;
        OnInitDialog();
    }
}

void CSetvaneDlg::OnInitDialog()
{
    m_timer.start();
    m_pThread->Start();
    m_nTarget = m_stages.front();
    m_nRunning = 1;
}

void CSetvaneDlg::OnTimer()
{
    if (!m_nRunning)
        return;
    const int position = m_pProgress->value();
    if (position < m_nTarget)
        m_pProgress->setValue(position + 1);
    else
        m_nRunning = 0;
}

void CSetvaneDlg::customEvent(QEvent* event)
{
    if (event->type() == WM_INSTALL_STEP)
        OnInstallStep();
    else
        QDialog::customEvent(event);
}

void CSetvaneDlg::OnInstallStep()
{
    if (m_nStageIndex >= m_stages.size())
        return;
    m_pProgress->setValue(m_stages[m_nStageIndex]);
    ++m_nStageIndex;
    m_nRunning = 1;
    if (m_nStageIndex < m_stages.size())
        m_nTarget = m_stages[m_nStageIndex];
    if (m_pProgress->value() == m_pProgress->maximum())
    {
        m_nRunning = 0;
        m_timer.stop();
        m_bFinished = true;
        m_pStatus->setText(QStringLiteral("打印机 eFax 已安装。"));
        QTimer::singleShot(kCloseDelayMs, this, &QDialog::accept);
    }
}

void CSetvaneDlg::OnInstallFailed(const QString& message)
{
    m_nRunning = 0;
    m_timer.stop();
    m_bFinished = true;
    m_pStatus->setText(QStringLiteral("安装失败。"));
    emit sig_InstallFailed(message);
    MessageSink::Instance().Warning(this, windowTitle(), message);
    reject();
}

void CSetvaneDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape would cancel the dialog halfway through the install.
    if (event->key() == Qt::Key_Escape)
    {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CSetvaneDlg::closeEvent(QCloseEvent* event)
{
    if (m_bFinished)
        QDialog::closeEvent(event);
    else
        event->ignore();
}
