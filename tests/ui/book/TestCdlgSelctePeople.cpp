// The recipient picker on the logged-in demo user's address book.

#include "BookGroupTree.h"
#include "CObjAddressBookDB.h"
#include "CdlgSelctePeople.h"
#include "ClientFixture.h"
#include "GbkCodec.h"
#include "LocalContact.h"
#include "XQTreeWidget.h"

#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

// init() logs in the demo user and gives the personal root (group 1) the contact 根. It also adds a
// 客户 group under that root holding Alice and Bob, so the tests can tell the root's contacts from a
// subgroup's.
class TestCdlgSelctePeople : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ClientFixture> f;
    // Taken from the fixture's hub in init and used only while f lives.
    CObjAddressBookDB* db = nullptr;
    // The id that AddGroup returned for 客户.
    int group = 0;

    void Add(int groupID, const char* name, const char* fax)
    {
        // A QVERIFY failing here returns from this helper only, yet the test is still marked as
        // failed.
        QVERIFY(AddLocalContact(*db, groupID, name, fax) != 0);
    }

    static void ChooseGroup(CdlgSelctePeople& picker, int role)
    {
        QTreeWidget* tree = picker.m_pGroupTree;
        for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == role)
            {
                tree->setCurrentItem(*it);
                // The combo box is pointed at the same model position as the tree's current item:
                // the root index is the item's parent and the current index is its row. The
                // picker's contact list follows that choice.
                picker.ui.combo_Groupview->setRootModelIndex(tree->currentIndex().parent());
                picker.ui.combo_Groupview->setCurrentIndex(tree->currentIndex().row());
            }
    }

    static QStringList Rows(QTreeWidget* list)
    {
        QStringList rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows << list->topLevelItem(i)->text(0);
        return rows;
    }

private slots:
    void init()
    {
        f = std::make_unique<ClientFixture>();
        QVERIFY(f->LoginDemo());
        db = f->hub->GetAddressBookDB();
        // The parent id 1 is the group that 根 is added to below.
        group = db->AddGroup(1, GbkCodec::FromUnicode(QStringLiteral("客户")), BOOK_PERSONAL);
        Add(1, "根", "02000000001");
        Add(group, "Alice", "02000000002");
        Add(group, "Bob", "02000000003");
    }

    void cleanup() { f.reset(); }

    void moveButtonsPointTheWayTheyMove_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("picture");
        QTest::newRow("add the picked ones") << "btn_AddSelPeople" << "sel_SelToRight.png";
        QTest::newRow("add all") << "btn_AddAll" << "sel_AllToright.png";
        QTest::newRow("remove the picked ones") << "btn_RemoveSelPeople" << "sel_selToLeft.png";
        QTest::newRow("remove all") << "btn_RemoveAll" << "sel_AllToLeft.png";
    }

    void moveButtonsPointTheWayTheyMove()
    {
        QFETCH(QString, button);
        QFETCH(QString, picture);
        CdlgSelctePeople picker(*f->control->Book(), nullptr);
        auto* shown = picker.findChild<QPushButton*>(button);
        QVERIFY(shown != nullptr);
        // Both icons are drawn at one size so that their images can be compared pixel for pixel.
        const QSize size(60, 25);
        const QImage expected =
            QIcon(QStringLiteral(":/png_selectPeople/Resources/png_selectPeople/") + picture)
                .pixmap(size)
                .toImage();
        // Guards against a missing resource, since two null images would compare equal.
        QVERIFY(!expected.isNull());
        QCOMPARE(shown->icon().pixmap(size).toImage(), expected);
    }

    void groupsListOnlyTheirOwnContacts()
    {
        CdlgSelctePeople picker(*f->control->Book(), nullptr);
        // No contact is listed until a group is chosen.
        QCOMPARE(picker.ui.tree_Book->topLevelItemCount(), 0);
        ChooseGroup(picker, BOOK_ROLE_PERSONAL_ROOT);
        QCOMPARE(Rows(picker.ui.tree_Book), QStringList(QStringLiteral("根")));
        ChooseGroup(picker, group);
        // The 客户 group lists Alice and Bob only, without the root's 根.
        QCOMPARE(picker.ui.tree_Book->topLevelItemCount(), 2);
    }

    void addingTwiceOrInOtherCaseKeepsOneRow()
    {
        CdlgSelctePeople picker(*f->control->Book(), nullptr);
        // Each "name<fax>;" entry becomes one selected row, so two entries give two rows.
        picker.SetSelected(QStringLiteral("ALICE<02000000002>;X<02011112222>;"));
        QCOMPARE(Rows(picker.ui.tree_Select).size(), 2);
        ChooseGroup(picker, group);
        QVERIFY(!picker.ui.btn_AddSelPeople->isEnabled());
        picker.ui.btn_AddAll->click();
        picker.ui.btn_AddAll->click();
        // Three rows remain: ALICE, X and Bob. Alice matches ALICE in spite of the case, and the
        // second AddAll adds nothing.
        QCOMPARE(picker.ui.tree_Select->topLevelItemCount(), 3);
        QVERIFY(picker.GetSelected().contains(QStringLiteral("Bob<02000000003>;")));
        picker.ui.btn_RemoveAll->click();
        QCOMPARE(picker.GetSelected(), QString());
    }

    void pointerClearedWhenClosed()
    {
        {
            CdlgSelctePeople picker(*f->control->Book(), nullptr);
            // While a picker exists, the global points at it.
            QCOMPARE(g_pSelectPeople, &picker);
            QTimer::singleShot(0, &picker, [&picker]() { picker.ui.btn_Ok->click(); });
            // The timer fires once exec's loop is running and clicks Ok, which ends exec with 2;
            // after the picker is destroyed the global is cleared.
            QCOMPARE(picker.exec(), 2);
        }
        QCOMPARE(g_pSelectPeople, nullptr);
    }
};

QTEST_MAIN(TestCdlgSelctePeople)
#include "TestCdlgSelctePeople.moc"
