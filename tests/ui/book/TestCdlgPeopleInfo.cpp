// The contact editor and the group picker on their own: what the fields
// take, when the editor confirms, its read-only form, and the role value the
// picker gives back.

#include "BookTypes.h"
#include "CdlgBookGrouping.h"
#include "CdlgPeopleInfo.h"
#include "GbkCodec.h"
#include "MessageBoxRecorder.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

class TestCdlgPeopleInfo : public QObject
{
    Q_OBJECT

private slots:
    void faxNumberTakesSixteenDigits_data();
    void faxNumberTakesSixteenDigits();
    void textFieldsTakeForty();
    void confirming_data();
    void confirming();
    void titleSaysWhatFor();
    void readOnlyShowsAndCloses();
    void pickerGivesTheRole_data();
    void pickerGivesTheRole();
};

void TestCdlgPeopleInfo::faxNumberTakesSixteenDigits_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("digits") << "075512345678"
                            << "075512345678";
    QTest::newRow("seventeen typed") << "07551234567890123"
                                     << "0755123456789012";
    QTest::newRow("signs and letters left out") << "0755-1234 56a78"
                                                << "075512345678";
}

// Digits only, at most 16, as typed: anything else does not get in.
void TestCdlgPeopleInfo::faxNumberTakesSixteenDigits()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    CdlgPeopleInfo editor(nullptr);
    QTest::keyClicks(editor.ui.edt_FaxNumber, typed);
    QCOMPARE(editor.ui.edt_FaxNumber->text(), kept);
}

