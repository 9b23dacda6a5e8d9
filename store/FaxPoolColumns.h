#pragma once

#include "CSqlStmt.h"
#include "FaxInfoTypes.h"

#include <string>
#include <strings.h>
#include <variant>
#include <vector>

// How each pool record maps onto its table: one entry per column, in the
// order of the table's CREATE text. Inserts, updates and reads are all made
// from these lists, so a column is named, bound and read in one place.
//
// Internal to the fax-box store.

enum class ColumnForm
{
    Number,      // bound and read as a 32-bit int, narrowed to the field
    Utf8,        // GBK text, UTF-8 in the database
    Raw,         // text stored as its bytes stand (numbers, digests)
    Attachments, // list of paths, "path|" each, UTF-8
    CalledNums,  // list of numbers, "<number>;" each, UTF-8
};

template <class R> struct PoolColumn
{
    using Field =
        std::variant<uint32_t R::*, int32_t R::*, uint16_t R::*, uint8_t R::*, int8_t R::*,
                     bool R::*, std::string R::*, std::vector<std::string> R::*>;
    const char* name;
    Field field;
    ColumnForm form;
};

template <class R> using PoolColumns = std::vector<PoolColumn<R>>;

const PoolColumns<FAX_INFO_RECV>& RecvColumns();
const PoolColumns<FAX_INFO_SEND>& SendColumns();
const PoolColumns<FAX_INFO_MARKET>& MarketColumns();
const PoolColumns<FAX_INFO_CREATE>& CreateColumns();

// "INSERT INTO [table] (c1,...) VALUES (?,...);"
template <class R> std::string InsertSql(const char* table, const PoolColumns<R>& columns)
{
    std::string names;
    std::string marks;
    for (const PoolColumn<R>& column : columns)
    {
        names += (names.empty() ? "" : ",") + std::string(column.name);
        marks += marks.empty() ? "?" : ",?";
    }
    return "INSERT INTO [" + std::string(table) + "] (" + names + ") VALUES (" + marks + ");";
}

// "UPDATE [table] SET c1=?,... WHERE fax_seq_id=?;" (the old id last).
template <class R> std::string UpdateSql(const char* table, const PoolColumns<R>& columns)
{
    std::string sets;
    for (const PoolColumn<R>& column : columns)
        sets += (sets.empty() ? "" : ",") + std::string(column.name) + "=?";
    return "UPDATE [" + std::string(table) + "] SET " + sets + " WHERE fax_seq_id=?;";
}

// The database text of a list column (UTF-8) and the list of such a text.
// Attachment paths keep every character of their file names both ways.
std::string TextOfColumn(const std::vector<std::string>& list, ColumnForm form);
std::vector<std::string> ListOfColumn(const std::string& utf8, ColumnForm form);

// Binds the row's fields to parameters 1..n.
template <class R> void BindRow(CSqlStmt& stmt, const R& row, const PoolColumns<R>& columns)
{
    int index = 1;
    for (const PoolColumn<R>& column : columns)
    {
        std::visit(
            [&](auto member)
            {
                using T = std::decay_t<decltype(row.*member)>;
                if constexpr (std::is_same_v<T, std::string>)
                {
                    if (column.form == ColumnForm::Utf8)
                        stmt.BindText(index, row.*member);
                    else
                        stmt.BindBytes(index, row.*member);
                }
                else if constexpr (std::is_same_v<T, std::vector<std::string>>)
                    stmt.BindBytes(index, TextOfColumn(row.*member, column.form));
                else
                    stmt.BindInt(index, int(row.*member));
            },
            column.field);
        ++index;
    }
}

// Where each column of the list sits in a result row; -1 when the query did
// not select it (the field keeps its value).
template <class R> std::vector<int> MapColumns(const CSqlStmt& stmt, const PoolColumns<R>& columns)
{
    std::vector<int> positions(columns.size(), -1);
    const int count = stmt.ColumnCount();
    for (int at = 0; at < count; ++at)
    {
        const char* name = stmt.ColumnName(at);
        for (size_t i = 0; i < columns.size(); ++i)
        {
            if (positions[i] < 0 && strcasecmp(name, columns[i].name) == 0)
            {
                positions[i] = at;
                break;
            }
        }
    }
    return positions;
}

template <class R>
void ReadRow(const CSqlStmt& stmt, const std::vector<int>& positions, R& row,
             const PoolColumns<R>& columns)
{
    for (size_t i = 0; i < columns.size(); ++i)
    {
        const int at = positions[i];
        if (at < 0)
            continue;
        const ColumnForm form = columns[i].form;
        std::visit(
            [&](auto member)
            {
                using T = std::decay_t<decltype(row.*member)>;
                if constexpr (std::is_same_v<T, std::string>)
                    row.*member =
                        form == ColumnForm::Utf8 ? stmt.ColumnText(at) : stmt.ColumnBytes(at);
                else if constexpr (std::is_same_v<T, std::vector<std::string>>)
                    row.*member = ListOfColumn(stmt.ColumnBytes(at), form);
                else if constexpr (std::is_same_v<T, bool>)
                    row.*member = stmt.ColumnInt(at) != 0;
                else
                    row.*member = static_cast<T>(stmt.ColumnInt(at));
            },
            columns[i].field);
    }
}
