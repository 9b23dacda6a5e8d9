#include "BookGroupTree.h"

#include "CObjAddressBookDB.h"
#include "CObjMain.h"
#include "GbkCodec.h"

#include <QRegularExpression>
#include <QTreeWidgetItem>

#include <list>

CObjAddressBookDB* UserAddressBook()
{
    CObjMain* hub = GetObjMain();
    return hub != nullptr ? hub->GetAddressBookDB() : nullptr;
}

QTreeWidgetItem* MakeBookItem(const QString& caption, const char* icon, int role)
{
    auto* item = new QTreeWidgetItem(QStringList(caption));
    if (icon != nullptr)
        item->setIcon(
            0, QIcon(QStringLiteral(":/png_book/Resources/png_book/") + QLatin1String(icon)));
    item->setData(0, Qt::UserRole, role);
    return item;
}

namespace
{
// The store keeps two levels; a damaged file whose fathers form a loop must
// not make the tree recurse for ever.
constexpr int kMaxGroupLevels = 8;

void FillGroupLevel(CObjAddressBookDB* db, QTreeWidgetItem* item, int groupID, int level)
{
    if (db == nullptr || level > kMaxGroupLevels)
        return;
    std::list<BOOK_GROUP_INFO> groups;
    db->GetChildGroups(&groups, groupID);
    for (const BOOK_GROUP_INFO& group : groups)
    {
        QTreeWidgetItem* child =
            MakeBookItem(GbkCodec::ToUnicode(group.GroupName), "book_Key.png", group.GroupID);
        item->addChild(child);
        FillGroupLevel(db, child, group.GroupID, level + 1);
    }
}
} // namespace

void FillGroupTree(CObjAddressBookDB* db, QTreeWidgetItem* item, int groupID)
{
    FillGroupLevel(db, item, groupID, 1);
}

QTreeWidgetItem* MakePersonalGroupTree(CObjAddressBookDB* db)
{
    QTreeWidgetItem* root =
        MakeBookItem(QStringLiteral("个人通讯录"), nullptr, BOOK_ROLE_PERSONAL_ROOT);
    FillGroupTree(db, root, BOOK_ROLE_PERSONAL_ROOT);
    return root;
}

QString RecipientEntry(const QString& name, const QString& number)
{
    QString safeName = name;
    safeName.remove(QRegularExpression(QStringLiteral("[;<>]")));
    return safeName + QLatin1Char('<') + number + QLatin1Char('>');
}

QTreeWidgetItem* MakeContactRow(const BOOK_PEOPLE_INFO& people, bool withCompany)
{
    QStringList columns{GbkCodec::ToUnicode(people.Name), GbkCodec::ToUnicode(people.FaxNum)};
    if (withCompany)
        columns << GbkCodec::ToUnicode(people.CorpName);
    auto* row = new QTreeWidgetItem(columns);
    row->setIcon(0, QIcon(QStringLiteral(":/png_book/Resources/png_book/book_People.png")));
    row->setData(0, Qt::UserRole, people.PeopleID);
    return row;
}
