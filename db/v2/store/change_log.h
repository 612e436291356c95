// The rows of the working copy that statements inserted, changed or deleted since it
// was loaded: a writer leaves every other row with the bytes it has in the file.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

struct sqlite3;

namespace v2 {

class ChangeLog {
public:
    ChangeLog() = default;
    ChangeLog(const ChangeLog&) = delete;
    ChangeLog& operator=(const ChangeLog&) = delete;

    using TableRows = std::map<std::string, std::set<int64_t>>;

    // Starts noting the changes made to the databases of db but temp.
    void Watch(sqlite3* db);
    // Forgets the changes to one database (after it was written or loaded).
    void Clear(const std::string& database) { m_rows.erase(database); }

    // Rowids inserted, updated or deleted in a database, per table name as SQLite 3
    // reports it (a deleted row is missing from the working copy).
    const TableRows& Rows(const std::string& database) const;

private:
    static void OnChange(void* self, int operation, const char* database, const char* table, long long rowid);

    std::map<std::string, TableRows> m_rows;
};

} // namespace v2
