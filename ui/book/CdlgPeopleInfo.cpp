/*
 * Edits, adds or shows one contact in a fixed-size form with three tabs. Texts turn from GBK into
 * Unicode when a record is loaded by the second constructor, and back into GBK in GetPeople.
 * Bindings pairs eleven line edits with the record's fields, so loading and saving walk the same
 * list; the remarks box is handled apart. Ctl_Ok checks the input and sets the result the caller
 * reads before calling GetPeople.
 */
#include "CdlgPeopleInfo.h"

#include "BookTypes.h"
#include "CentreOnDesktop.h"
#include "GbkCodec.h"
#include "MessageSink.h"
#include "NormalizeFaxNumber.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTabWidget>
#include <QVBoxLayout>

namespace
{
// Compared with QString::length, so the limit counts UTF-16 units, not visible characters.
constexpr int kMaxRemarkChars = 280;

QLineEdit* AddField(QFormLayout* form, const QString& caption, const char* name)
{
    // Created without a parent; addRow places it under the form's widget.
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    form->addRow(caption, edit);
    return edit;
}

QWidget* AddTab(QTabWidget* tabs, const char* name, const QString& caption)
{
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(name));
    tabs->addTab(page, caption);
    return page;
}

// The line edits paired with the record's texts, in form order.
struct FieldBinding
{
    QLineEdit* edit;
    // A pointer to member, so people->*text reaches the same field in any record.
    std::string BOOK_PEOPLE_INFO::*text;
};

std::vector<FieldBinding> Bindings(const Ui_CdlgPeopleInfo& ui)
{
    // Used by both the loading constructor and GetPeople, so a pair added here is filled and read
    // back alike.
    return {{ui.edt_FaxNumber, &BOOK_PEOPLE_INFO::FaxNum},
            {ui.edt_Name, &BOOK_PEOPLE_INFO::Name},
            {ui.edt_Phone, &BOOK_PEOPLE_INFO::CellPhone},
            {ui.edt_Email, &BOOK_PEOPLE_INFO::EMail},
            {ui.edt_CorpName, &BOOK_PEOPLE_INFO::CorpName},
            {ui.edt_department, &BOOK_PEOPLE_INFO::Department},
            {ui.edt_Principalship, &BOOK_PEOPLE_INFO::Principalship},
            {ui.edt_Homepage, &BOOK_PEOPLE_INFO::Homepage},
            {ui.edt_CorpAdrs, &BOOK_PEOPLE_INFO::CorpAdrs},
            {ui.edt_PostCode, &BOOK_PEOPLE_INFO::PostCode},
            {ui.edt_CorpPhone, &BOOK_PEOPLE_INFO::CorpPhone}};
}
} // namespace

void Ui_CdlgPeopleInfo::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("CdlgPeopleInfo"));
    dialog->setFixedSize(363, 377);
    dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    dialog->setWindowTitle(QStringLiteral("编辑联系人"));
    dialog->setWindowIcon(QIcon(QStringLiteral(":/png_book/Resources/png_book/book_People.png")));

    auto* outer = new QVBoxLayout(dialog);
    tabWidget = new QTabWidget(dialog);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    outer->addWidget(tabWidget);

    tab_Page0 = AddTab(tabWidget, "tab_Page0", QStringLiteral("基本信息"));
    auto* basic = new QFormLayout(tab_Page0);
    edt_FaxNumber = AddField(basic, QStringLiteral("传真"), "edt_FaxNumber");
    edt_Name = AddField(basic, QStringLiteral("姓名"), "edt_Name");
    edt_Phone = AddField(basic, QStringLiteral("手机"), "edt_Phone");
    edt_Email = AddField(basic, QStringLiteral("Email"), "edt_Email");

    tab_Page1 = AddTab(tabWidget, "tab_Page1", QStringLiteral("公司信息"));
    auto* corp = new QFormLayout(tab_Page1);
    edt_CorpName = AddField(corp, QStringLiteral("公司"), "edt_CorpName");
    edt_department = AddField(corp, QStringLiteral("部门"), "edt_department");
    edt_Principalship = AddField(corp, QStringLiteral("职务"), "edt_Principalship");
    edt_Homepage = AddField(corp, QStringLiteral("主页"), "edt_Homepage");
    edt_CorpAdrs = AddField(corp, QStringLiteral("公司地址"), "edt_CorpAdrs");
    edt_PostCode = AddField(corp, QStringLiteral("邮编"), "edt_PostCode");
    edt_CorpPhone = AddField(corp, QStringLiteral("公司号码"), "edt_CorpPhone");

    tab_Page2 = AddTab(tabWidget, "tab_Page2", QStringLiteral("备注"));
    auto* remarks = new QVBoxLayout(tab_Page2);
    edt_Remarks = new QPlainTextEdit(tab_Page2);
    edt_Remarks->setObjectName(QStringLiteral("edt_Remarks"));
    remarks->addWidget(edt_Remarks);
    tabWidget->setCurrentIndex(0);

    auto* buttons = new QHBoxLayout;
    btn_Ok = new QPushButton(QStringLiteral("确定"), dialog);
    btn_Ok->setObjectName(QStringLiteral("btn_Ok"));
    btn_Cancel = new QPushButton(QStringLiteral("取消"), dialog);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    buttons->addWidget(btn_Ok);
    buttons->addWidget(btn_Cancel);
    outer->addLayout(buttons);
}

