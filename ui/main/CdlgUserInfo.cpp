/*
 * Shows the account's company name, user name, balance and marketing status in a small window.
 * Ui_CdlgUserInfo lays out four caption and value label pairs. CdlgUserInfo fills them through its
 * setters. SetBalance shows the balance it is given, marked as refreshing, and asks the account
 * for a new one; the account's balanceUpdated signal then brings the final text through
 * ShowBalance. The window deletes itself on close, whether from its button or from Esc.
 */
#include "CdlgUserInfo.h"

#include "AccountControl.h"
#include "CentreOnDesktop.h"
#include "FixedToolWindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace
{
// Left-column caption: a label with a sunken box frame.
QLabel* Caption(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFrameShape(QFrame::Box);
    label->setFrameShadow(QFrame::Sunken);
    return label;
}

// Right-column value: a heavier-weight label in blue, so values stand apart from captions.
QLabel* Value(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont font = label->font();
    font.setWeight(75);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    return label;
}

// Fen are hundredths of a yuan, shown with two decimals: 12345 gives "123.45" and -5 gives
// "-0.05".
QString Yuan(int fen)
{
    return QString::asprintf("%0.2f", fen / 100.0);
}
} // namespace

void Ui_CdlgUserInfo::setupUi(QWidget* window)
{
    window->setObjectName(QStringLiteral("CdlgUserInfo"));
    window->resize(286, 170);
    window->setWindowTitle(QStringLiteral("用户信息"));
    window->setWindowIcon(QIcon(QStringLiteral(":/png_main/Resources/png_main/main_userInfo.png")));
    auto* layout = new QVBoxLayout(window);
    groupBox = new QGroupBox(window);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* grid = new QGridLayout(groupBox);
    grid->setContentsMargins(20, 10, 20, 10);
    label = Caption(groupBox, "label", QStringLiteral("企业名称:"));
    label->setMinimumWidth(60);
    label_5 = Caption(groupBox, "label_5", QStringLiteral("用户:"));
    label_2 = Caption(groupBox, "label_2", QStringLiteral("余额:"));
    label_7 = Caption(groupBox, "label_7", QStringLiteral("营销功能:"));
    label_3 = Value(groupBox, "label_3", QStringLiteral("CorpName"));
    label_6 = Value(groupBox, "label_6", QStringLiteral("UserName"));
    label_4 = Value(groupBox, "label_4", QStringLiteral("0.00"));
    label_8 = Value(groupBox, "label_8", QStringLiteral("未开通"));
    // Each grid row puts its caption in column 0, a fixed 15x20 spacer in column 1 and its value
    // in column 2.
    QLabel* const rows[][2] = {
        {label, label_3}, {label_5, label_6}, {label_2, label_4}, {label_7, label_8}};
    for (int row = 0; row < 4; ++row)
    {
        grid->addWidget(rows[row][0], row, 0);
        grid->addItem(new QSpacerItem(15, 20), row, 1);
        grid->addWidget(rows[row][1], row, 2);
    }
    layout->addWidget(groupBox);
    pushButton = new QPushButton(QStringLiteral("关闭"), window);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    layout->addWidget(pushButton);
}

CdlgUserInfo::CdlgUserInfo(AccountControl& account, QWidget* parent)
    : QWidget(parent), m_account(account)
{
    ui.setupUi(this);
    CentreOnDesktop(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // A window to look at beside the main window, not one that holds it;
    // Esc closes it as it closes a dialog.
    MakeFixedToolWindow(this);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    connect(&m_account, &AccountControl::balanceUpdated, this, &CdlgUserInfo::ShowBalance);
    connect(ui.pushButton, &QPushButton::clicked, this, &CdlgUserInfo::slot_Close);
}

void CdlgUserInfo::SetUserName(const QString& text)
{
    ui.label_6->setText(text);
}

void CdlgUserInfo::SetCorpName(const QString& text)
{
    // An empty company name shows 无 rather than a blank label.
    ui.label_3->setText(text.isEmpty() ? QStringLiteral("无") : text);
}

void CdlgUserInfo::SetBalance(int fen)
{
    // The text is set before the refresh is asked for. A balanceUpdated sent during RefreshBalance
    // itself then replaces the "refreshing" text instead of being overwritten by it.
    ui.label_4->setText(Yuan(fen) + QStringLiteral("元(正在刷新..)"));
    m_account.RefreshBalance();
}

void CdlgUserInfo::SetMarketing(bool open)
{
    ui.label_8->setText(open ? QStringLiteral("已开通") : QStringLiteral("未开通"));
}

void CdlgUserInfo::ShowBalance(int fen)
{
    // Drops the refreshing note once the account reports the balance.
    ui.label_4->setText(Yuan(fen) + QStringLiteral("元"));
}

void CdlgUserInfo::slot_Close()
{
    close();
}
