/*
 * Asks for one password in a masked field, with OK and Cancel buttons. OnOK copies the text and
 * accepts. Cancel rejects without copying, so GetPassword stays empty and callers must check the
 * result of exec.
 */
#include "CXstampPass.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CXstampPass::CXstampPass(QWidget* parent) : QDialog(parent), m_pEdit(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("请输入印章密码"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_pEdit->setObjectName(QStringLiteral("1005"));
    m_pEdit->setEchoMode(QLineEdit::Password);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CXstampPass::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pEdit);
    layout->addLayout(buttons);
    setFixedWidth(280);
}

void CXstampPass::OnOK()
{
    m_strPassword = m_pEdit->text();
    accept();
}
