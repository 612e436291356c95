// The rows of the working copy that statements inserted or changed since it was
// loaded: a writer writes every other row back with the bytes it had in the file.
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

    // Starts noting the changes made to the main database of db (after loading it).
    void Watch(sqlite3* db);
    void Clear() { m_rows.clear(); }

    // Rowids inserted or updated, per table name as SQLite 3 reports it. Deleted rows
    // are simply missing from the working copy.
    const std::map<std::string, std::set<int64_t>>& Rows() const { return m_rows; }
    bool IsChanged(const std::string& table, int64_t rowid) const;

private:
    static void OnChange(void* self, int operation, const char* database, const char* table, long long rowid);

    std::map<std::string, std::set<int64_t>> m_rows;
};

} // namespace v2
