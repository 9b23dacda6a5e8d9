// The address book window on the logged-in demo user's real "AddressBook.db":
// the enabling of its commands, groups, refused moves, edits, searches, the
// recipients text handed to a compose window and the contact import.

#include "BookGroupTree.h"
#include "CObjAddressBookDB.h"
#include "CdlgAddressBook.h"
#include "CdlgBookGrouping.h"
#include "CdlgCreateFax.h"
#include "CdlgPeopleInfo.h"
#include "ClientFixture.h"
#include "ComposeLauncher.h"
#include "FaxNumberList.h"
#include "GbkCodec.h"
#include "LocalContact.h"
#include "STU_dlgCreateData.h"

#include <QAction>
#include <QInputDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextEdit>
#include <QTreeWidget>

namespace
{
// Acts on the next modal dialog of type T once the event loop runs.
template <typename T> void OnNextModal(std::function<void(T*)> act)
{
    QTimer::singleShot(0,
                       [act]()
                       {
                           auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
                           if (dialog != nullptr)
                               act(dialog);
                       });
}

void AnswerName(const QString& name)
{
    OnNextModal<QInputDialog>(
        [name](QInputDialog* d)
        {
            d->setTextValue(name);
            d->accept();
        });
}

void PickInGrouping(int role)
{
    OnNextModal<CdlgBookGrouping>(
        [role](CdlgBookGrouping* d)
        {
            QTreeWidget* tree = d->ui.tree_BookGrouping;
            for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
                if ((*it)->data(0, Qt::UserRole).toInt() == role)
                    tree->setCurrentItem(*it);
            d->ui.btn_OK->click();
        });
}

QTreeWidgetItem* FindItem(QTreeWidget* tree, int role)
{
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == role)
            return *it;
    return nullptr;
}

std::string Gbk(const char* utf8)
{
    return GbkCodec::FromUnicode(QString::fromUtf8(utf8));
}
} // namespace

class TestCdlgAddressBook : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ClientFixture> f;
    CObjAddressBookDB* db = nullptr;
    CdlgAddressBook* book = nullptr;

    int AddPeople(int groupID, const char* name, const char* fax, int bookType = BOOK_PERSONAL)
    {
        return AddLocalContact(*db, groupID, name, fax, "", bookType);
    }

    void SelectGroup(int role)
    {
        book->ui.tree_PeopleGroup->setCurrentItem(FindItem(book->ui.tree_PeopleGroup, role));
    }

    QStringList ListNames() const
    {
        QStringList names;
        for (int i = 0; i < book->ui.tree_PeopleList->topLevelItemCount(); ++i)
            names << book->ui.tree_PeopleList->topLevelItem(i)->text(0);
        names.sort();
        return names;
    }

    QString Status() const { return book->ui.statusbar->currentMessage(); }

    QList<bool> Enabled(std::initializer_list<QAction*> actions) const
    {
        QList<bool> on;
        for (QAction* a : actions)
            on << a->isEnabled();
        return on;
    }

