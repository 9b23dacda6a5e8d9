/*
 * A modal dialog for a stamp's name, picture path and password. Both buttons first copy the four
 * edits into the m_str fields, which the getters return after exec. The path field is disabled and
 * is filled only by OnBtnBrowse, after CxImageLite has opened the chosen file. OnBtnOk refuses an
 * empty name, an empty path or two passwords that differ, and shows the message for the first
 * check that fails.
 */
#include "CXAddStamp.h"

#include "CxImageLite.h"
#include "FileDialogs.h"
#include "MessageSink.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace
{
const QString kCaption = QStringLiteral("提示");

QLineEdit* MakeEdit(QWidget* parent, const char* id, bool password)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(id));
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}
} // namespace

CXAddStamp::CXAddStamp(QWidget* parent)
    : QDialog(parent), m_pName(MakeEdit(this, "1005", false)),
      m_pPath(MakeEdit(this, "1006", false)), m_pPass(MakeEdit(this, "1009", true)),
      m_pPassAgain(MakeEdit(this, "1010", true))
{
    setWindowTitle(QStringLiteral("印章"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Filled only by browsing, so the path always names a readable picture.
    m_pPath->setEnabled(false);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("1007"));
    browse->setFixedWidth(32);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("1008"));
    ok->setDefault(true);
    connect(browse, &QPushButton::clicked, this, &CXAddStamp::OnBtnBrowse);
    connect(ok, &QPushButton::clicked, this, &CXAddStamp::OnBtnOk);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("印章名称:"), this), 0, 0);
    grid->addWidget(m_pName, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("印章图片路径:"), this), 1, 0);
    grid->addWidget(m_pPath, 1, 1);
    grid->addWidget(browse, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("印章密码:"), this), 2, 0);
    grid->addWidget(m_pPass, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("再次确认密码:"), this), 3, 0);
    grid->addWidget(m_pPassAgain, 3, 1, 1, 2);
    grid->addWidget(ok, 4, 2);
    setFixedWidth(380);
}

void CXAddStamp::TakeTypedTexts()
{
    m_strName = m_pName->text();
    m_strPath = m_pPath->text();
    m_strPass = m_pPass->text();
    m_strPassAgain = m_pPassAgain->text();
}

void CXAddStamp::OnBtnBrowse()
{
    // The edits are copied before the file dialog opens, so the stored texts match what was typed
    // even when browsing is cancelled or fails.
    TakeTypedTexts();
    const QString chosen = FileDialogs::Instance().GetOpenFileName(
        this, QString(), QString(), QStringLiteral("图像文件 (*.jpg *.jpeg *.bmp *.png *.ico)"));
    if (chosen.isEmpty())
        return;
    CxImageLite picture;
    if (!picture.Load(chosen))
    {
        MessageSink::Instance().Information(this, QStringLiteral("Pictavo"),
                                            QStringLiteral("选择的图片文件格式错误!"));
        return;
    }
    // The path is stored as absolute, so later copying does not depend on the current folder.
    m_strPath = QFileInfo(chosen).absoluteFilePath();
    m_pPath->setText(m_strPath);
}

void CXAddStamp::OnBtnOk()
{
    TakeTypedTexts();
    // Only the first failing check is reported. An empty password passes when both password fields
    // are empty.
    QString refusal;
    if (m_strName.isEmpty())
        refusal = QStringLiteral("请输入印章名称");
    else if (m_strPath.isEmpty())
        refusal = QStringLiteral("请输入印章图片路径");
    else if (m_strPass != m_strPassAgain)
        refusal = QStringLiteral("您两次输入的密码不一致.");
    if (!refusal.isEmpty())
    {
        MessageSink::Instance().Information(this, kCaption, refusal);
        return;
    }
    accept();
}
