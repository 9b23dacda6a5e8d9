#pragma once

#include <QStringList>

#include <cstdint>

// One row of a fax list as the boxes give it: the fax's list id and the
// texts of its cells, in the box's columns.
struct FaxListRow
{
    uint32_t listId = 0;
    QStringList cells;
    // The cell that tells of a failure, shown in red; -1 for none.
    int failedColumn = -1;
};
