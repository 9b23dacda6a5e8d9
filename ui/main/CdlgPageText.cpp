/*
 * Holds a read-only text view and two buttons: SetText fills the view, Text reads it back, 复制 puts
 * the whole text on the clipboard and 关闭 closes the dialog.
 */
#include "CdlgPageText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CdlgPageText::CdlgPageText(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CdlgPageText"));
    setWindowTitle(QStringLiteral("识别的文字"));
    resize(560, 480);
    m_pText = new QPlainTextEdit(this);
    m_pText->setObjectName(QStringLiteral("edt_PageText"));
    m_pText->setReadOnly(true);
    auto* copy = new QPushButton(QStringLiteral("复制"), this);
    copy->setObjectName(QStringLiteral("btn_Copy"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btn_Close"));
    connect(copy, &QPushButton::clicked, this, &CdlgPageText::CopyAll);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(copy);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    // The stretch factor of 1 gives the text view all the height the button row does not need.
    layout->addWidget(m_pText, 1);
    layout->addLayout(buttons);
}

// Replaces any earlier text; nothing is kept besides the view itself, so Text returns exactly what
// is shown.
void CdlgPageText::SetText(const QString& text)
{
    m_pText->setPlainText(text);
}

QString CdlgPageText::Text() const
{
    return m_pText->toPlainText();
}

// A selection copies as in any text field; the button takes it all.
void CdlgPageText::CopyAll()
{
    QGuiApplication::clipboard()->setText(m_pText->toPlainText());
}
