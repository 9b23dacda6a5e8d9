/*
 * Lays out every page of a SendReport as a picture in a scrolling column, with buttons below to
 * save the report as a PDF, print it or close the dialog. The pages are rendered once, when the
 * dialog is built. The report and the suggested file name are copied into the dialog. The dialog
 * deletes itself when closed, so callers keep no pointer to it.
 */
#include "CdlgSendReport.h"

#include "CExFun.h"
#include "FileDialogs.h"
#include "PrintDialogs.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace
{
constexpr int kPageWidth = 560;
}

CdlgSendReport::CdlgSendReport(QWidget* parent, const SendReport& report, const QString& fileName)
    : QDialog(parent), m_report(report), m_strFileName(fileName)
{
    setObjectName(QStringLiteral("CdlgSendReport"));
    setWindowTitle(QStringLiteral("发送报告"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Leaves 60 pixels beside the 560-pixel page width for the scroll area's frame and bar.
    resize(kPageWidth + 60, 720);
    auto* column = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setBackgroundRole(QPalette::Dark);
    auto* pages = new QWidget(scroll);
    auto* pageColumn = new QVBoxLayout(pages);
    for (int page = 0; page < m_report.PageCount(); ++page)
    {
        auto* label = new QLabel(pages);
        label->setObjectName(QStringLiteral("lbl_ReportPage%1").arg(page + 1));
        label->setPixmap(QPixmap::fromImage(m_report.PageImage(page, kPageWidth)));
        pageColumn->addWidget(label);
    }
    scroll->setWidget(pages);
    column->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(this);
    btn_Save = buttons->addButton(QStringLiteral("保存PDF..."), QDialogButtonBox::ActionRole);
    btn_Print = buttons->addButton(QStringLiteral("打印..."), QDialogButtonBox::ActionRole);
    btn_Save->setObjectName(QStringLiteral("btn_Save"));
    btn_Print->setObjectName(QStringLiteral("btn_Print"));
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    column->addWidget(buttons);
    connect(btn_Save, &QPushButton::clicked, this, &CdlgSendReport::Ctl_Save);
    connect(btn_Print, &QPushButton::clicked, this, &CdlgSendReport::Ctl_Print);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
}

void CdlgSendReport::Ctl_Save()
{
    const QString path = FileDialogs::Instance().GetSaveFileName(
        this, QStringLiteral("保存发送报告"), m_strFileName,
        QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"));
    // An empty path means the file dialog was left without choosing a file, so nothing is written.
    if (path.isEmpty())
        return;
    QString error;
    // WritePdf fills error on failure, and the message shows both the path and that text.
    if (!m_report.WritePdf(path, &error))
        CExFun::ShowMessage(QStringLiteral("发送报告无法保存到 %1:\n%2").arg(path, error));
}

void CdlgSendReport::Ctl_Print()
{
    // The print dialog may change the printer's settings before printing; if it is refused,
    // nothing is printed.
    QPrinter printer(QPrinter::HighResolution);
    if (!PrintDialogs::Instance().Ask(&printer, this))
        return;
    if (!m_report.Print(&printer))
        CExFun::ShowMessage(QStringLiteral("发送报告无法打印"));
}
