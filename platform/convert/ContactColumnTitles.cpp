/*
 * Maps a column heading of a contact table to the column it names, using a fixed table of
 * simplified and traditional Chinese titles for name, fax, company and mobile. ColumnOf walks the
 * table in order and returns the first column whose list holds the whole title.
 */
#include "ContactColumnTitles.h"

#include <QStringList>

namespace
{
struct Titles
{
    ContactColumnTitles::Column column;
    QStringList names;
};

const Titles kTitles[] = {
    {ContactColumnTitles::Column::Name,
     {QStringLiteral("姓名"), QStringLiteral("名字"), QStringLiteral("联系人"),
      QStringLiteral("聯繫人")}},
    {ContactColumnTitles::Column::Fax,
     {QStringLiteral("传真"), QStringLiteral("传真号码"), QStringLiteral("传真号"),
      QStringLiteral("傳真"), QStringLiteral("傳真號碼"), QStringLiteral("傳真號")}},
    {ContactColumnTitles::Column::Company,
     {QStringLiteral("公司"), QStringLiteral("公司名称"), QStringLiteral("单位"),
      QStringLiteral("公司名稱"), QStringLiteral("單位")}},
    {ContactColumnTitles::Column::Mobile,
     {QStringLiteral("手机"), QStringLiteral("手机号码"), QStringLiteral("手机号"),
      QStringLiteral("手機"), QStringLiteral("手機號碼"), QStringLiteral("手機號")}},
};
} // namespace

ContactColumnTitles::Column ContactColumnTitles::ColumnOf(const QString& title)
{
    // The comparison is exact and case-sensitive, so a title with surrounding spaces or extra
    // words falls through to None.
    for (const Titles& titles : kTitles)
        if (titles.names.contains(title))
            return titles.column;
    return Column::None;
}
