// A row of sqlite_master: what a version-2 file holds of each of its objects, and the
// record it is stored as.
#pragma once

#include <cstdint>
#include <string>

#include "db/v2/pages/format.h"
#include "db/v2/records/record_reader.h"

namespace v2 {

// One row of sqlite_master.
struct MasterRow {
    int32_t rowid = 0;
    std::string type;       // table, index, view or trigger
    std::string name;
    std::string tableName;
    bool hasSql = false;    // automatic indexes have no CREATE text
    std::string sql;
    uint32_t rootPage = 0;  // 0 for views and triggers
};

constexpr size_t kMasterColumns = 5;

// A row of sqlite_master from its record; false, with the problem, when its root page
// is not a page number.
bool MasterRowOf(int32_t rowid, const RecordView& record, MasterRow& row, std::string& problem);

} // namespace v2
