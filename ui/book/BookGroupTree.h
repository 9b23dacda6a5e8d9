#pragma once

#include "AddressBookControl.h"

#include <vector>

struct BOOK_PEOPLE_INFO;
class QTreeWidgetItem;
class QString;

// The role values that tree items of the address book carry besides group
// and contact ids.
enum BOOK_TREE_ROLE
{
    BOOK_ROLE_PERSONAL_ROOT = 1,
    BOOK_ROLE_PUBLIC_ROOT = 2,
    BOOK_ROLE_SEARCH_ROOT = 5,
};

// Adds the groups under item, every level down: caption the name, the key
// icon, role the GroupID.
void FillGroupTree(QTreeWidgetItem* item, const std::vector<BookGroupNode>& groups);

// A book root or group item: caption, icon file under the book's icons, role.
QTreeWidgetItem* MakeBookItem(const QString& caption, const char* icon, int role);

// The picker tree of the personal book: a detached root "个人通讯录" with
// every personal group below it.
QTreeWidgetItem* MakePersonalGroupTree(const AddressBookControl& book);

// One item of a recipients text: name<number>. The characters that separate
// items (";", "<", ">") are left out of the name so that it cannot split
// or hide the number.
QString RecipientEntry(const QString& name, const QString& number);

// A contact row of a contact list: name, fax number and, when asked, the
// company; the person icon; role the PeopleID.
QTreeWidgetItem* MakeContactRow(const BOOK_PEOPLE_INFO& people, bool withCompany);