private slots:
    void init()
    {
        f = std::make_unique<ClientFixture>();
        QVERIFY(f->LoginDemo());
        db = f->hub->GetAddressBookDB();
        QVERIFY(db != nullptr && db->IsOpen());
        book = new CdlgAddressBook(f->window.get());
        QVERIFY(!book->property("NoFirst").toBool());
    }

    void cleanup()
    {
        delete book;
        book = nullptr;
        SetComposeOpener({});
        f.reset();
    }

    void secondOpeningLeavesOneBook()
    {
        QPointer<CdlgAddressBook> second = new CdlgAddressBook(f->window.get());
        QVERIFY(second->property("NoFirst").toBool());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(second.isNull());
        QCOMPARE(CdlgAddressBook::OpenBook(), book);
        delete book;
        book = nullptr;
        QCOMPARE(CdlgAddressBook::OpenBook(), nullptr);
    }

    void enablingFollowsCurrentItem()
    {
        const int group = db->AddGroup(1, Gbk("客户"), BOOK_PERSONAL);
        delete book;
        book = new CdlgAddressBook(f->window.get());
        auto& u = book->ui;
        const auto groupCommands = {u.CtlAddPeople, u.CtlTbarAddGroup, u.CtlTbarDelGroup,
                                    u.action_ImportAddress};
        QCOMPARE(Enabled(groupCommands), (QList<bool>{false, false, false, false}));
        SelectGroup(BOOK_ROLE_PERSONAL_ROOT);
        QCOMPARE(Enabled(groupCommands), (QList<bool>{false, true, false, false}));
        SelectGroup(group);
        QCOMPARE(Enabled(groupCommands), (QList<bool>{true, true, true, true}));

        AddPeople(group, "甲", "02011112222");
        SelectGroup(BOOK_ROLE_PERSONAL_ROOT);
        SelectGroup(group);
        const auto listCommands = {u.CtlTbarSeeOrModifyPeople, u.CtlTbarDelPeople,
                                   u.CtlTbarCreateFax};
        QCOMPARE(Enabled(listCommands), (QList<bool>{false, false, false}));
        u.tree_PeopleList->topLevelItem(0)->setSelected(true);
        QCOMPARE(Enabled(listCommands), (QList<bool>{true, true, true}));

        book->Ctl_Search();
        QCOMPARE(Enabled(groupCommands), (QList<bool>{false, false, false, false}));
    }

    void groupNameLength_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal"); // empty: stored
        QTest::newRow("15") << QStringLiteral("一二三四五六七八九十一二三四五") << QString();
        QTest::newRow("16") << QStringLiteral("一二三四五六七八九十一二三四五六")
                            << QStringLiteral("组名超出最大允许的长度(15个字符)");
        QTest::newRow("empty") << QString() << QStringLiteral("组名不能为空");
    }

    // Each refused name is told by its own text in the status bar.
    void groupNameLength()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        SelectGroup(BOOK_ROLE_PERSONAL_ROOT);
        AnswerName(name);
        book->Ctl_AddGroup();
        const bool stored = refusal.isEmpty();
        const bool found = db->FindGroup(1, GbkCodec::FromUnicode(name)) > 0;
        QCOMPARE(found, stored);
        QCOMPARE(book->ui.tree_PeopleGroup->topLevelItem(0)->childCount(), stored ? 1 : 0);
        if (!stored)
            QCOMPARE(Status(), refusal);
    }

    // Deleting contacts asks first, with buttons that say what they do, and
    // the count in the status bar follows.
    void deletingContactsAsksFirst_data()
    {
        QTest::addColumn<int>("answer"); // a QMessageBox::StandardButton
        QTest::addColumn<QStringList>("left");
        QTest::newRow("删除") << int(QMessageBox::Ok) << QStringList{QStringLiteral("王五")};
        QTest::newRow("取消") << int(QMessageBox::Cancel)
                              << QStringList{QStringLiteral("张三"), QStringLiteral("李四"),
                                             QStringLiteral("王五")};
    }

    void deletingContactsAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, left);
        const int group = db->AddGroup(1, Gbk("客户"), BOOK_PERSONAL);
        AddPeople(group, "张三", "075512345601");
        AddPeople(group, "李四", "075512345602");
        AddPeople(group, "王五", "075512345603");
        delete book;
        book = new CdlgAddressBook(nullptr);
        SelectGroup(group);
        QTreeWidget* people = book->ui.tree_PeopleList;
        for (int i = 0; i < people->topLevelItemCount(); ++i)
            people->topLevelItem(i)->setSelected(people->topLevelItem(i)->text(0) !=
                                                 QStringLiteral("王五"));
        f->messages.SetNextAnswer(QMessageBox::StandardButton(answer));
        book->ui.CtlTbarDelPeople->trigger();
        QCOMPARE(f->messages.Texts(), QStringList{QStringLiteral("确定要删除选中的2个联系人吗?")});
        QCOMPARE(f->messages.ButtonTexts(),
                 (QList<QStringList>{{QStringLiteral("删除"), QStringLiteral("取消")}}));
        QCOMPARE(ListNames(), left);
        QCOMPARE(Status(), QStringLiteral("号码数量:%1个").arg(left.size()));
        QCOMPARE(
            db->QueryInt("SELECT COUNT(*) FROM tb_People WHERE GroupID=?", {SqlValue::Int(group)}),
            left.size());
    }

    // The group deletion asks with "删除" and "取消"; only "删除" deletes.
    void deletingGroupAsksWithItsOwnButtons()
    {
        const int group = db->AddGroup(1, Gbk("客户"), BOOK_PERSONAL);
        delete book;
        book = new CdlgAddressBook(nullptr);
        SelectGroup(group);
        f->messages.SetNextAnswer(QMessageBox::Cancel);
        book->ui.CtlTbarDelGroup->trigger();
        QVERIFY(db->FindGroup(1, Gbk("客户")) > 0);
        SelectGroup(group);
        book->ui.CtlTbarDelGroup->trigger();
        QVERIFY(db->FindGroup(1, Gbk("客户")) <= 0);
        QCOMPARE(f->messages.ButtonTexts(),
                 (QList<QStringList>{{QStringLiteral("删除"), QStringLiteral("取消")},
                                     {QStringLiteral("删除"), QStringLiteral("取消")}}));
    }

    void duplicateGroupAndSubgroupRefused()
    {
        const int top = db->AddGroup(1, Gbk("客户"), BOOK_PERSONAL);
        const int sub = db->AddGroup(top, Gbk("北京"), BOOK_PERSONAL);
        delete book;
        book = new CdlgAddressBook(nullptr);
        SelectGroup(BOOK_ROLE_PERSONAL_ROOT);
        AnswerName(QStringLiteral("客户"));
        book->Ctl_AddGroup();
        SelectGroup(sub);
        book->Ctl_AddGroup();
        QCOMPARE(f->messages.Texts(),
                 (QStringList{QStringLiteral("此组名已经存在,请使用其它名称."),
                              QStringLiteral("无法在子分组下再建立分组,请选择其它组")}));
    }

    // A subgroup named with the most characters allowed, and the longest
    // fax number, show whole without scrolling.
    void longestTextsShowWhole()
    {
        const int top = db->AddGroup(1, Gbk("客户"), BOOK_PERSONAL);
        const int sub = db->AddGroup(top, Gbk("一二三四五六七八九十一二三四五"), BOOK_PERSONAL);
        QVERIFY(sub > 0);
        AddPeople(sub, "张三", "0123456789012345");
        delete book;
        book = new CdlgAddressBook(nullptr);
        book->show();
        SelectGroup(sub);
        QTreeWidget* groups = book->ui.tree_PeopleGroup;
        QTreeWidget* people = book->ui.tree_PeopleList;
        QCOMPARE(people->topLevelItemCount(), 1);
        const QModelIndex name = groups->currentIndex();
        const int nameEnd =
            groups->visualRect(name).left() + groups->sizeHintForIndex(name).width();
        QVERIFY2(
            nameEnd <= groups->viewport()->width(),
            qPrintable(QStringLiteral("%1 > %2").arg(nameEnd).arg(groups->viewport()->width())));
        const QModelIndex fax = people->model()->index(0, 1);
        QVERIFY(people->sizeHintForIndex(fax).width() <= people->columnWidth(1));
        QCOMPARE(people->columnWidth(0), 260);
    }

    void groupMoves()
    {
        const int a = db->AddGroup(1, Gbk("甲组"), BOOK_PERSONAL);
        const int aSub = db->AddGroup(a, Gbk("同名"), BOOK_PERSONAL);
        const int b = db->AddGroup(1, Gbk("乙组"), BOOK_PERSONAL);
        const int bSub = db->AddGroup(b, Gbk("同名"), BOOK_PERSONAL);
        delete book;
        book = new CdlgAddressBook(nullptr);

        SelectGroup(a); // has a subgroup
        book->act_MoveGpToGroup();
        SelectGroup(bSub); // a group of that name is under a already
        PickInGrouping(a);
        book->act_MoveGpToGroup();
        QCOMPARE(f->messages.Texts(), (QStringList{QStringLiteral("该组下有子分组,不能移动."),
                                                   QStringLiteral("选中组下有同名的分组.")}));
        BOOK_GROUP_INFO g;
        QVERIFY(db->GetGroup(&g, bSub));
        QCOMPARE(g.FatherGroupID, b);

        // Moved under the root: a top-level group.
        SelectGroup(aSub);
        PickInGrouping(BOOK_ROLE_PERSONAL_ROOT);
        book->act_MoveGpToGroup();
        QVERIFY(db->GetGroup(&g, aSub));
        QCOMPARE(g.FatherGroupID, 1);
        QCOMPARE(FindItem(book->ui.tree_PeopleGroup, aSub)->parent()->data(0, Qt::UserRole).toInt(),
                 1);
    }

    void editToDuplicateNumberRolledBack()
    {
        const int group = db->AddGroup(1, Gbk("客户"), BOOK_PERSONAL);
        AddPeople(group, "甲", "02011112222");
        const int second = AddPeople(group, "乙", "02033334444");
        delete book;
        book = new CdlgAddressBook(nullptr);
        SelectGroup(group);
        for (int i = 0; i < book->ui.tree_PeopleList->topLevelItemCount(); ++i)
            if (book->ui.tree_PeopleList->topLevelItem(i)->data(0, Qt::UserRole).toInt() == second)
                book->ui.tree_PeopleList->setCurrentItem(book->ui.tree_PeopleList->topLevelItem(i));
        OnNextModal<CdlgPeopleInfo>(
            [](CdlgPeopleInfo* d)
            {
                d->ui.edt_FaxNumber->setText(QStringLiteral("02011112222"));
                d->ui.edt_Name->setText(QStringLiteral("甲"));
                d->ui.btn_Ok->click();
            });
        book->Ctl_SeeOrModifyPeople();
        QCOMPARE(f->messages.Texts(), QStringList(QStringLiteral("您所修改的联系人号码已经存在")));
        BOOK_PEOPLE_INFO p;
        QVERIFY(db->GetPeople(second, &p));
        QCOMPARE(p.FaxNum, std::string("02033334444"));
        QCOMPARE(p.Name, Gbk("乙"));

        // Another person at 甲's office shares the fax number.
        for (int i = 0; i < book->ui.tree_PeopleList->topLevelItemCount(); ++i)
            if (book->ui.tree_PeopleList->topLevelItem(i)->data(0, Qt::UserRole).toInt() == second)
                book->ui.tree_PeopleList->setCurrentItem(book->ui.tree_PeopleList->topLevelItem(i));
        OnNextModal<CdlgPeopleInfo>(
            [](CdlgPeopleInfo* d)
            {
                d->ui.edt_FaxNumber->setText(QStringLiteral("02011112222"));
                d->ui.btn_Ok->click();
            });
        book->Ctl_SeeOrModifyPeople();
        QCOMPARE(f->messages.Texts().size(), 1);
        QVERIFY(db->GetPeople(second, &p));
        QCOMPARE(p.FaxNum, std::string("02011112222"));
        QCOMPARE(p.Name, Gbk("乙"));
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("apostrophe") << QStringLiteral("O'Brien") << QStringList{"O'Brien"};
        QTest::newRow("percent only matches itself")
            << QStringLiteral("%") << QStringList{"百分之100%"};
        QTest::newRow("underscore only matches itself")
            << QStringLiteral("a_b") << QStringList{"a_b"};
        QTest::newRow("public and personal")
            << QStringLiteral("0755") << QStringList{"O'Brien", "公共"};
        QTest::newRow("empty lists all")
            << QString() << QStringList{"O'Brien", "a_b", "axb", "公共", "百分之100%"};
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        const int group = db->AddGroup(1, Gbk("客户"), BOOK_PERSONAL);
        const int pub = db->AddGroup(2, Gbk("公共组"), BOOK_PUBLIC);
        AddPeople(group, "O'Brien", "075512345678");
        AddPeople(group, "百分之100%", "02011112222");
        AddPeople(group, "a_b", "02011113333");
        AddPeople(group, "axb", "02011114444");
        AddPeople(pub, "公共", "075587654321", BOOK_PUBLIC);
        book->ui.edt_Sreach->setText(text);
        book->Ctl_Search();
        QStringList expected = found;
        expected.sort();
        QCOMPARE(ListNames(), expected);
        QCOMPARE(Status(), QStringLiteral("号码数量:%1个").arg(found.size()));
        QCOMPARE(book->GetCurGroupID(), int(BOOK_ROLE_SEARCH_ROOT));
        SelectGroup(group); // leaving the search removes its root
        QCOMPARE(FindItem(book->ui.tree_PeopleGroup, BOOK_ROLE_SEARCH_ROOT), nullptr);
    }

    void recipientsInSelectionOrder()
    {
        const int group = db->AddGroup(1, Gbk("客户"), BOOK_PERSONAL);
        AddPeople(group, "A", "02000000123");
        AddPeople(group, "B", "02000000456");
        AddPeople(group, "C;<x>", "02000000789");
        delete book;
        book = new CdlgAddressBook(nullptr);
        SelectGroup(group);
        QList<STU_dlgCreateData> opened;
        SetComposeOpener([&opened](const STU_dlgCreateData& d) { opened << d; });
        QTreeWidget* list = book->ui.tree_PeopleList;
        list->sortByColumn(0, Qt::DescendingOrder); // C, B, A
        auto rowOf = [list](const QString& fax)
        {
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                if (list->topLevelItem(i)->text(1) == fax)
                    return list->topLevelItem(i);
            return static_cast<QTreeWidgetItem*>(nullptr);
        };
        rowOf(QStringLiteral("02000000123"))->setSelected(true);
        rowOf(QStringLiteral("02000000456"))->setSelected(true);
        rowOf(QStringLiteral("02000000789"))->setSelected(true);
        book->ui.CtlTbarCreateFax->trigger();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].strCalled,
                 QStringLiteral("A<02000000123>;B<02000000456>;Cx<02000000789>;"));
        QCOMPARE(opened[0].nPoolType, 0xffff);
        QCOMPARE(SplitFaxNumbers(opened[0].strCalled),
                 (QStringList{"02000000123", "02000000456", "02000000789"}));
    }

    // Closing the book leaves an unsent fax's window open.
    void composeWindowOutlivesTheBook()
    {
        const int group = db->AddGroup(1, Gbk("客户"), BOOK_PERSONAL);
        AddPeople(group, "A", "02000000123");
        delete book;
        book = new CdlgAddressBook(nullptr);
        SelectGroup(group);
        QCOMPARE(book->ui.tree_PeopleList->topLevelItemCount(), 1);
        book->ui.tree_PeopleList->topLevelItem(0)->setSelected(true);
        book->ui.CtlTbarCreateFax->trigger();
        QPointer<CdlgCreateFax> compose;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<CdlgCreateFax*>(window))
                compose = found;
        QVERIFY(compose);
        QVERIFY(compose->parentWidget() == nullptr);
        QVERIFY(compose->ui.edt_AddressSum->toPlainText().contains(QStringLiteral("02000000123")));
        QPointer<CdlgAddressBook> closing = book;
        book = nullptr;
        closing->close();
        QTRY_VERIFY(closing.isNull());
        QVERIFY(compose);
        delete compose;
    }

    void importGbkCsvCounts()
    {
        const int group = db->AddGroup(1, Gbk("导入"), BOOK_PERSONAL);
        AddPeople(group, "已有", "02099990000");
        delete book;
        book = new CdlgAddressBook(nullptr);
        SelectGroup(group);
        // 12 rows, 7 stored: no name, a number that is none, and 张三's
        // number written twice more (dashes, +86) are left out, as is 已有
        // who is in the book already. Two people at one office (钱七, 孙八),
        // and 周九 who shares 已有's number, are kept: a shared fax number is
        // no duplicate.
        const QString csv = QStringLiteral("姓名,传真,手机\r\n"
                                           "张三,020 1234 5678,\r\n"
                                           "张三,020-1234-5678,\r\n"
                                           "张三,+86 20 1234 5678,\r\n"
                                           "李四,13812345678,\r\n"
                                           "\"王,五\",075512345678,\r\n"
                                           ",02011112222,\r\n"
                                           "赵六,0371-66667777,\r\n"
                                           "钱七,02088887777,\r\n"
                                           "孙八,020-8888 7777,\r\n"
                                           "周九,02099990000,\r\n"
                                           "已有,+86 (0)20 9999 0000,\r\n"
                                           "吴十,12345678901,\r\n");
        f->folder.WriteFile(QStringLiteral("contacts.csv"), GbkCodec::FromUnicodeBytes(csv));
        QCOMPARE(book->ImportFile(f->folder.Path() + QStringLiteral("/contacts.csv")), 0);
        QCOMPARE(
            Status(),
            QStringLiteral("总数处理12个号码,成功添加7个,有5个号码因已存在或格式不标准被排除."));
        QCOMPARE(book->ui.tree_PeopleList->topLevelItemCount(), 8);
        QCOMPARE(ListNames().count(QStringLiteral("张三")), 1);
        QVERIFY(ListNames().contains(QStringLiteral("王,五")));
        QVERIFY(ListNames().contains(QStringLiteral("李四")));
        QVERIFY(ListNames().contains(QStringLiteral("孙八")));
        QVERIFY(ListNames().contains(QStringLiteral("周九")));
    }

    void importSpreadsheet()
    {
        if (!IsOfficeInstalled())
            QSKIP("no spreadsheet converter");
        const int group = db->AddGroup(1, Gbk("导入"), BOOK_PERSONAL);
        delete book;
        book = new CdlgAddressBook(nullptr);
        SelectGroup(group);
        // Three rows: a good one, a number of five digits, and one without a
        // number, which the importer leaves out before it counts.
        QCOMPARE(book->ImportFile(QStringLiteral(FAX_SOURCE_DIR "/tests/core/data/contacts.xls")),
                 0);
        QCOMPARE(Status(), QStringLiteral(
                               "总数处理2个号码,成功添加1个,有1个号码因已存在或格式不标准被排除."));
        QCOMPARE(ListNames(), QStringList(QStringLiteral("张三")));
    }

    void importRefusesFileWithoutFaxColumn()
    {
        const int group = db->AddGroup(1, Gbk("导入"), BOOK_PERSONAL);
        delete book;
        book = new CdlgAddressBook(nullptr);
        SelectGroup(group);
        f->folder.WriteFile(QStringLiteral("bad.csv"), GbkCodec::FromUnicodeBytes(QStringLiteral(
                                                           "姓名,电话\r\n张三,02012345678\r\n")));
        QVERIFY(book->ImportFile(f->folder.Path() + QStringLiteral("/bad.csv")) != 0);
        QCOMPARE(book->ui.tree_PeopleList->topLevelItemCount(), 0);
    }
};

QTEST_MAIN(TestCdlgAddressBook)
#include "TestCdlgAddressBook.moc"
