// Reading the working copy's objects with their 2.8 texts (see working_objects.h).
#include "db/v2/translate/working_objects.h"

#include <sqlite3.h>

#include "db/v2/sql/sql_query.h"
#include "db/v2/sql/sql_tokenizer.h"

namespace v2 {

namespace {

// SQLite 3's own objects, and the store's ("v2 schema of main", "v2 temp triggers").
// The 2.8 engine takes names starting with sqlite_ for a file's objects too: with
// the 2.8 texts known, such an object is the file's when it has one; without them,
// only the names SQLite 3 gives its own tables are its own.
bool IsInternalObject(const WorkingObject& object, const SchemaTexts* texts)
{
    if (object.name.compare(0, 3, "v2 ") == 0)
        return true;
    const std::string folded = FoldName(object.name);
    if (folded.compare(0, 7, "sqlite_") != 0)
        return false;
    if (texts)
        return texts->find(object.sql) == texts->end();
    return folded == "sqlite_sequence" || (folded.compare(0, 11, "sqlite_stat") == 0 && folded.size() == 12);
}

} // namespace

std::string ObjectKey(const std::string& type, const std::string& name)
{
    return type + " " + FoldName(name);
}

bool ReadWorkingObjects(sqlite3* db, const SchemaTexts* texts, std::vector<WorkingObject>& objects,
                        std::string& error, const std::string& database)
{
    objects.clear();
    const std::string query = "SELECT type, name, tbl_name, sql, rootpage FROM "
        + (database == "temp" ? std::string("temp.sqlite_temp_master") : QuoteName(database) + ".sqlite_master")
        + " ORDER BY rowid";
    return EachRow(db, query, error, [&](sqlite3_stmt* row) {
        WorkingObject object{ColumnText(row, 0), ColumnText(row, 1), ColumnText(row, 2), ColumnText(row, 3),
                             sqlite3_column_int64(row, 4)};
        const bool internal = IsInternalObject(object, texts);
        if (texts) {
            const auto stored = texts->find(object.sql);
            if (stored != texts->end())
                object.sql = stored->second;
        }
        const bool known = object.type == "table" || object.type == "index" || object.type == "view"
            || object.type == "trigger";
        if (known && sqlite3_column_type(row, 3) != SQLITE_NULL && !internal)
            objects.push_back(std::move(object));
        return true;
    });
}

} // namespace v2
