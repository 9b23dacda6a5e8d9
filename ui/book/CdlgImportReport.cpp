/*
 * Shows what a contact import did in a window that deletes itself when closed. The constructor
 * builds everything from the report once, and nothing changes afterwards. It shows a summary line,
 * then up to two read-only boxes: one for rows left out and one for contacts whose number was not
 * marked as a fax. Both boxes always exist, hidden when empty, so CopyRows can read both without
 * checking for null.
 */
#include "CdlgImportReport.h"

#include "ContactImportReport.h"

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
    // Closing deletes the dialog, so a caller must not use its pointer after close.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    summary = new QLabel(QStringLiteral("“%1”：%2").arg(fileName, report.SummaryText()), this);
    summary->setObjectName(QStringLiteral("lbl_Summary"));
    summary->setWordWrap(true);
    column->addWidget(summary);

    const QString refused = Lines(report.refused);
    const QString notMarked = Lines(report.notMarkedFax);
    refusedRows = AddSection(column, QStringLiteral("未导入的行及原因："), refused);
    refusedRows->setObjectName(QStringLiteral("edt_RefusedRows"));
    notMarkedRows =
        AddSection(column, QStringLiteral("以下联系人的号码没有标为传真，已按此号码添加，请核对："),
                   notMarked);
    notMarkedRows->setObjectName(QStringLiteral("edt_NotMarkedRows"));
    // This one flag decides both whether 复制 has anything beyond the summary to copy and how large
    // the window opens.
    const bool anyRows = !refused.isEmpty() || !notMarked.isEmpty();

    auto* buttons = new QHBoxLayout;
    copyButton = new QPushButton(QStringLiteral("复制"), this);
    copyButton->setObjectName(QStringLiteral("btn_Copy"));
    copyButton->setEnabled(anyRows);
    closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("btn_Close"));
    closeButton->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(copyButton);
    buttons->addWidget(closeButton);
    column->addLayout(buttons);
    connect(copyButton, &QPushButton::clicked, this, &CdlgImportReport::CopyRows);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // With no rows, only the summary and the buttons show, so the window opens at 360×120 instead
    // of 520×320.
    resize(anyRows ? 520 : 360, anyRows ? 320 : 120);
}

// Gives one line per row, as the row's own Text returns it. An empty list yields an empty string,
// which hides that section.
QString CdlgImportReport::Lines(const QList<ContactImportRefusal>& rows)
{
    QStringList lines;
    for (const ContactImportRefusal& row : rows)
        lines << row.Text();
    return lines.join(QLatin1Char('\n'));
}

// A title over a box of rows the user can select; neither shown without rows.
QPlainTextEdit* CdlgImportReport::AddSection(QVBoxLayout* column, const QString& title,
                                             const QString& rows)
{
    // The box is added to the layout even when it is empty, only hidden, so the pointer returned
    // is never null.
    auto* box = new QPlainTextEdit(rows, this);
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setVisible(!rows.isEmpty());
    if (!rows.isEmpty())
        column->addWidget(new QLabel(title, this));
    column->addWidget(box);
    return box;
}

void CdlgImportReport::CopyRows()
{
    QStringList text{summary->text()};
    // Copies the summary first, then each box that is not empty, all joined by newlines. With no
    // rows, the clipboard gets the summary alone.
    for (const QPlainTextEdit* rows : {refusedRows, notMarkedRows})
        if (!rows->toPlainText().isEmpty())
            text << rows->toPlainText();
    QApplication::clipboard()->setText(text.join(QLatin1Char('\n')));
}