CdlgPeopleInfo::CdlgPeopleInfo(QWidget* parent) : QDialog(parent)
{
    InitDialog();
    // Only the title differs from the editing constructor; every field starts empty.
    setWindowTitle(QStringLiteral("添加联系人")); // no contact yet: one is being added
}

CdlgPeopleInfo::CdlgPeopleInfo(QWidget* parent, const BOOK_PEOPLE_INFO* people) : QDialog(parent)
{
    InitDialog();
    // people must not be null. Each field's GBK bytes become the matching edit's text.
    for (const FieldBinding& field : Bindings(ui))
        field.edit->setText(GbkCodec::ToUnicode(people->*field.text));
    ui.edt_Remarks->setPlainText(GbkCodec::ToUnicode(people->Remarks));
}

void CdlgPeopleInfo::InitDialog()
{
    ui.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    CentreOnDesktop(this);
    connect(ui.btn_Ok, &QPushButton::clicked, this, &CdlgPeopleInfo::Ctl_Ok);
    connect(ui.btn_Cancel, &QPushButton::clicked, this, &CdlgPeopleInfo::Ctl_Cancle);
    // Order matters: every line edit first gets a limit of 40 characters, and then the fax field's
    // validator is replaced by the fax pattern. The remarks box is not a QLineEdit, so its limit
    // is checked in Ctl_Ok instead.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("^.{0,40}$")), edit));
    ui.edt_FaxNumber->setValidator(
        new QRegExpValidator(QRegExp(FaxNumberFieldPattern()), ui.edt_FaxNumber));
}

void CdlgPeopleInfo::SetReadOnly()
{
    setWindowTitle(QStringLiteral("查看联系人信息"));
    // Hiding 确定 leaves only the renamed cancel button, which ends the dialog with result 0.
    ui.btn_Ok->hide();
    ui.btn_Cancel->setText(QStringLiteral("关闭"));
    // Every line edit is found, so no field is missed, including any added to setupUi later.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->setReadOnly(true);
    ui.edt_Remarks->setReadOnly(true);
}

void CdlgPeopleInfo::GetPeople(BOOK_PEOPLE_INFO* people) const
{
    // Writes only the texts from the bindings and the remarks; other members of the record are
    // left as they were.
    for (const FieldBinding& field : Bindings(ui))
        people->*field.text = GbkCodec::FromUnicode(field.edit->text());
    people->Remarks = GbkCodec::FromUnicode(ui.edt_Remarks->toPlainText());
}

void CdlgPeopleInfo::Ctl_Ok()
{
    // An empty fax number is refused first. The validator alone cannot stop an empty field from
    // being confirmed.
    if (ui.edt_FaxNumber->text().isEmpty())
    {
        MessageSink::Instance().Information(this, QStringLiteral("提示"),
                                            QStringLiteral("请填写传真"));
        return;
    }
    // For example, a remark of 281 characters shows this message and keeps the dialog open with
    // its text intact.
    if (ui.edt_Remarks->toPlainText().length() > kMaxRemarkChars)
    {
        MessageSink::Instance().Information(this, QStringLiteral("提示"),
                                            QStringLiteral("备注信息的长度不能超过280个字符."));
        return;
    }
    // Result 1 tells the caller to read the texts with GetPeople.
    done(1);
}

void CdlgPeopleInfo::Ctl_Cancle()
{
    done(0);
}
