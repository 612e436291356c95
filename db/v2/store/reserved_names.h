// Names SQLite 3 keeps for itself: those starting with sqlite_. The 2.8 engine takes
// them for a file's tables, views, indexes and triggers (only sqlite_master and
// sqlite_temp_master are its own), so the working copy holds such objects too, made
// and dropped while ReservedNamesAllowed lets it, all but the two names SQLite 3 gives
// its schema table. A version-3 copy, which SQLite 3 programs must be able to change,
// gets other names for them.
#pragma once

#include <string>
#include <vector>

#include "db/v2/records/master_row.h"

struct sqlite3;

namespace v2 {

bool ReservedInSqlite3(const std::string& name);

// While it lives, SQLite 3 makes objects of reserved names on db (its writable schema),
// when allow is true. Changing the setting makes SQLite 3 prepare its statements anew:
// a statement prepared under it must also run under it.
class ReservedNamesAllowed {
public:
    ReservedNamesAllowed(sqlite3* db, bool allow);
    ~ReservedNamesAllowed();
    ReservedNamesAllowed(const ReservedNamesAllowed&) = delete;
    ReservedNamesAllowed& operator=(const ReservedNamesAllowed&) = delete;

private:
    sqlite3* m_db;
    bool m_allowed;
};

// What drops the table or view called name from database in db, which SQLite 3's DROP
// refuses for a reserved name: its rows and those of what belongs to it taken out of
// the schema, whose version then moves on so that SQLite 3 reads it anew. The
// statements go into statements, to be prepared and run with reserved names allowed.
bool DropReservedSql(sqlite3* db, const std::string& database, const std::string& name,
                     std::vector<std::string>& statements, std::string& error);

// Gives each object of rows (a file's sqlite_master) whose name is reserved a name
// SQLite 3 takes: sqlite_old becomes sqlite2_old (with _2, _3, ... when that is taken).
// The object's own text, the texts of the indexes of a renamed table, and the texts of
// the views and triggers that name a renamed table or view name it so. Returns a line
// for each object renamed and each other text changed, for the report of a version-3 copy.
std::vector<std::string> RenameReserved(std::vector<MasterRow>& rows);

} // namespace v2
