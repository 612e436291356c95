// Small version-2 files made in the tests: sqlite_master and table rows, in either
// byte order, through the program's own image builder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/v2/pages/format.h"

struct TestTable {
    std::string sql;   // its CREATE TABLE text; the name is taken from the rows' owner
    std::string name;
    // Rows: rowid, then one value per column ("\x01" stands for NULL).
    std::vector<std::pair<int32_t, std::vector<std::string>>> rows;
};

extern const char* const kTestNull;

// The bytes of a file holding the tables (roots from page 3 on).
std::string MakeTestImage(const std::vector<TestTable>& tables, v2::ByteOrder order = v2::ByteOrder::Little);

// A table "wide" of more columns than SQLite 3 holds in a table (c1, c2, ...), with one row.
TestTable WideTestTable(int columns = 2001);
