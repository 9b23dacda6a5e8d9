/*
 * Collects a feedback text and an e-mail field and hands them to AccountControl. The text editor
 * is cut back to kMaxReportLength on every change. Submitting refuses an empty text with a tag at
 * the editor; otherwise it submits, confirms with a message box and closes the dialog.
 */
#include "CdlgFeedback.h"

#include "AccountControl.h"
#include "CdlgTag.h"
#include "CentreOnDesktop.h"
#include "FixedToolWindow.h"
#include "MessageSink.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTextEdit>
#include <QVBoxLayout>

void Ui_CdlgFeedback::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("CdlgFeedback"));
    dialog->resize(353, 242);
    dialog->setWindowTitle(QStringLiteral("用户反馈"));
    dialog->setWindowIcon(QIcon(QStringLiteral(":/png_main/Resources/png_main/main_feedback.png")));
    auto* layout = new QVBoxLayout(dialog);
    label = new QLabel(QStringLiteral("您有什么建议或者发现了什么问题，请告诉我们。"), dialog);
    label->setObjectName(QStringLiteral("label"));
    label->setStyleSheet(QStringLiteral("color: rgb(0, 0, 127);\nfont: 75 10pt \"宋体\";"));
    layout->addWidget(label);
    edt_feedback = new QTextEdit(dialog);
    edt_feedback->setObjectName(QStringLiteral("edt_feedback"));
    edt_feedback->setAcceptRichText(false);
    layout->addWidget(edt_feedback);
    auto* row = new QHBoxLayout();
    label_2 = new QLabel(QStringLiteral("您的邮箱"), dialog);
    label_2->setObjectName(QStringLiteral("label_2"));
    edt_email = new QLineEdit(dialog);
    edt_email->setObjectName(QStringLiteral("edt_email"));
    btn_submit = new QPushButton(QStringLiteral("提交"), dialog);
    btn_submit->setObjectName(QStringLiteral("btn_submit"));
    row->addWidget(label_2);
    row->addWidget(edt_email);
    row->addWidget(btn_submit);
    layout->addLayout(row);
}

CdlgFeedback::CdlgFeedback(AccountControl& account, QWidget* parent)
    : QDialog(parent), m_account(account)
{
    ui.setupUi(this);
    CentreOnDesktop(this);
    MakeFixedToolWindow(this);
    // Accepts any characters, 3 to 30 of them; the validator stops typing past 30, while shorter
    // text stays in the field as intermediate input, and slot_submit passes the field on as it is.
    ui.edt_email->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("^.{3,30}$")), ui.edt_email));
    connect(ui.edt_feedback, &QTextEdit::textChanged, this, &CdlgFeedback::slot_textChange);
    connect(ui.btn_submit, &QPushButton::clicked, this, &CdlgFeedback::slot_submit);
}

void CdlgFeedback::slot_textChange()
{
    const QString text = ui.edt_feedback->toPlainText();
    // setPlainText raises textChanged again, but the shortened text then fits, so the second pass
    // changes nothing.
    if (text.size() > kMaxReportLength)
        ui.edt_feedback->setPlainText(text.left(kMaxReportLength));
}

void CdlgFeedback::slot_submit()
{
    const QString text = ui.edt_feedback->toPlainText();
    // Only an empty text is refused, and the dialog stays open for the user to type one.
    if (text.isEmpty())
    {
        CdlgTag::ShowInfoTag(ui.edt_feedback, QStringLiteral("在这里输入您想反馈的信息"), 1);
        return;
    }
    m_account.SubmitFeedback(ui.edt_email->text(), text);
    // An empty title leaves the box's title to MessageSink, which gives it the program's title.
    MessageSink::Instance().Show(this, QMessageBox::Information, QString(),
                                 QStringLiteral("已提交，感谢您的支持。"));
    close();
}
