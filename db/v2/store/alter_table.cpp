// ALTER TABLE carried out on the stored texts of a version-2 database (see alter_table.h).
#include "db/v2/store/alter_table.h"

#include <map>
#include <sqlite3.h>

#include "db/v2/translate/collations.h"
#include "db/v2/sql/grammar.h"
#include "db/v2/sql/sql_tokenizer.h"
#include "db/v2/sql/sql_query.h"

namespace v2 {

namespace {

// An in-memory database closed with the object.
class Scratch {
public:
    Scratch() { sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr); }
    ~Scratch() { sqlite3_close(m_db); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    sqlite3* Get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

} // namespace

bool PlanAlter(const std::string& sql, const std::vector<WorkingObject>& objects, AlterPlan& plan, std::string& error)
{
    plan = AlterPlan();
    Scratch scratch;
    sqlite3* db = scratch.Get();
    if (!db) {
        error = "out of memory";
        return false;
    }
    if (!RegisterCollations(db, error))
        return false;
    // The stored texts that SQLite 3 can take; SQLite 3 alters the references among them.
    std::map<std::string, std::string> before;
    for (const char* kind : {"table", "index", "view", "trigger"})
        for (const WorkingObject& object : objects)
            if (object.type == kind) {
                std::string ignored;
                if (ExecSql(db, object.sql, ignored))
                    before[ObjectKey(object.type, object.name)] = object.sql;
            }
    if (!ExecSql(db, sql, error))
        return false;
    const bool read = EachRow(db, "SELECT type, name, tbl_name, sql FROM main.sqlite_master WHERE sql IS NOT NULL ORDER BY rowid",
                              error, [&](sqlite3_stmt* row) {
        WorkingObject object{ColumnText(row, 0), ColumnText(row, 1), ColumnText(row, 2), ColumnText(row, 3), 0};
        const auto old = before.find(ObjectKey(object.type, object.name));
        if (old == before.end() || old->second != object.sql)
            plan.altered.push_back(object);
        return true;
    });
    if (!read)
        return false;
    // Every text the statement leaves must be one the 2.8 engine reads.
    for (const WorkingObject& object : plan.altered)
        if (!CheckStoredSql(object.sql, error))
            return false;

    return true;
}

} // namespace v2
