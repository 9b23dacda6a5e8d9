// The address book window on the logged-in demo user's real "AddressBook.db":
// the enabling of its commands, groups, refused moves, edits, searches, the
// recipients text handed to a compose window and the contact import.

#include "BookGroupTree.h"
#include "CObjAddressBookDB.h"
#include "CdlgAddressBook.h"
#include "CdlgBookGrouping.h"
#include "CdlgCreateFax.h"
#include "CdlgImportReport.h"
#include "CdlgPeopleInfo.h"
#include "ClientFixture.h"
#include "ComposeLauncher.h"
#include "ContactFileExport.h"
#include "FaxNumberList.h"
#include "FileDialogs.h"
#include "GbkCodec.h"
#include "LocalContact.h"
#include "MessageSink.h"
#include "NormalizeFaxNumber.h"
#include "STU_dlgCreateData.h"
#include "ScriptedFileDialogs.h"
#include "VCardFile.h"

#include <QAction>
#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStatusBar>
#include <QTextCodec>
#include <QTextEdit>
#include <QTreeWidget>

namespace
{
// Acts on the next modal dialog of type T once the event loop runs.
template <typename T> void OnNextModal(std::function<void(T*)> act)
{
    // The action is posted with a zero delay, so it runs only once the event loop turns. That
    // happens inside the exec loop of the modal dialog the next call opens, which is why each
    // caller queues it before that call. The lookup is done at run time and not when queued.
    QTimer::singleShot(0,
                       [act]()
                       {
                           // activeModalWidget gives the topmost modal window. qobject_cast yields
                           // null when that window is of another type, and the action is then
                           // dropped, leaving the dialog to whatever else closes it.
                           auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
                           if (dialog != nullptr)
                               act(dialog);
                       });
}

// Answers the name prompt of Ctl_AddGroup with the given text. The caller must queue it before
// calling Ctl_AddGroup, or nothing answers the prompt.
void AnswerName(const QString& name)
{
    OnNextModal<QInputDialog>(
        [name](QInputDialog* d)
        {
            d->setTextValue(name);
            d->accept();
        });
}

// Runs the grouping dialog that the move commands open. The item whose Qt::UserRole equals role is
// made current, then OK is pressed.
void PickInGrouping(int role)
{
    OnNextModal<CdlgBookGrouping>(
        [role](CdlgBookGrouping* d)
        {
            QTreeWidget* tree = d->ui.tree_BookGrouping;
            // Every item is visited, so when several share the role the last one in the walk stays
            // current. When none matches, the current item is left as it was, and OK is still
            // pressed.
            for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
                if ((*it)->data(0, Qt::UserRole).toInt() == role)
                    tree->setCurrentItem(*it);
            d->ui.btn_OK->click();
        });
}

// Walks the tree in pre-order and returns the first item whose Qt::UserRole data equals role.
// Returns null when none does. An item with no data reads as 0 through toInt, so a role of 0 would
// match it.
QTreeWidgetItem* FindItem(QTreeWidget* tree, int role)
{
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == role)
            return *it;
    return nullptr;
}

std::string Gbk(const char* utf8)
{
    // Turns a UTF-8 literal into the GBK byte string that the database calls and BOOK_* fields of
    // this file take and return. It is used for names written to the database and for names
    // compared against it.
    return GbkCodec::FromUnicode(QString::fromUtf8(utf8));
}

// Calls look as each message box and each import report window comes up,
// and hands the box on to the recorder next.
class ShownWatch : public QObject, public IMessageRecorder
{
public:
    // The filter is installed on the whole application, so any window's Show event reaches
    // eventFilter. Taking over as the MessageSink recorder routes every message box through Record
    // as well. The watch must be built before the import starts and must go before m_next does.
    ShownWatch(IMessageRecorder& next, std::function<void()> look)
        : m_next(next), m_look(std::move(look))
    {
        qApp->installEventFilter(this);
        MessageSink::Instance().SetRecorder(this);
    }
    // Hands the recorder back to the one wrapped, so boxes after the watch's scope are recorded as
    // before.
    ~ShownWatch() override { MessageSink::Instance().SetRecorder(&m_next); }

    QMessageBox::StandardButton Record(QMessageBox::Icon icon, const QString& title,
                                       const QString& text,
                                       QMessageBox::StandardButtons buttons) override
    {
        // look runs first, while the box is about to show. After that the call is forwarded, so
        // the wrapped recorder still keeps the text and returns its scripted answer.
        m_look();
        return m_next.Record(icon, title, text, buttons);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only a report window's own Show event counts. Events of its child widgets are passed
        // over, because watched is then not a CdlgImportReport.
        if (event->type() == QEvent::Show && qobject_cast<CdlgImportReport*>(watched) != nullptr)
            m_look();
        // Returning false lets every event go on to its receiver, so the watch observes without
        // changing behaviour.
        return false;
    }

private:
    // A reference, not a copy: the recorder must outlive the watch, and the fixture's recorder
    // does in the one use below.
    IMessageRecorder& m_next;
    std::function<void()> m_look;
};
} // namespace

// Drives the address book window on a database that init rebuilds for every test function. Slots
// call the window's handlers directly, and they answer its dialogs through OnNextModal and the
// scripted message recorder.
class TestCdlgAddressBook : public QObject
{
    Q_OBJECT

private:
    // Rebuilt in init and dropped in cleanup, so no groups or contacts carry over from one test
    // function to the next.
    std::unique_ptr<ClientFixture> f;
    CObjAddressBookDB* db = nullptr;
    // Owned here. Tests that need the tree to show freshly added groups delete it and build a new
    // one, because the window reads its groups when built.
    CdlgAddressBook* book = nullptr;

    // Stores a contact with an empty company and returns the id AddLocalContact gives. Later code
    // uses that id to find the row and to fetch the stored record.
    int AddPeople(int groupID, const char* name, const char* fax, int bookType = BOOK_PERSONAL)
    {
        return AddLocalContact(*db, groupID, name, fax, "", bookType);
    }

    // With a role that no item has, FindItem gives null, and setCurrentItem(nullptr) then leaves
    // no group current.
    void SelectGroup(int role)
    {
        book->ui.tree_PeopleGroup->setCurrentItem(FindItem(book->ui.tree_PeopleGroup, role));
    }

    QStringList ListNames() const
    {
        // The names are sorted so that the comparison does not depend on the list's sort column or
        // order.
        QStringList names;
        for (int i = 0; i < book->ui.tree_PeopleList->topLevelItemCount(); ++i)
            names << book->ui.tree_PeopleList->topLevelItem(i)->text(0);
        names.sort();
        return names;
    }

