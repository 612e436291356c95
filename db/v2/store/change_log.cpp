// Noting the rows statements changed in the working copy (see change_log.h).
#include "db/v2/store/change_log.h"

#include <cstring>
#include <sqlite3.h>

namespace v2 {

// SQLite's update hook reports changed rows to OnChange, which gathers their rowids in sets, so
// repeated changes to a row count once; the hook keeps this pointer, and the log must outlive its
// use.
void ChangeLog::Watch(sqlite3* db)
{
    sqlite3_update_hook(db, &ChangeLog::OnChange, this);
}

void ChangeLog::OnChange(void* self, int, const char* database, const char* table, long long rowid)
{
    if (!database || std::strcmp(database, "temp") == 0 || !table)
        return;
    static_cast<ChangeLog*>(self)->m_rows[database][table].insert(rowid);
}

const ChangeLog::TableRows& ChangeLog::Rows(const std::string& database) const
{
    static const TableRows kNone;
    const auto found = m_rows.find(database);
    return found == m_rows.end() ? kNone : found->second;
}

} // namespace v2
