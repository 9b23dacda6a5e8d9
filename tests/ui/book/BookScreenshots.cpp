// Pictures for a look by eye: the address book with groups and contacts,
// the same book after a contact import, the contact editor, the group
// picker, the recipient picker, the number import window and the
// marketing-target picker with the demo server's lists. Development only.
// Usage: BookScreenshots OUTDIR

#include "BookGroupTree.h"
#include "CObjAddressBookDB.h"
#include "CdlgAddressBook.h"
#include "CdlgBookGrouping.h"
#include "CdlgImportNumber.h"
#include "CdlgImportReport.h"
#include "CdlgMarketingTree.h"
#include "CdlgPeopleInfo.h"
#include "CdlgSelctePeople.h"
#include "ClientFixture.h"
#include "ContactFileImport.h"
#include "GbkCodec.h"
#include "LocalContact.h"

#include <QStatusBar>
#include <QTreeWidget>
#include <QtTest>

namespace
{
std::string Gbk(const char* utf8)
{
    // Names reach the address book database as GBK std::string, so UTF-8 literals are converted
    // here.
    return GbkCodec::FromUnicode(QString::fromUtf8(utf8));
}

void Select(CdlgAddressBook& book, int role)
{
    // Makes current every item whose user-role data equals role, the group id; with several
    // matches the last one wins, and with none the current item is left as it was.
    for (QTreeWidgetItemIterator it(book.ui.tree_PeopleGroup); *it != nullptr; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == role)
            book.ui.tree_PeopleGroup->setCurrentItem(*it);
}

void Save(QWidget& window, const QString& file)
{
    // Showing the window and processing events once lets layout and painting happen before grab()
    // renders it to the PNG.
    window.show();
    QCoreApplication::processEvents();
    window.grab().save(file);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    ClientFixture f;
    // Each failed step returns 1, so a calling script can tell that pictures are missing.
    if (!f.LoginDemo())
        return 1;
    CObjAddressBookDB* db = f.hub->GetAddressBookDB();
    // Groups go under parent 1; each returned id serves both as a parent for subgroups and as the
    // role Select() matches.
    const int customers = db->AddGroup(1, Gbk("客户"), BOOK_PERSONAL);
    db->AddGroup(customers, Gbk("北京客户"), BOOK_PERSONAL);
    db->AddGroup(customers, Gbk("一二三四五六七八九十一二三四五"), BOOK_PERSONAL);
    const int suppliers = db->AddGroup(1, Gbk("供应商"), BOOK_PERSONAL);
    const int zhang =
        AddLocalContact(*db, customers, "张三", "02012345678", "北京远航贸易有限公司");
    AddLocalContact(*db, customers, "李四", "075587654321", "深圳华南电子");
    AddLocalContact(*db, customers, "O'Brien", "02188886666", "Shanghai Trading Co.");
    AddLocalContact(*db, suppliers, "王五", "057188889999", "杭州纸业");

    auto* book = new CdlgAddressBook(*f.control->Book(), nullptr);
    Select(*book, customers);
    // Selecting the first contact of the current group puts a highlighted row in the picture.
    book->ui.tree_PeopleList->topLevelItem(0)->setSelected(true);
    Save(*book, out + QStringLiteral("/addressbook.png"));

    Select(*book, suppliers);
    f.folder.WriteFile(
        QStringLiteral("import.csv"),
        GbkCodec::FromUnicodeBytes(QStringLiteral(
            "姓名,传真号码\r\n赵六,020-8888 7777\r\n钱七,13812345678\r\n孙八,12345\r\n")));
    book->ImportFile(f.folder.Path() + QStringLiteral("/import.csv"));
    // The import runs while events are processed; the program waits until IsImporting() is false,
    // and after 30 s it gives up with exit code 1.
    if (!QTest::qWaitFor([book] { return !book->IsImporting(); }, 30000))
        return 1;
    Save(*book, out + QStringLiteral("/addressbook_import.png"));
    // A phone's vCard export: a card without a number and one with a
    // number that is none are left out and listed; a firm's card with its
    // office line alone is added and named for the user to check.
    f.folder.WriteFile(QStringLiteral("联系人.vcf"),
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:周九\r\nORG:广州航运\r\n"
                       "TEL;TYPE=WORK,FAX:020-3333 4444\r\nTEL;TYPE=CELL:13900001111\r\n"
                       "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:吴十\r\n"
                       "EMAIL:wu@example.com\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\n"
                       "FN:郑一\r\nTEL;TYPE=FAX:总机转8001\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:王五\r\nTEL;TYPE=FAX:0571-8888 9999\r\n"
                       "ORG:杭州纸业\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:冯二\r\nORG:佛山陶瓷\r\n"
                       "TEL;TYPE=WORK,VOICE:0757-8222 3333\r\nEND:VCARD\r\n");
    book->ImportFile(f.folder.Path() + QStringLiteral("联系人.vcf"));
    if (!QTest::qWaitFor([book] { return !book->IsImporting(); }, 30000))
        return 1;
    Save(*book, out + QStringLiteral("/addressbook_vcard.png"));
    // value(1) takes the second CdlgImportReport child found; with fewer than two it is null and
    // the report picture is skipped.
    if (auto* report = book->findChildren<CdlgImportReport*>().value(1))
        Save(*report, out + QStringLiteral("/import_report.png"));
    // The book was made without a parent, so it is deleted by hand.
    delete book;

    BOOK_PEOPLE_INFO people;
    // zhang is the id AddLocalContact returned; the editor is filled from that stored row.
    if (!db->GetPeople(zhang, &people))
        return 1;
    CdlgPeopleInfo editor(nullptr, &people);
    Save(editor, out + QStringLiteral("/peopleinfo.png"));

    CdlgBookGrouping grouping(nullptr);
    grouping.SetGroupTree(MakePersonalGroupTree(*f.control->Book()));
    Save(grouping, out + QStringLiteral("/bookgrouping.png"));

    CdlgSelctePeople recipients(*f.control->Book(), nullptr);
    // The picker's text form: a "name<number>" entry and a bare number, each ended by ';'.
    recipients.SetSelected(QStringLiteral("张三<02012345678>;02099990000;"));
    Save(recipients, out + QStringLiteral("/selectpeople.png"));

    CdlgImportNumber import(nullptr);
    Save(import, out + QStringLiteral("/importnumber.png"));

    auto* picker = new CdlgMarketingTree(*f.control->Marketing(), nullptr);
    // The region tree is filled from the demo server later; it is polled every 100 ms, 100 times
    // at most.
    for (int waited = 0; waited < 100 && picker->ui.tree_Region->topLevelItemCount() == 0; ++waited)
        QTest::qWait(100);
    if (picker->ui.tree_Region->topLevelItemCount() == 0)
        return 1;
    // Two lookups run in turn: child 0 of the first child of the top item with vocation item 0,
    // then child 1 with vocation item 1. Both trees are cleared between the clicks, so the second
    // lookup sees only the new pair.
    QTreeWidgetItem* china = picker->ui.tree_Region->topLevelItem(0);
    china->child(0)->setExpanded(true);
    china->child(0)->child(0)->setSelected(true);
    picker->ui.tree_Vocation->topLevelItem(0)->setSelected(true);
    picker->ui.btn_LookSelect->click();
    picker->ui.tree_Region->clearSelection();
    picker->ui.tree_Vocation->clearSelection();
    china->child(0)->child(1)->setSelected(true);
    picker->ui.tree_Vocation->topLevelItem(1)->setSelected(true);
    picker->ui.btn_LookSelect->click();
    // A half-second wait with events running, before the grab.
    QTest::qWait(500);
    Save(*picker, out + QStringLiteral("/marketingtree.png"));
    delete picker;
    return 0;
}