// Every other line takes at most 40 characters, Chinese ones too.
void TestCdlgPeopleInfo::textFieldsTakeForty()
{
    CdlgPeopleInfo editor(nullptr);
    const QString typed = QString(41, QChar(0x5F20)); // 张 x 41
    for (QLineEdit* field :
         {editor.ui.edt_Name, editor.ui.edt_CorpName, editor.ui.edt_Email, editor.ui.edt_CorpAdrs})
    {
        for (const QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QCOMPARE(field->text(), QString(40, QChar(0x5F20)));
    }
}

void TestCdlgPeopleInfo::confirming_data()
{
    QTest::addColumn<QString>("fax");
    QTest::addColumn<int>("remarkLength");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    QTest::newRow("number and 280-character remark") << "075512345678" << 280 << 1 << QString();
    QTest::newRow("no number") << "" << 0 << 0 << QStringLiteral("请填写传真");
    QTest::newRow("281-character remark")
        << "075512345678" << 281 << 0 << QStringLiteral("备注信息的长度不能超过280个字符.");
}

// 确定 needs a fax number and a remark of at most 280 characters; a refusal
// keeps the editor open with what was typed.
void TestCdlgPeopleInfo::confirming()
{
    QFETCH(QString, fax);
    QFETCH(int, remarkLength);
    QFETCH(int, result);
    QFETCH(QString, message);
    MessageBoxRecorder messages;
    CdlgPeopleInfo editor(nullptr);
    editor.show();
    editor.setResult(-1);
    editor.ui.edt_FaxNumber->setText(fax);
    editor.ui.edt_Name->setText(QStringLiteral("张三"));
    editor.ui.edt_Remarks->setPlainText(QString(remarkLength, QChar(0x5907)));
    editor.ui.btn_Ok->click();
    QCOMPARE(messages.Texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(editor.isVisible(), result == 0);
    QCOMPARE(editor.result(), result == 1 ? 1 : -1);
    BOOK_PEOPLE_INFO people;
    editor.GetPeople(&people);
    QCOMPARE(GbkCodec::ToUnicode(people.FaxNum), fax);
    QCOMPARE(GbkCodec::ToUnicode(people.Name), QStringLiteral("张三"));
    QCOMPARE(GbkCodec::ToUnicode(people.Remarks).size(), remarkLength);
}

// The title says what the dialog is for: adding, editing or viewing.
void TestCdlgPeopleInfo::titleSaysWhatFor()
{
    BOOK_PEOPLE_INFO people;
    people.Name = GbkCodec::FromUnicode(QStringLiteral("李四"));
    CdlgPeopleInfo adding(nullptr);
    CdlgPeopleInfo editing(nullptr, &people);
    CdlgPeopleInfo viewing(nullptr, &people);
    viewing.SetReadOnly();
    QCOMPARE((QStringList{adding.windowTitle(), editing.windowTitle(), viewing.windowTitle()}),
             (QStringList{"添加联系人", "编辑联系人", "查看联系人信息"}));
}

// Viewing a contact: its texts, nothing editable, one button that closes.
void TestCdlgPeopleInfo::readOnlyShowsAndCloses()
{
    BOOK_PEOPLE_INFO people;
    people.Name = GbkCodec::FromUnicode(QStringLiteral("李四"));
    people.FaxNum = "02087654321";
    people.Remarks = GbkCodec::FromUnicode(QStringLiteral("老客户"));
    CdlgPeopleInfo viewer(nullptr, &people);
    viewer.SetReadOnly();
    viewer.show();
    QCOMPARE(viewer.windowTitle(), QStringLiteral("查看联系人信息"));
    QCOMPARE(viewer.ui.edt_Name->text(), QStringLiteral("李四"));
    QCOMPARE(viewer.ui.edt_Remarks->toPlainText(), QStringLiteral("老客户"));
    for (QLineEdit* field : viewer.findChildren<QLineEdit*>())
        QVERIFY2(field->isReadOnly(), qPrintable(field->objectName()));
    QVERIFY(viewer.ui.edt_Remarks->isReadOnly());
    QTest::keyClicks(viewer.ui.edt_FaxNumber, "9");
    QCOMPARE(viewer.ui.edt_FaxNumber->text(), QStringLiteral("02087654321"));
    QVERIFY(!viewer.ui.btn_Ok->isVisible());
    QCOMPARE(viewer.ui.btn_Cancel->text(), QStringLiteral("关闭"));
    viewer.setResult(-1);
    viewer.ui.btn_Cancel->click();
    QVERIFY(!viewer.isVisible());
    QCOMPARE(viewer.result(), 0);
}

void TestCdlgPeopleInfo::pickerGivesTheRole_data()
{
    QTest::addColumn<int>("picked"); // 0: nothing current
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("result");
    QTest::newRow("a subgroup") << 12 << true << 12;
    QTest::newRow("the root") << -1 << true << -1;
    QTest::newRow("nothing picked") << 0 << true << 0;
    QTest::newRow("cancelled") << 12 << false << 0;
}

// The picker shows the tree it is given, its first level open, and ends
// with the current item's role value; 0 for none or for 取消.
void TestCdlgPeopleInfo::pickerGivesTheRole()
{
    QFETCH(int, picked);
    QFETCH(bool, confirmed);
    QFETCH(int, result);
    auto* root = new QTreeWidgetItem(QStringList{QStringLiteral("个人通讯录")});
    root->setData(0, Qt::UserRole, -1);
    auto* group = new QTreeWidgetItem(root, QStringList{QStringLiteral("客户")});
    group->setData(0, Qt::UserRole, 11);
    auto* sub = new QTreeWidgetItem(group, QStringList{QStringLiteral("北京")});
    sub->setData(0, Qt::UserRole, 12);
    CdlgBookGrouping picker(nullptr);
    picker.SetGroupTree(root);
    picker.show();
    QVERIFY(root->isExpanded());
    QCOMPARE(picker.ui.tree_BookGrouping->topLevelItemCount(), 1);
    for (QTreeWidgetItem* item : {root, group, sub})
        if (item->data(0, Qt::UserRole).toInt() == picked)
            picker.ui.tree_BookGrouping->setCurrentItem(item);
    picker.setResult(99);
    (confirmed ? picker.ui.btn_OK : picker.ui.btn_Cancel)->click();
    QVERIFY(!picker.isVisible());
    QCOMPARE(picker.result(), result);
}

QTEST_MAIN(TestCdlgPeopleInfo)
#include "TestCdlgPeopleInfo.moc"
