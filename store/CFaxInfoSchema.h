#pragma once

#include <string>
#include <vector>

// The tables of "FaxInfo.db" and the columns later clients added to them.
// The table texts are those every client has written, so databases made by
// older and newer clients look alike; readers find columns by name.
class CFaxInfoSchema
{
public:
    // A column that later clients appended to a table.
    struct AddedColumn
    {
        std::string table;
        std::string column;
        std::string alterSql; // the ALTER TABLE statement that appends it
    };

    // The five tables in the order they are created.
    static const std::vector<std::string>& Tables();
    // The CREATE TABLE IF NOT EXISTS text of one of them; empty for another name.
    static std::string CreateTableSql(const std::string& table);
    // The appended columns, in the order they were added to their tables.
    static const std::vector<AddedColumn>& AddedColumns();
    // Indexes the client adds beside the tables (not part of their texts).
    static const std::vector<std::string>& IndexSql();

    // The box counts, kept as the rows change: "tb_BoxCount" holds the number
    // of rows of each class (a pool's faxes fall into disjoint classes: its
    // recycled ones, the sending ones, ...), and triggers on the pools keep
    // it up to date, so that counting a box reads a few rows whatever its
    // size. The table, then its triggers (IF NOT EXISTS both).
    static const std::vector<std::string>& BoxCountSql();
    // Fills an empty tb_BoxCount from the pools' rows (a database made
    // before it existed).
    static const std::vector<std::string>& FillBoxCountSql();
    // One row, the counts of the boxes in the order of their slots
    // (BoxCountSlots).
    static const std::string& BoxCountsQuery();

    // Where the server syncs of the boxes stand, kept beside the rows they
    // brought in so that the two never part: "tb_SyncAnchor" holds the
    // server sequence each box's rows were last brought up to,
    // "tb_SyncProgress" the faxes already stored by unfinished syncs toward
    // a newer sequence (target_seq). Both CREATE ... IF NOT EXISTS.
    static const std::vector<std::string>& SyncStateSql();
    // Moves the rows of a tb_SyncProgress made WITHOUT ROWID (by earlier
    // clients) into the table of SyncStateSql; run in one transaction.
    static const std::vector<std::string>& SyncProgressRebuildSql();
};
