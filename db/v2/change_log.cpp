/*
 * Collects, through SQLite's update hook, the rowids that inserts and updates touch in the main
 * database, for IsChanged to look up. The hook keeps a bare pointer to the log, so the log must
 * outlive it.
 */
#include "db/v2/change_log.h"

#include <cstring>
#include <sqlite3.h>

namespace v2 {

void ChangeLog::Watch(sqlite3* db)
{
    m_rows.clear();
    sqlite3_update_hook(db, &ChangeLog::OnChange, this);
}

void ChangeLog::OnChange(void* self, int operation, const char* database, const char* table, long long rowid)
{
    if (operation == SQLITE_DELETE || !database || std::strcmp(database, "main") != 0 || !table)
        return;
    static_cast<ChangeLog*>(self)->m_rows[table].insert(rowid);
}

bool ChangeLog::IsChanged(const std::string& table, int64_t rowid) const
{
    const auto found = m_rows.find(table);
    return found != m_rows.end() && found->second.count(rowid) > 0;
}

} // namespace v2
