/*
 * Builds the tree items used by the address book views. Book roots and group items carry their id
 * or role as Qt::UserRole data. FillGroupTree walks nested BookGroupNode lists to fill a parent
 * item. Contact rows are made from BOOK_PEOPLE_INFO records whose text is converted from GBK.
 * Every item comes back without a parent, so the caller owns it until it adds the item to a tree.
 */
#include "BookGroupTree.h"

#include "BookTypes.h"
#include "GbkCodec.h"

#include <QRegularExpression>
#include <QTreeWidgetItem>

QTreeWidgetItem* MakeBookItem(const QString& caption, const char* icon, int role)
{
    auto* item = new QTreeWidgetItem(QStringList(caption));
    // With a null icon name the item has no icon, as for the picker's personal root.
    if (icon != nullptr)
        item->setIcon(
            0, QIcon(QStringLiteral(":/png_book/Resources/png_book/") + QLatin1String(icon)));
    item->setData(0, Qt::UserRole, role);
    return item;
}

void FillGroupTree(QTreeWidgetItem* item, const std::vector<BookGroupNode>& groups)
{
    for (const BookGroupNode& group : groups)
    {
        QTreeWidgetItem* child = MakeBookItem(group.name, "book_Key.png", group.id);
        item->addChild(child);
        // Recursion follows the group nesting, so subgroups land under their own group item.
        FillGroupTree(child, group.children);
    }
}

QTreeWidgetItem* MakePersonalGroupTree(const AddressBookControl& book)
{
    QTreeWidgetItem* root =
        MakeBookItem(QStringLiteral("个人通讯录"), nullptr, BOOK_ROLE_PERSONAL_ROOT);
    FillGroupTree(root, book.GroupsBelow(BOOK_ROLE_PERSONAL_ROOT));
    return root;
}

QString RecipientEntry(const QString& name, const QString& number)
{
    QString safeName = name;
    // Example: name "A;B<x>" and number "123" give "ABx<123>".
    safeName.remove(QRegularExpression(QStringLiteral("[;<>]")));
    return safeName + QLatin1Char('<') + number + QLatin1Char('>');
}

QTreeWidgetItem* MakeContactRow(const BOOK_PEOPLE_INFO& people, bool withCompany)
{
    // Name and fax come first so that columns 0 and 1 match the list's header.
    QStringList columns{GbkCodec::ToUnicode(people.Name), GbkCodec::ToUnicode(people.FaxNum)};
    if (withCompany)
        columns << GbkCodec::ToUnicode(people.CorpName);
    auto* row = new QTreeWidgetItem(columns);
    row->setIcon(0, QIcon(QStringLiteral(":/png_book/Resources/png_book/book_People.png")));
    row->setData(0, Qt::UserRole, people.PeopleID);
    return row;
}
