#pragma once

#include "FaxBoxCatalogue.h"

#include <string>
#include <vector>

// Which table holds each pool and which of its rows each box of the main
// window (FaxBoxCatalogue) holds: the one definition behind the store's reads, writes and
// deletes, the window's lists, the counts the store keeps of them and the
// command line's listing, so that they all agree.
class FaxBoxes
{
public:
    using Box = FaxBoxCatalogue::Box;

    // One pool's share of a box.
    struct Part
    {
        int pool;          // POOL_RECV, POOL_SEND, POOL_MARKET or POOL_CREATE
        const char* table; // its table
        std::string where; // SQL condition over the row's columns
    };

    // The pools that have a table of their own, in the order the store
    // counts them.
    static const std::vector<int>& PoolsWithTable();
    // The table of a pool; null for a pool without one (the server's
    // conversion pool, or a number from outside).
    static const char* TableOf(int pool);

    // The pools a box shows rows of, in the window's order. Each column in the
    // conditions is prefixed with row (as "NEW." in a trigger).
    static std::vector<Part> Parts(Box box, const std::string& row = std::string());
    // A box's condition in one pool; empty when the box shows none of its
    // rows (always for a pool without a table).
    static std::string Where(Box box, int pool, const std::string& row = std::string());
    // "SELECT columns FROM <table> WHERE <condition>" of a box's rows in one
    // pool, for the caller to add its order; empty when it shows none.
    static std::string Select(Box box, int pool, const std::string& columns = "*");
};