    // The column's texts as the list shows them, top to bottom.
    QStringList ShownColumn(int column) const
    {
        QStringList texts;
        for (int i = 0; i < book->ui.tree_PeopleList->topLevelItemCount(); ++i)
            texts << book->ui.tree_PeopleList->topLevelItem(i)->text(column);
        return texts;
    }

    // Returns the status bar's current text; the book writes counts and refusals there.
    QString Status() const { return book->ui.statusbar->currentMessage(); }

    // The states come back in the order the actions were listed, so a row like {false, true,
    // false, false} reads against that list.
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
        // A fresh fixture each time, logged in as the demo user. The book opened here must be the
        // first one, which NoFirst being false shows.
        f = std::make_unique<ClientFixture>();
        QVERIFY(f->LoginDemo());
        db = f->hub->GetAddressBookDB();
        QVERIFY(db != nullptr && db->IsOpen());
        book = new CdlgAddressBook(*f->control->Book(), f->window.get());
        QVERIFY(!book->property("NoFirst").toBool());
    }

    void cleanup()
    {
        // The book is deleted before the fixture, since it was built on f->control->Book(). The
        // compose opener is cleared because recipientsInSelectionOrder installs one capturing a
        // local list, which must not outlive its test.
        delete book;
        book = nullptr;
        SetComposeOpener({});
        f.reset();
    }

    void secondOpeningLeavesOneBook()
    {
        // A second window while one is open marks itself NoFirst and asks to be deleted later.
        QPointer<CdlgAddressBook> second =
            new CdlgAddressBook(*f->control->Book(), f->window.get());
        QVERIFY(second->property("NoFirst").toBool());
        // Runs the pending deferred deletes now, without a full event loop turn, so the QPointer
        // can be checked at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(second.isNull());
        // OpenBook still reports the first window, and after that window goes it reports none.
        QCOMPARE(CdlgAddressBook::OpenBook(), book);
        delete book;
        book = nullptr;
        QCOMPARE(CdlgAddressBook::OpenBook(), nullptr);
    }

    void enablingFollowsCurrentItem()
    {
        // Added before the book is rebuilt, so the new window's tree holds the group.
        const int group = db->AddGroup(1, Gbk("客户"), BOOK_PERSONAL);
        delete book;
        book = new CdlgAddressBook(*f->control->Book(), f->window.get());
        auto& u = book->ui;
        const auto groupCommands = {u.CtlAddPeople, u.CtlTbarAddGroup, u.CtlTbarDelGroup,
                                    u.action_ImportAddress};
        // With no current item, none of the four group commands is on. The personal root allows
        // only adding a group, and a group of it allows all four.
        QCOMPARE(Enabled(groupCommands), (QList<bool>{false, false, false, false}));
        SelectGroup(BOOK_ROLE_PERSONAL_ROOT);
        QCOMPARE(Enabled(groupCommands), (QList<bool>{false, true, false, false}));
        SelectGroup(group);
        QCOMPARE(Enabled(groupCommands), (QList<bool>{true, true, true, true}));

        AddPeople(group, "甲", "02011112222");
        // Leaving the group and coming back reloads the list, which then shows 甲. The three list
        // commands stay off until a row is selected.
        SelectGroup(BOOK_ROLE_PERSONAL_ROOT);
        SelectGroup(group);
        const auto listCommands = {u.CtlTbarSeeOrModifyPeople, u.CtlTbarDelPeople,
                                   u.CtlTbarCreateFax};
        QCOMPARE(Enabled(listCommands), (QList<bool>{false, false, false}));
        u.tree_PeopleList->topLevelItem(0)->setSelected(true);
        QCOMPARE(Enabled(listCommands), (QList<bool>{true, true, true}));

        // Moving into a search turns every group command off again.
        book->Ctl_Search();
        QCOMPARE(Enabled(groupCommands), (QList<bool>{false, false, false, false}));
    }

    void groupNameLength_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal"); // empty: stored
        // 15 characters is the longest name stored; one more, or none at all, is refused with its
        // own status text.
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
        // The name is looked up in GBK under parent 1, the same way the groups of this file are
        // added.
        const bool found = db->FindGroup(1, GbkCodec::FromUnicode(name)) > 0;
        QCOMPARE(found, stored);
        // The first top-level item gains a child only when the name was stored: 1 child for the
        // 15-character name, 0 for the others.
        QCOMPARE(book->ui.tree_PeopleGroup->topLevelItem(0)->childCount(), stored ? 1 : 0);
        if (!stored)
            QCOMPARE(Status(), refusal);
    }

    // Deleting contacts asks first, with buttons that say what they do, and
    // the count in the status bar follows.
    void deletingContactsAsksFirst_data()
    {
        // Kept as an int in the table and cast back when scripted at the answer below.
        QTest::addColumn<int>("answer"); // a QMessageBox::StandardButton
        QTest::addColumn<QStringList>("left");
        // Ok deletes the two selected contacts and leaves 王五; Cancel keeps all three.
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
        // No parent widget here, unlike the book of init.
        book = new CdlgAddressBook(*f->control->Book(), nullptr);
        SelectGroup(group);
        QTreeWidget* people = book->ui.tree_PeopleList;
        // Every row except 王五 is selected, so the question names 2 contacts.
        for (int i = 0; i < people->topLevelItemCount(); ++i)
            people->topLevelItem(i)->setSelected(people->topLevelItem(i)->text(0) !=
                                                 QStringLiteral("王五"));
        f->messages.SetNextAnswer(QMessageBox::StandardButton(answer));
        book->ui.CtlTbarDelPeople->trigger();
        QCOMPARE(f->messages.Texts(), QStringList{QStringLiteral("确定要删除选中的2个联系人吗?")});
        QCOMPARE(f->messages.ButtonTexts(),
                 (QList<QStringList>{{QStringLiteral("删除"), QStringLiteral("取消")}}));
        QCOMPARE(ListNames(), left);
        // The status count follows what is left, e.g. 号码数量:1个 after 删除 and 号码数量:3个 after 取消. The
        // row count in tb_People for the group must agree.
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
        book = new CdlgAddressBook(*f->control->Book(), nullptr);
        SelectGroup(group);
        // Only the first question gets Cancel. The second is left to the recorder's default, and
        // the group is expected gone after it.
        f->messages.SetNextAnswer(QMessageBox::Cancel);
        book->ui.CtlTbarDelGroup->trigger();
        QVERIFY(db->FindGroup(1, Gbk("客户")) > 0);
        // Made current again before the second delete, so the command acts on the same group.
        SelectGroup(group);
        book->ui.CtlTbarDelGroup->trigger();
        QVERIFY(db->FindGroup(1, Gbk("客户")) <= 0);
        QCOMPARE(f->messages.ButtonTexts(),
                 (QList<QStringList>{{QStringLiteral("删除"), QStringLiteral("取消")},
                                     {QStringLiteral("删除"), QStringLiteral("取消")}}));
    }

    // A second top-level group named 客户 is refused.
    void duplicateGroupAndSubgroupRefused()
    {
        const int top = db->AddGroup(1, Gbk("客户"), BOOK_PERSONAL);
        const int sub = db->AddGroup(top, Gbk("北京"), BOOK_PERSONAL);
        delete book;
        book = new CdlgAddressBook(*f->control->Book(), nullptr);
        SelectGroup(BOOK_ROLE_PERSONAL_ROOT);
        AnswerName(QStringLiteral("客户"));
        book->Ctl_AddGroup();
        // Adding under a subgroup queues no name answer, so the window must refuse before it
        // prompts, or the prompt would be left unanswered.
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
        // The subgroup is named with exactly 15 characters, the longest groupNameLength shows to
        // be stored. The contact's fax number has 16 digits.
        const int sub = db->AddGroup(top, Gbk("一二三四五六七八九十一二三四五"), BOOK_PERSONAL);
        QVERIFY(sub > 0);
        AddPeople(sub, "张三", "0123456789012345");
        delete book;
        book = new CdlgAddressBook(*f->control->Book(), nullptr);
        // Shown, so that the views have real sizes to measure.
        book->show();
        SelectGroup(sub);
        QTreeWidget* groups = book->ui.tree_PeopleGroup;
        QTreeWidget* people = book->ui.tree_PeopleList;
        QCOMPARE(people->topLevelItemCount(), 1);
        const QModelIndex name = groups->currentIndex();
        // The name's right edge is its visual left plus its size hint width; it must fit within
        // the viewport, or the check fails with both numbers.
        const int nameEnd =
            groups->visualRect(name).left() + groups->sizeHintForIndex(name).width();
        QVERIFY2(
            nameEnd <= groups->viewport()->width(),
            qPrintable(QStringLiteral("%1 > %2").arg(nameEnd).arg(groups->viewport()->width())));
        const QModelIndex fax = people->model()->index(0, 1);
        // The fax cell's hint must fit its column. The name column keeps its width of 260.
        QVERIFY(people->sizeHintForIndex(fax).width() <= people->columnWidth(1));
        QCOMPARE(people->columnWidth(0), 260);
    }

    void groupMoves()
    {
        // Both parents hold a subgroup named 同名, which sets up the same-name refusal.
        const int a = db->AddGroup(1, Gbk("甲组"), BOOK_PERSONAL);
        const int aSub = db->AddGroup(a, Gbk("同名"), BOOK_PERSONAL);
        const int b = db->AddGroup(1, Gbk("乙组"), BOOK_PERSONAL);
        const int bSub = db->AddGroup(b, Gbk("同名"), BOOK_PERSONAL);
        delete book;
        book = new CdlgAddressBook(*f->control->Book(), nullptr);

        // The move of a, which has a subgroup, is refused before any dialog, so no PickInGrouping
        // is queued for it.
        SelectGroup(a); // has a subgroup
        book->act_MoveGpToGroup();
        // The move of bSub under a is refused, because a already holds a 同名. bSub's parent stays
        // b, as the lookup below confirms.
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
        // Chosen as the target, the personal root makes aSub a top-level group. Its stored parent
        // becomes 1, the parent id given to every top-level group in this file, and its tree item
        // moves under the item holding 1.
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
        book = new CdlgAddressBook(*f->control->Book(), nullptr);
        SelectGroup(group);
        // The row is found by the contact id in Qt::UserRole, since the list's row order is not
        // relied on.
        for (int i = 0; i < book->ui.tree_PeopleList->topLevelItemCount(); ++i)
            if (book->ui.tree_PeopleList->topLevelItem(i)->data(0, Qt::UserRole).toInt() == second)
                book->ui.tree_PeopleList->setCurrentItem(book->ui.tree_PeopleList->topLevelItem(i));
        OnNextModal<CdlgPeopleInfo>(
            [](CdlgPeopleInfo* d)
            {
                // Setting both the name and the number to 甲's is refused as a duplicate. 乙 keeps
                // its old name and number in the database.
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
        // Only the number is changed this time, with the name left 乙. This is accepted with no new
        // message, so only a matching name and number together count as a duplicate.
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
        // The apostrophe, % and _ must match only themselves; a_b must not find axb.
        QTest::newRow("apostrophe") << QStringLiteral("O'Brien") << QStringList{"O'Brien"};
        QTest::newRow("percent only matches itself")
            << QStringLiteral("%") << QStringList{"百分之100%"};
        QTest::newRow("underscore only matches itself")
            << QStringLiteral("a_b") << QStringList{"a_b"};
        // 0755 matches fax numbers, and finds both the personal and the public contact.
        QTest::newRow("public and personal")
            << QStringLiteral("0755") << QStringList{"O'Brien", "公共"};
        // An empty search lists all five contacts.
        QTest::newRow("empty lists all")
            << QString() << QStringList{"O'Brien", "a_b", "axb", "公共", "百分之100%"};
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        // The book is not rebuilt after these inserts, so the search reads them from the database
        // when it runs.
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
        // The count is that of the matches, e.g. 号码数量:1个 for a_b and 号码数量:5个 for the empty search.
        QCOMPARE(Status(), QStringLiteral("号码数量:%1个").arg(found.size()));
        // A search makes the search root the current group, and choosing a group removes that root
        // again.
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
        book = new CdlgAddressBook(*f->control->Book(), nullptr);
        SelectGroup(group);
        QList<STU_dlgCreateData> opened;
        // Records each compose request instead of opening a window.
        SetComposeOpener([&opened](const STU_dlgCreateData& d) { opened << d; });
        QTreeWidget* list = book->ui.tree_PeopleList;
        // Shown as C, B, A but selected as A, B, C below, so the recipients text follows the
        // selection order and not the row order.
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
        // The name C;<x> arrives as Cx: its ;, < and > are dropped, so each recipient still splits
        // into exactly one number.
        QCOMPARE(opened[0].strCalled,
                 QStringLiteral("A<02000000123>;B<02000000456>;Cx<02000000789>;"));
        QCOMPARE(opened[0].nPoolType, 0xffff);
        // SplitFaxNumbers of that text gives back the three numbers in the same order.
        QCOMPARE(SplitFaxNumbers(opened[0].strCalled),
                 (QStringList{"02000000123", "02000000456", "02000000789"}));
    }

    // Closing the book leaves an unsent fax's window open.
    void composeWindowOutlivesTheBook()
    {
        const int group = db->AddGroup(1, Gbk("客户"), BOOK_PERSONAL);
        AddPeople(group, "A", "02000000123");
        delete book;
        book = new CdlgAddressBook(*f->control->Book(), nullptr);
        SelectGroup(group);
        QCOMPARE(book->ui.tree_PeopleList->topLevelItemCount(), 1);
        book->ui.tree_PeopleList->topLevelItem(0)->setSelected(true);
        book->ui.CtlTbarCreateFax->trigger();
        QPointer<CdlgCreateFax> compose;
        // The compose window is found among the top-level widgets, because the trigger opens a
        // real one here.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<CdlgCreateFax*>(window))
                compose = found;
        QVERIFY(compose);
        // Having no parent, the window is not deleted along with the book.
        QVERIFY(compose->parentWidget() == nullptr);
        QVERIFY(compose->ui.edt_AddressSum->toPlainText().contains(QStringLiteral("02000000123")));
        // book is cleared first, so cleanup does not delete a window that closing deletes itself.
        QPointer<CdlgAddressBook> closing = book;
        book = nullptr;
        closing->close();
        // QTRY_VERIFY keeps the loop running until the window's deletion has happened.
        QTRY_VERIFY(closing.isNull());
        QVERIFY(compose);
        // Deleted here, because nothing else owns it.
        delete compose;
    }

    // The toolbar's 导入 through the file dialog, as the user does it: the
    // report window it leaves (null when none).
    CdlgImportReport* ImportThroughButton(const QString& path)
    {
        // The scripted answer is given to the file dialog the trigger opens. The object lives
        // until the import has ended.
        ScriptedFileDialogs dialogs;
        dialogs.AnswerNext(path);
        book->ui.action_ImportAddress->trigger();
        // The button returns while the import may still be running, so the report only exists
        // after the wait.
        WaitForImports();
        return LastReport();
    }

    // Imports run off the window's thread: their end, within a bound.
    void WaitForImports() const
    {
        // Polls for up to 30000 ms. A failing QVERIFY here returns from this helper only, and the
        // failure is still recorded for the running test.
        QVERIFY(QTest::qWaitFor([this] { return !book->IsImporting(); }, 30000));
    }

    CdlgImportReport* LastReport() const
    {
        // The last report findChildren gives, or null when the book has none, which callers take
        // as no report shown.
        const auto reports = book->findChildren<CdlgImportReport*>();
        return reports.isEmpty() ? nullptr : reports.last();
    }

    static QStringList ReportRows(const CdlgImportReport* report)
    {
        // One entry per left-out row; blank lines are skipped.
        return report->refusedRows->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // "name|fax|company|mobile" of each contact of the group, sorted.
    QStringList GroupContacts(int group, bool withNote = false) const
    {
        QStringList rows;
        // Empty fields leave their separator, e.g. 张三|02012345678|甲公司| for a contact without a
        // mobile. Rows are sorted so the order of storing is not compared.
        for (const BOOK_PEOPLE_INFO& p : ContactFileExport::GroupPeople(*db, group))
        {
            QStringList fields;
            for (const std::string& text : {p.Name, p.FaxNum, p.CorpName, p.CellPhone})
                fields << GbkCodec::ToUnicode(text);
            if (withNote)
                fields << GbkCodec::ToUnicode(p.Remarks);
            rows << fields.join(QLatin1Char('|'));
        }
        rows.sort();
        return rows;
    }

    // Adds a top-level group, rebuilds the book so its tree shows the group, and makes it current.
    // Importing needs that, as droppedFileImports shows.
    int NewGroupShown(const char* name)
    {
        const int group = db->AddGroup(1, Gbk(name), BOOK_PERSONAL);
        delete book;
        book = new CdlgAddressBook(*f->control->Book(), nullptr);
        SelectGroup(group);
        return group;
    }

private slots:
    // Every row is accounted for: added, merged into the contact of the
    // same name and number (already in the book, or earlier in the file),
    // or left out with its reason in the report window.
    void importGbkCsvCounts()
    {
        // 已有 is stored before the book is rebuilt, so the file's last 已有 row merges into it.
        const int group = db->AddGroup(1, Gbk("导入"), BOOK_PERSONAL);
        AddPeople(group, "已有", "02099990000");
        delete book;
        book = new CdlgAddressBook(*f->control->Book(), nullptr);
        SelectGroup(group);
        // 12 rows, 7 added: 张三's number written twice more (dashes, +86)
        // and 已有, in the book already, are merged; no name and a number
        // that is none are left out. Two people at one office (钱七, 孙八),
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
        // Written in GBK; the Chinese titles and names must still be read as such.
        f->folder.WriteFile(QStringLiteral("contacts.csv"), GbkCodec::FromUnicodeBytes(csv));
        CdlgImportReport* report =
            ImportThroughButton(f->folder.Path() + QStringLiteral("contacts.csv"));
        QVERIFY(report != nullptr);
        QCOMPARE(Status(), QStringLiteral("添加7个，合并重复3个，未导入2个"));
        QCOMPARE(report->summary->text(),
                 QStringLiteral("“contacts.csv”：添加7个，合并重复3个，未导入2个"));
        QCOMPARE(ReportRows(report),
                 (QStringList{QStringLiteral("第7行 “02011112222”：没有姓名"),
                              QStringLiteral("第13行 吴十 “12345678901”：") +
                                  FaxNumberProblemText(FaxNumberProblem::NotMobile)}));
        // 8 rows: the 7 added plus 已有, which was there before the import.
        QCOMPARE(book->ui.tree_PeopleList->topLevelItemCount(), 8);
        QCOMPARE(ListNames().count(QStringLiteral("张三")), 1);
        QVERIFY(ListNames().contains(QStringLiteral("王,五")));
        QVERIFY(ListNames().contains(QStringLiteral("李四")));
        QVERIFY(ListNames().contains(QStringLiteral("孙八")));
        QVERIFY(ListNames().contains(QStringLiteral("周九")));
        QVERIFY(f->messages.Texts().isEmpty());
    }

    void importContactFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        // Each entry is split at | into a name and a fax number before the import.
        QTest::addColumn<QStringList>("existing"); // "name|fax" in the group first
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<QStringList>("contacts"); // "name|fax|company|mobile"
        // The contacts added with a number not marked as a fax, each named.
        QTest::addColumn<QStringList>("notMarked");

        // 传真号码 is taken as the fax column. Its spaces and dash are dropped from the stored number,
        // and the company and mobile columns fill their fields.
        QTest::newRow("CSV titled 传真号码, company and mobile")
            << "a.csv"
            << QByteArray("姓名,传真号码,公司,手机\r\n张三,020-1234 5678,甲公司,13800000001\r\n")
            << QStringList() << "添加1个，合并重复0个，未导入0个" << QStringList()
            << QStringList{"张三|02012345678|甲公司|13800000001"} << QStringList();
        // The row merges into the existing 张三 with the same number. The company it brings fills
        // the field the contact lacked, while the mobile stays empty.
        QTest::newRow("merged contact takes the fields it lacked")
            << "a.csv" << QByteArray("姓名,传真,公司\r\n张三,02012345678,甲公司\r\n")
            << QStringList{"张三|02012345678"} << "添加0个，合并重复1个，未导入0个" << QStringList()
            << QStringList{"张三|02012345678|甲公司|"} << QStringList();
        // As Thunderbird and Evolution write it: TYPE lists, a folded line,
        // several numbers of which the fax is taken; N alone names a card.
        QTest::newRow("vCard 3.0")
            << "contacts.vcf"
            << QByteArray(
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李四\r\nN:李;四;;;\r\n"
                   "ORG:乙公司;销售部\r\nTEL;TYPE=CELL:13900000002\r\n"
                   "TEL;TYPE=WORK,VOICE:020-87654321\r\nTEL;TYPE=WORK,FAX:020-87654322\r\n"
                   "END:VCARD\r\n"
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nN:王;五;;;\r\nTEL;TYPE=HOME:0755-1234567\r\n"
                   " 8\r\nEND:VCARD\r\n"
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:只有邮箱\r\nEMAIL:x@example.com\r\n"
                   "END:VCARD\r\n")
            << QStringList() << "添加2个（其中1个的号码没有标为传真），合并重复0个，未导入1个"
            << QStringList{"第16行 只有邮箱：没有传真号码"}
            << QStringList{"李四|02087654322|乙公司|13900000002", "王五|075512345678||"}
            << QStringList{"第10行 王五 “0755-12345678”：住宅电话，没有标为传真"};
        // The fax-typed URI is taken, and +86-21-5555-0002 is stored as 02155550002: the country
        // code goes, a leading 0 is put before the area code, and the dashes are dropped.
        QTest::newRow("vCard 4.0, tel: URIs")
            << "berg.vcf"
            << QByteArray("BEGIN:VCARD\nVERSION:4.0\nFN:Anna Berg\n"
                          "TEL;VALUE=uri;TYPE=\"voice,work\":tel:+86-21-5555-0001\n"
                          "TEL;VALUE=uri;TYPE=\"fax,work\";PREF=1:tel:+86-21-5555-0002\n"
                          "ORG:Berg GmbH\nEND:VCARD\n")
            << QStringList() << "添加1个，合并重复0个，未导入0个" << QStringList()
            << QStringList{"Anna Berg|02155550002|Berg GmbH|"} << QStringList();
        // A phone's 2.1 export: bare type words, quoted-printable UTF-8 with
        // a soft line break.
        QTest::newRow("vCard 2.1 quoted-printable")
            << "phone.vcf"
            << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\n"
                          "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E8=B5=B5;=E5=85=AD;;;\r\n"
                          "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E8=B5=B5=E5=85=AD=\r\n"
                          "=E5=85=88=E7=94=9F\r\n"
                          "TEL;CELL:13700000003\r\nTEL;WORK;FAX:0371-66667777\r\nEND:VCARD\r\n")
            << QStringList() << "添加1个，合并重复0个，未导入0个" << QStringList()
            << QStringList{"赵六先生|037166667777||13700000003"} << QStringList();
        QTest::newRow("vCard in GBK without CHARSET, named .csv")
            << "cards.csv"
            << GbkCodec::FromUnicodeBytes(QStringLiteral(
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:孙八\r\nTEL;TYPE=FAX:02088887777\r\nEND:"
                   "VCARD\r\n"
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:钱七\r\nTEL;TYPE=FAX:abc\r\nEND:VCARD\r\n"))
            << QStringList() << "添加1个，合并重复0个，未导入1个"
            << QStringList{QStringLiteral("第6行 钱七 “abc”：") +
                           FaxNumberProblemText(FaxNumberProblem::NotANumber)}
            << QStringList{"孙八|02088887777||"} << QStringList();
        // Cards of firms that give their office line and no fax: the line is
        // taken, and each such contact is named with its number to check.
        QTest::newRow("vCard without any fax number")
            << "office.vcf"
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:甲公司\r\n"
                          "TEL;TYPE=WORK,VOICE:020-11112222\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:乙公司\r\nTEL:0755-33334444\r\n"
                          "END:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:丙先生\r\nTEL;TYPE=CELL:13800000009\r\n"
                          "END:VCARD\r\n")
            << QStringList() << "添加3个（其中3个的号码没有标为传真），合并重复0个，未导入0个"
            << QStringList()
            << QStringList{"丙先生|13800000009||13800000009", "乙公司|075533334444||",
                           "甲公司|02011112222||"}
            << QStringList{"第1行 甲公司 “020-11112222”：工作电话，没有标为传真",
                           "第6行 乙公司 “0755-33334444”：电话，没有标为传真",
                           "第11行 丙先生 “13800000009”：手机，没有标为传真"};
        // Windows saves a vCard in UTF-16 with its byte-order mark.
        for (const char* codec : {"UTF-16LE", "UTF-16BE"})
            QTest::newRow(QByteArray("vCard in ") + codec)
                << "windows.vcf"
                << QByteArray(QByteArray(codec) == "UTF-16LE" ? "\xFF\xFE" : "\xFE\xFF") +
                       QTextCodec::codecForName(codec)->fromUnicode(
                           QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:周九\r\nORG:丁公司\r\n"
                                          "TEL;TYPE=WORK,FAX:010-55556666\r\nEND:VCARD\r\n"))
                << QStringList() << "添加1个，合并重复0个，未导入0个" << QStringList()
                << QStringList{"周九|01055556666|丁公司|"} << QStringList();
    }

    void importContactFile()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, existing);
        QFETCH(QString, summary);
        QFETCH(QStringList, refused);
        QFETCH(QStringList, contacts);
        QFETCH(QStringList, notMarked);
        // Each row starts on a new group, shown and current in a rebuilt book.
        const int group = NewGroupShown("导入");
        for (const QString& contact : existing)
            AddPeople(group, contact.section('|', 0, 0).toUtf8().constData(),
                      contact.section('|', 1, 1).toUtf8().constData());
        f->folder.WriteFile(file, content);
        CdlgImportReport* report = ImportThroughButton(f->folder.FilePath(file));
        QVERIFY(report != nullptr);
        QCOMPARE(Status(), summary);
        QCOMPARE(ReportRows(report), refused);
        QCOMPARE(report->notMarkedRows->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 notMarked);
        // 复制 is enabled only when there is a row to copy, refused or not marked as a fax.
        QCOMPARE(report->copyButton->isEnabled(), !refused.isEmpty() || !notMarked.isEmpty());
        QCOMPARE(GroupContacts(group), contacts);
        // The list must show what was stored, one row per contact.
        QCOMPARE(book->ui.tree_PeopleList->topLevelItemCount(), contacts.size());
    }

    void importSpreadsheet()
    {
        // Without a spreadsheet converter the test is skipped rather than failed.
        if (!IsOfficeInstalled())
            QSKIP("no spreadsheet converter");
        NewGroupShown("导入");
        // Three rows: a good one, a number of five digits, and one without a
        // number.
        CdlgImportReport* report =
            ImportThroughButton(QStringLiteral(FAX_SOURCE_DIR "/tests/core/data/contacts.xls"));
        QVERIFY(report != nullptr);
        // Of the three rows, one is added, and the five-digit number and the missing number are
        // left out.
        QCOMPARE(Status(), QStringLiteral("添加1个，合并重复0个，未导入2个"));
        QCOMPARE(ReportRows(report).size(), 2);
        QCOMPARE(ListNames(), QStringList(QStringLiteral("张三")));
    }

    // A file that gives nothing says why in a box titled for the import,
    // and adds nothing.
    void importRefusesFileWithoutFaxColumn_data()
    {
        // Each row is a file the import refuses as a whole, with the message expected.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("no 传真 column")
            << "bad.csv"
            << GbkCodec::FromUnicodeBytes(QStringLiteral("姓名,电话\r\n张三,02012345678\r\n"))
            << "“bad.csv”无法导入：文件第一行没有“传真”列";
        QTest::newRow("titles only") << "titles.csv" << QByteArray("姓名,传真\r\n")
                                     << "“titles.csv”无法导入：文件中没有联系人";
        QTest::newRow("vcf without cards")
            << "empty.vcf" << QByteArray("not a card\r\n")
            << "“empty.vcf”无法导入：文件中没有vCard名片（BEGIN:VCARD）";
    }

    void importRefusesFileWithoutFaxColumn()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        NewGroupShown("导入");
        f->folder.WriteFile(file, content);
        // No report window is left for a refused file, and the group stays empty.
        QVERIFY(ImportThroughButton(f->folder.FilePath(file)) == nullptr);
        QCOMPARE(f->messages.Texts(), QStringList{message});
        // The box's title names the import, whatever the reason given in its text.
        QCOMPARE(f->messages.Titles(), QStringList{QStringLiteral("导入联系人")});
        QCOMPARE(book->ui.tree_PeopleList->topLevelItemCount(), 0);
    }

    // The import's progress window is gone before its message box or report
    // window shows, whatever the file: a modal window left behind (shown by
    // its own timer) stood over the box and blocked its 确定.
    void importProgressGoesBeforeItsMessage_data()
    {
        QTest::addColumn<QString>("file");
        // An empty content stands for the sample spreadsheet, which is read from the source
        // folder.
        QTest::addColumn<QByteArray>("content"); // empty: the sample spreadsheet
        QTest::addColumn<bool>("reported");      // a report window, else a message box
        QTest::newRow("CSV") << "a.csv" << QByteArray("姓名,传真\r\n张三,02012345678\r\n") << true;
        QTest::newRow("CSV without a 传真 column")
            << "b.csv" << QByteArray("姓名,电话\r\n张三,02012345678\r\n") << false;
        QTest::newRow("spreadsheet") << "contacts.xls" << QByteArray() << true;
        QTest::newRow("spreadsheet that is none")
            << "c.xls" << QByteArray("\xD0\xCF\x11\xE0 no workbook", 16) << false;
        QTest::newRow("vCard") << "d.vcf"
                               << QByteArray("BEGIN:VCARD\r\nFN:甲\r\nTEL;TYPE=FAX:02011112222\r\n"
                                             "END:VCARD\r\n")
                               << true;
        QTest::newRow("vCard without cards")
            << "junk.vcf" << QByteArray("hello\r\nworld\r\n") << false;
    }

    void importProgressGoesBeforeItsMessage()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, reported);
        // Only the spreadsheet row needs the converter; the other rows always run.
        if (content.isEmpty() && !IsOfficeInstalled())
            QSKIP("no spreadsheet converter");
        NewGroupShown("导入");
        const QString path = content.isEmpty()
                                 ? QStringLiteral(FAX_SOURCE_DIR "/tests/core/data/contacts.xls")
                                 : f->folder.FilePath(file);
        if (!content.isEmpty())
            f->folder.WriteFile(file, content);
        // One entry per box or report shown, holding how many progress dialogs the book still had
        // at that moment.
        QList<int> progressLeft;
        {
            // The watch lives only for the inner block, so the recorder is handed back before the
            // counts below are read.
            const ShownWatch watch(
                f->messages,
                [&] { progressLeft << book->findChildren<QProgressDialog*>().size(); });
            QCOMPARE(ImportThroughButton(path) != nullptr, reported);
        }
        // A reported import shows no box; a refused one shows exactly one.
        QCOMPARE(f->messages.Texts().size(), reported ? 0 : 1);
        // Exactly one look took place, and it found no progress dialog left.
        QCOMPARE(progressLeft, QList<int>{0});
    }

    // The menu's 导入联系人 is the toolbar's 导入: enabled and working alike.
    void largeImportRunsOffTheWindowsThread_data()
    {
        // The same file is imported both times, once cancelled and once left to run.
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("left to finish") << false;
        QTest::newRow("cancelled") << true;
    }

    // A long table is read and stored off the window's thread, its progress
    // shown in a dialog that can cancel it; cancelled, the book is as it was.
    void largeImportRunsOffTheWindowsThread()
    {
        QFETCH(bool, cancelled);
        const int group = NewGroupShown("导入");
        // Big enough that the import is still running when the trigger returns.
        constexpr int kRows = 6000;
        QByteArray csv = GbkCodec::FromUnicodeBytes(QStringLiteral("姓名,传真\r\n"));
        // Each number is distinct, e.g. 010-60000000 for row 0 and 010-60005999 for row 5999, so
        // no row merges into another.
        for (int i = 0; i < kRows; ++i)
            csv += QStringLiteral("联系人%1,010-%2\r\n").arg(i).arg(60000000 + i).toUtf8();
        f->folder.WriteFile(QStringLiteral("many.csv"), csv);
        ScriptedFileDialogs dialogs;
        dialogs.AnswerNext(f->folder.FilePath(QStringLiteral("many.csv")));
        book->ui.action_ImportAddress->trigger();
        // Back in the window's loop with the import under way.
        QVERIFY(book->IsImporting());
        QProgressDialog* progress = book->findChild<QProgressDialog*>();
        QVERIFY(progress != nullptr);
        QCOMPARE(progress->windowTitle(), QStringLiteral("导入联系人"));
        if (cancelled)
        {
            // The dialog's only push button is expected to be 取消.
            auto* cancel = progress->findChild<QPushButton*>();
            QVERIFY(cancel != nullptr && cancel->text() == QStringLiteral("取消"));
            cancel->click();
        }
        WaitForImports();
        // Cancelled, no contact is stored and the message says the book is unchanged. Left to run,
        // all 6000 are stored and a report window remains.
        QCOMPARE(GroupContacts(group).size(), cancelled ? 0 : kRows);
        QCOMPARE(f->messages.Texts(),
                 cancelled
                     ? QStringList{QStringLiteral("“many.csv”无法导入：导入已取消，通讯录没有改变")}
                     : QStringList());
        QCOMPARE(LastReport() != nullptr, !cancelled);
    }

    void longListReadsAPageAtATime_data()
    {
        // The sort is applied before the list is filled, so the first page is read in that order.
        QTest::addColumn<bool>("search");
        QTest::addColumn<int>("sortColumn");
        QTest::addColumn<Qt::SortOrder>("order");
        QTest::newRow("group by name") << false << 0 << Qt::AscendingOrder;
        QTest::newRow("group by fax, descending") << false << 1 << Qt::DescendingOrder;
        QTest::newRow("search by name, descending") << true << 0 << Qt::DescendingOrder;
    }

    // A group or search of many contacts fills the list only as far as it is
    // scrolled; scrolled to its end it holds every contact once, in the
    // order chosen, the first rows shown being the first of that order.
    void longListReadsAPageAtATime()
    {
        QFETCH(bool, search);
        QFETCH(int, sortColumn);
        QFETCH(Qt::SortOrder, order);
        constexpr int kContacts = 1000;
        const int group = db->AddGroup(1, Gbk("大客户"), BOOK_PERSONAL);
        // One transaction around the 1000 inserts.
        db->BeginTransaction();
        for (int i = 0; i < kContacts; ++i)
        {
            // Fax numbers in an order of their own, unlike the names'.
            const QByteArray fax =
                QByteArray("010") + QByteArray::number(10000000 + i * 7919 % 100000);
            QVERIFY(
                AddPeople(
                    group,
                    QStringLiteral("客户%1").arg(i, 4, 10, QLatin1Char('0')).toUtf8().constData(),
                    fax.constData()) > 0);
        }
        QVERIFY(db->CommitTransaction());
        delete book;
        book = new CdlgAddressBook(*f->control->Book(), nullptr);
        book->show();
        // The window must be exposed before it can be measured, since only what a page holds is
        // read at first.
        QVERIFY(QTest::qWaitForWindowExposed(book));
        QTreeWidget* list = book->ui.tree_PeopleList;
        list->sortByColumn(sortColumn, order);
        if (search)
        {
            book->ui.edt_Sreach->setText(QStringLiteral("客户"));
            book->Ctl_Search();
        }
        else
            SelectGroup(group);

        const QStringList firstPage = ShownColumn(sortColumn);
        QVERIFY(!firstPage.isEmpty());
        // The first fill holds at most a quarter of the 1000 contacts. The status bar already
        // counts all 1000.
        QVERIFY2(firstPage.size() <= kContacts / 4, qPrintable(QString::number(firstPage.size())));
        QCOMPARE(Status(), QStringLiteral("号码数量:%1个").arg(kContacts));

        QScrollBar* scroll = list->verticalScrollBar();
        // Each pass lets queued work run, then scrolls to the end to ask for the next page. It
        // stops when all 1000 rows are in, or after 1000 passes.
        for (int tries = 0; tries < kContacts && list->topLevelItemCount() < kContacts; ++tries)
        {
            QCoreApplication::processEvents();
            scroll->setValue(scroll->maximum());
        }
        QCOMPARE(list->topLevelItemCount(), kContacts);
        QSet<int> ids;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            ids.insert(list->topLevelItem(i)->data(0, Qt::UserRole).toInt());
        // 1000 distinct ids in Qt::UserRole mean that no contact was listed twice.
        QCOMPARE(ids.size(), kContacts);
        // Rows loaded later come after the first page, which stays the first of the order chosen.
        QCOMPARE(ShownColumn(sortColumn).mid(0, firstPage.size()), firstPage);
        QCOMPARE(Status(), QStringLiteral("号码数量:%1个").arg(kContacts));
    }

    void importFromTheMenu()
    {
        QMenu* menu = book->menuBar()->findChild<QMenu*>(QStringLiteral("menu_File"));
        QVERIFY(menu != nullptr);
        QAction* entry = book->findChild<QAction*>(QStringLiteral("menu_Import"));
        QVERIFY(entry != nullptr && menu->actions().contains(entry));
        QVERIFY(book->ui.toolBar->actions().contains(book->ui.action_ImportAddress));
        // The menu entry is off while no group is current, just like the toolbar's 导入.
        QVERIFY(!entry->isEnabled());
        const int group = NewGroupShown("导入");
        // Fetched again, because NewGroupShown rebuilt the book and the earlier pointer belonged
        // to the deleted one.
        entry = book->findChild<QAction*>(QStringLiteral("menu_Import"));
        QVERIFY(entry->isEnabled());
        f->folder.WriteFile(QStringLiteral("one.vcf"),
                            "BEGIN:VCARD\r\nFN:甲\r\nTEL;TYPE=FAX:02011112222\r\nEND:VCARD\r\n");
        ScriptedFileDialogs dialogs;
        dialogs.AnswerNext(f->folder.FilePath(QStringLiteral("one.vcf")));
        entry->trigger();
        WaitForImports();
        // The open dialog's first filter offers *.vcf files.
        QVERIFY(dialogs.Filters().value(0).contains(QStringLiteral("*.vcf")));
        QCOMPARE(GroupContacts(group), QStringList{QStringLiteral("甲|02011112222||")});
    }

    void droppedFileImports_data()
    {
        QTest::addColumn<bool>("groupChosen");
        QTest::newRow("into the current group") << true;
        QTest::newRow("no group chosen") << false;
    }

    // A file dropped on the window is imported as 导入 would; with no group
    // of the personal book chosen, the box says to choose one.
    void droppedFileImports()
    {
        QFETCH(bool, groupChosen);
        const int group = db->AddGroup(1, Gbk("拖入"), BOOK_PERSONAL);
        delete book;
        book = new CdlgAddressBook(*f->control->Book(), nullptr);
        // Without a current group, the drop is refused with a message and nothing is stored.
        if (groupChosen)
            SelectGroup(group);
        f->folder.WriteFile(QStringLiteral("dropped.vcf"),
                            "BEGIN:VCARD\r\nFN:乙\r\nTEL;TYPE=FAX:02033334444\r\nEND:VCARD\r\n");
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(f->folder.FilePath(QStringLiteral("dropped.vcf")))});
        const QPoint middle = book->rect().center();
        QDragEnterEvent enter(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(book, &enter);
        // The drag must be accepted on enter, or the drop would not be offered.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(book, &drop);
        WaitForImports();
        if (groupChosen)
        {
            QVERIFY(LastReport() != nullptr);
            QCOMPARE(GroupContacts(group), QStringList{QStringLiteral("乙|02033334444||")});
            QVERIFY(f->messages.Texts().isEmpty());
        }
        else
        {
            QVERIFY(LastReport() == nullptr);
            QCOMPARE(GroupContacts(group), QStringList());
            QCOMPARE(f->messages.Texts(),
                     QStringList{QStringLiteral(
                         "“dropped.vcf”无法导入：请先在左侧选择要导入到的联系人组")});
        }
    }

    // 复制 puts the summary and every left-out row on the clipboard.
    void reportRowsCopy()
    {
        NewGroupShown("导入");
        // Both data rows are left out, one for a number that is none and one for having no name.
        f->folder.WriteFile(QStringLiteral("rows.csv"), "姓名,传真\r\n甲,abc\r\n,02011112222\r\n");
        CdlgImportReport* report =
            ImportThroughButton(f->folder.FilePath(QStringLiteral("rows.csv")));
        QVERIFY(report != nullptr);
        report->copyButton->click();
        const QStringList copied =
            QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Three lines: the summary first, then the two left-out rows in report order.
        QCOMPARE(copied.size(), 3);
        QCOMPARE(copied.at(0), report->summary->text());
        QCOMPARE(copied.mid(1), ReportRows(report));
    }

    void exportReadBack_data()
    {
        QTest::addColumn<QString>("file");
        // The fifth field is the note, which only the vCard file brings back.
        QTest::addColumn<QStringList>("contacts"); // "name|fax|company|mobile|note" read back
        // CSV carries the columns the import reads; vCard the note as well.
        QTest::newRow("CSV") << "out.csv"
                             << QStringList{"=SUM(1)|02011112222|||", "孙八|02088887777|||",
                                            "王,五|075512345678|丙\"公司\"|13800000009|"};
        QTest::newRow("vCard") << "out.vcf"
                               << QStringList{"=SUM(1)|02011112222|||", "孙八|02088887777|||",
                                              "王,五|075512345678|丙\"公司\"|13800000009|"
                                              "第一行\n第二行;分号,逗号\\斜杠"};
    }

    // 导出本组联系人 writes the group and its subgroups; the file read back
    // gives the same contacts (separators, quotes, a formula-like name and
    // line breaks kept).
    void exportReadBack()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, contacts);
        const int group = db->AddGroup(1, Gbk("客户"), BOOK_PERSONAL);
        const int subgroup = db->AddGroup(group, Gbk("华南"), BOOK_PERSONAL);
        const int other = db->AddGroup(1, Gbk("别组"), BOOK_PERSONAL);
        // The company carries quotes and the name a comma, and the mobile and the multi-line note
        // are added through UpdatePeople.
        const int wang = AddLocalContact(*db, group, "王,五", "075512345678", "丙\"公司\"");
        BOOK_PEOPLE_INFO p;
        QVERIFY(db->GetPeople(wang, &p));
        p.CellPhone = "13800000009";
        p.Remarks = Gbk("第一行\n第二行;分号,逗号\\斜杠");
        QVERIFY(db->UpdatePeople(wang, p));
        AddPeople(group, "=SUM(1)", "02011112222");
        AddPeople(subgroup, "孙八", "02088887777");
        // 外人 sits in another group and must not be exported, which leaves the 3 of the status
        // text.
        AddPeople(other, "外人", "02099998888");
        delete book;
        book = new CdlgAddressBook(*f->control->Book(), nullptr);
        SelectGroup(group);

        ScriptedFileDialogs dialogs;
        dialogs.AnswerNext(f->folder.FilePath(file));
        const QString start = FileDialogs::Instance().StartFolder();
        book->ui.action_ExportGroup->trigger();
        // The group's name proposed in the start folder.
        QCOMPARE(dialogs.Dirs(), QStringList{QDir(start).filePath(QStringLiteral("客户.csv"))});
        // The status names the file as chosen, e.g. 已导出3个联系人到“out.csv”.
        QCOMPARE(Status(), QStringLiteral("已导出3个联系人到“%1”").arg(file));

        // The originals are removed from both groups before the file is read back into the new
        // group 回读.
        QVERIFY(db->DeletePeopleOfGroup(group));
        QVERIFY(db->DeletePeopleOfGroup(subgroup));
        const int readBack = NewGroupShown("回读");
        QVERIFY(ImportThroughButton(f->folder.FilePath(file)) != nullptr);
        // All three come back as added, none merged or left out.
        QCOMPARE(Status(), QStringLiteral("添加3个，合并重复0个，未导入0个"));
        QCOMPARE(GroupContacts(readBack, true), contacts);
    }

    // 导出全部联系人 takes every group of the personal book.
    void exportAllTakesEveryGroup()
    {
        // Two groups, one contact each, with the book left at its initial state.
        AddPeople(db->AddGroup(1, Gbk("甲组"), BOOK_PERSONAL), "甲", "02011112222");
        AddPeople(db->AddGroup(1, Gbk("乙组"), BOOK_PERSONAL), "乙", "02033334444");
        ScriptedFileDialogs dialogs;
        dialogs.AnswerNext(f->folder.FilePath(QStringLiteral("all.vcf")));
        book->ui.action_ExportAll->trigger();
        QStringList names;
        for (const VCardContact& card :
             VCardFile::Read(f->folder.ReadFile(QStringLiteral("all.vcf"))))
            names << card.name + QLatin1Char('|') + card.fax;
        // Sorting puts 乙 (U+4E59) before 甲 (U+7532), which gives the order expected.
        names.sort();
        QCOMPARE(names,
                 (QStringList{QStringLiteral("乙|02033334444"), QStringLiteral("甲|02011112222")}));
    }
};

// Builds the application and runs each test slot; the moc include is needed because the Q_OBJECT
// class is declared in this file.
QTEST_MAIN(TestCdlgAddressBook)
#include "TestCdlgAddressBook.moc"
