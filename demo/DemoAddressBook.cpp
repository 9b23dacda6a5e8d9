/*
 * Seeds an address book with a fixed table of demo contacts. For each entry it resolves the
 * entry's dotted group path in the book, builds a contact record in that group and adds it through
 * the store, counting the ones the store accepts. Texts in the table are UTF-8 and are converted
 * to GBK before they reach the store; numbers and e-mail addresses go in unchanged.
 */
#include "DemoAddressBook.h"

#include "BookTypes.h"
#include "CObjAddressBookDB.h"
#include "GbkCodec.h"

namespace
{
struct DemoContact
{
    // A dotted path whose "Root.Private" or "Root.Public" prefix picks the book the group lies in.
    const char* group; // path below the book, UTF-8
    const char* name;
    const char* fax;
    const char* mobile;
    const char* company;
    const char* email;
};

const DemoContact kContacts[] = {
    {"Root.Private.客户", "陈静", "075583330004", "13800138004", "深圳华南电子有限公司",
     "chen.jing@example.com"},
    {"Root.Private.客户", "李伟", "02087650044", "13900139044", "广州南方贸易公司",
     "li.wei@example.com"},
    {"Root.Private.客户", "赵敏", "057487650005", "13700137005", "宁波海港进出口公司",
     "zhao.min@example.com"},
    {"Root.Private.客户", "孙磊", "075712340006", "13600136006", "佛山家具制造厂", ""},
    {"Root.Private.供应商", "王磊", "075526880001", "13500135001", "北风贸易有限公司",
     "wang.lei@example.com"},
    {"Root.Private.供应商", "周红", "02161230002", "13400134002", "东湖办公用品",
     "zhou.hong@example.com"},
    {"Root.Private.供应商.包装", "吴刚", "051288770007", "13300133007", "苏州包装材料厂", ""},
    {"Root.Private.物流", "郑强", "01088990003", "13200132003", "首都物流",
     "zheng.qiang@example.com"},
    {"Root.Private.物流", "冯丽", "02255660003", "13100131003", "首都物流天津仓", ""},
    {"Root.Public.公司同事", "刘洋", "075526880010", "13000130010", "演示公司",
     "liu.yang@example.com"},
    {"Root.Public.公司同事", "黄芳", "075526880011", "15000150011", "演示公司", ""},
};

// Converts a UTF-8 literal to the GBK bytes the store keeps.
std::string Gbk(const char* utf8)
{
    return GbkCodec::FromUnicode(QString::fromUtf8(utf8));
}
} // namespace

int DemoAddressBook::Fill(CObjAddressBookDB& book)
{
    int added = 0;
    for (const DemoContact& contact : kContacts)
    {
        BOOK_GROUP_INFO group;
        // An entry whose group path does not resolve is skipped and not counted.
        if (!book.ResolveGroupPath(&group, Gbk(contact.group)))
            continue;
        BOOK_PEOPLE_INFO people;
        // The id comes from the book, per book type, so public and personal contacts are numbered
        // separately.
        people.PeopleID = book.NewPeopleID(group.BookType);
        people.GroupID = group.GroupID;
        people.BookType = group.BookType;
        // Contacts of the public book are flagged as coming from the server; all others are
        // flagged as local.
        people.Flags = group.BookType == BOOK_PUBLIC ? PEOPLE_FROM_SERVER : PEOPLE_LOCAL;
        people.Name = Gbk(contact.name);
        people.GroupName = group.GroupName;
        // Numbers and e-mail addresses are ASCII, so they need no conversion.
        people.FaxNum = contact.fax;
        people.CellPhone = contact.mobile;
        people.CorpName = Gbk(contact.company);
        people.EMail = contact.email;
        // A number the book holds already is that contact.
        if (book.AddPeople(people))
            ++added;
    }
    // The count leaves out unresolved groups and any add the store refused.
    return added;
}
