/*
 * Builds the password change dialog: three masked entries and one button, laid out by
 * Ui_CdlgModifyPass::setupUi. Pressing the button checks the entries locally, and only when they
 * pass does it hand the old and new password to AccountControl::ChangePassword. The result comes
 * back later through the passwordChangeAnswered signal, connected in the constructor. ShowAnswer
 * then reports it and closes the dialog on success.
 */
#include "CdlgModifyPass.h"

#include "AccountControl.h"
#include "CExFun.h"
#include "CentreOnDesktop.h"
#include "FixedToolWindow.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
// Each entry hides its characters and carries a validator for 6 to 16 characters of any kind. Text
// longer than 16 is refused as it is typed, but shorter text only counts as unfinished to the
// validator, so Ctl_Modify still checks the length.
QLineEdit* PasswordField(QWidget* parent, const char* name)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setEchoMode(QLineEdit::Password);
    field->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("^.{6,16}$")), field));
    return field;
}

} // namespace

void Ui_CdlgModifyPass::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("CdlgModifyPass"));
    dialog->resize(342, 205);
    dialog->setWindowTitle(QStringLiteral("修改密码"));
    dialog->setWindowIcon(
        QIcon(QStringLiteral(":/png_main/Resources/png_main/main_ModifyPass.png")));
    auto* layout = new QVBoxLayout(dialog);
    groupBox = new QGroupBox(dialog);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* fields = new QFormLayout(groupBox);
    fields->setContentsMargins(20, 10, 20, 10);
    label = new QLabel(QStringLiteral("旧密码:"), groupBox);
    label_2 = new QLabel(QStringLiteral("新密码:"), groupBox);
    label_3 = new QLabel(QStringLiteral("再次输入新密码:"), groupBox);
    edt_OldPass = PasswordField(groupBox, "edt_OldPass");
    edt_NewPass = PasswordField(groupBox, "edt_NewPass");
    edt_newPassAgain = PasswordField(groupBox, "edt_newPassAgain");
    fields->addRow(label, edt_OldPass);
    fields->addRow(label_2, edt_NewPass);
    fields->addRow(label_3, edt_newPassAgain);
    layout->addWidget(groupBox);
    btn_Modify = new QPushButton(QStringLiteral("修改"), dialog);
    btn_Modify->setObjectName(QStringLiteral("btn_Modify"));
    layout->addWidget(btn_Modify);
}

CdlgModifyPass::CdlgModifyPass(AccountControl& account, QWidget* parent)
    : QDialog(parent), m_account(account)
{
    ui.setupUi(this);
    MakeFixedToolWindow(this);
    CentreOnDesktop(this);
    connect(ui.btn_Modify, &QPushButton::clicked, this, &CdlgModifyPass::Ctl_Modify);
    connect(&m_account, &AccountControl::passwordChangeAnswered, this, &CdlgModifyPass::ShowAnswer);
}

void CdlgModifyPass::Ctl_Modify()
{
    const QString oldPass = ui.edt_OldPass->text();
    const QString newPass = ui.edt_NewPass->text();
    const QString again = ui.edt_newPassAgain->text();
    // The checks run in this order and stop at the first failure. For example, old "abc123" with
    // new and repeated "abc12" passes the first three checks and is stopped by the length rule at
    // 5 characters, so no request is sent.
    if (newPass != again)
        CExFun::ShowMessage(QStringLiteral("两次输入的密码不一致,请检查!"));
    else if (oldPass.isEmpty() || newPass.isEmpty())
        CExFun::ShowMessage(QStringLiteral("密码不能为空!"));
    else if (oldPass == newPass)
        CExFun::ShowMessage(QStringLiteral("新密码与旧密码相同,请重新输入."));
    else if (newPass.size() < 6 || newPass.size() > 16)
        CExFun::ShowMessage(QStringLiteral("密码的标准长度为6-16位"));
    else
        m_account.ChangePassword(oldPass, newPass);
}

void CdlgModifyPass::ShowAnswer(bool changed)
{
    // The answer arrives inside the task's handling: the box opens after it.
    QTimer::singleShot(0, this,
                       [this, changed]()
                       {
                           if (changed)
                           {
                               CExFun::ShowMessage(QStringLiteral("修改密码成功,请记住新的密码."));
                               // Only a success closes the dialog; on failure the entries stay
                               // filled so the old password can be corrected.
                               close();
                           }
                           else
                               CExFun::ShowMessage(
                                   QStringLiteral("修改密码失败,请检查输入的旧密码是否有误"));
                       });
}
