#include "CdlgImportReport.h"

#include "ContactFileImport.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CdlgImportReport::CdlgImportReport(QWidget* parent, const QString& fileName,
                                   const ContactImportReport& report)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CdlgImportReport"));
    setWindowTitle(QStringLiteral("导入联系人"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    summary = new QLabel(QStringLiteral("“%1”：%2").arg(fileName, ContactFileImport::SummaryText(report)),
                         this);
    summary->setObjectName(QStringLiteral("lbl_Summary"));
    summary->setWordWrap(true);
    column->addWidget(summary);

    QStringList lines;
    for (const ContactImportRefusal& refusal : report.refused)
        lines << ContactFileImport::RefusalText(refusal);
    refusedRows = new QPlainTextEdit(lines.join(QLatin1Char('\n')), this);
    refusedRows->setObjectName(QStringLiteral("edt_RefusedRows"));
    refusedRows->setReadOnly(true);
    refusedRows->setLineWrapMode(QPlainTextEdit::NoWrap);
    refusedRows->setVisible(!lines.isEmpty());
    if (!lines.isEmpty())
        column->addWidget(new QLabel(QStringLiteral("未导入的行及原因："), this));
    column->addWidget(refusedRows);

    auto* buttons = new QHBoxLayout;
    copyButton = new QPushButton(QStringLiteral("复制"), this);
    copyButton->setObjectName(QStringLiteral("btn_Copy"));
    copyButton->setEnabled(!lines.isEmpty());
    closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("btn_Close"));
    closeButton->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(copyButton);
    buttons->addWidget(closeButton);
    column->addLayout(buttons);
    connect(copyButton, &QPushButton::clicked, this, &CdlgImportReport::CopyRows);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    resize(lines.isEmpty() ? 360 : 520, lines.isEmpty() ? 120 : 320);
}

void CdlgImportReport::CopyRows()
{
    QApplication::clipboard()->setText(summary->text() + QLatin1Char('\n') +
                                       refusedRows->toPlainText());
}
