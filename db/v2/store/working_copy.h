// Loading a version-2 file into the in-memory SQLite 3 database on which every
// statement runs, the working copy: its schema over the file's pages, or a whole
// image for rescue and for the whole-file work.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "db/v2/image/database_reader.h"
#include "db/v2/image/file_image.h"
#include "db/v2/store/master_table.h"
#include "db/v2/translate/working_objects.h"
#include "db/v2/store/progress.h"
#include "db/v2/translate/value_functions.h"

struct sqlite3;

namespace v2 {

class DamageLog;
class Pager;
class StoredTables;


// Whether SQLite 3 keeps the name for itself: it starts with sqlite_. The 2.8 engine
// takes such names for tables and views (only sqlite_master and sqlite_temp_master
// are its own), and the working copy holds them too, made and dropped while
// ReservedNamesAllowed lets it; all but the names SQLite 3 gives its schema table.
bool ReservedInSqlite3(const std::string& name);

// While it lives, SQLite 3 makes objects of reserved names on db (its writable
// schema), when allow is true: only the statements that need it are prepared under it.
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
// refuses for a reserved name: its rows and those of what belongs to it taken out of the
// schema, whose version then moves on so that SQLite 3 reads it anew. The statements go
// into statements, to be prepared with reserved names allowed.
bool DropReservedSql(sqlite3* db, const std::string& database, const std::string& name,
                     std::vector<std::string>& statements, std::string& error);

// Gives a new, empty database what translated statements call: the 2.8 collations,
// functions and the view of sqlite_master. counters and master may be null (then
// the change counts read 0 and sqlite_master reads nothing); both must outlive db.
bool PrepareWorkingCopy(sqlite3* db, const ChangeCounters* counters, const MasterSource* master, std::string& error);

// Loads the image into db, a prepared, empty database: the tables with their rows,
// then indexes, views and triggers, each kind in the file's order. Every value is
// the text the file stores. An object the working copy cannot take is left out with
// a warning. False, with the reason, when the file is damaged (nothing is then left in db).
// With a damage log the image is read for rescue: damage goes to the log and what
// can be read is loaded (see DatabaseReader). progress hears of each object and of
// every few thousand rows; a false answer stops the load with kInterrupted.
bool LoadWorkingCopy(const FileImage& image, sqlite3* db, LoadReport& report, std::string& error,
                     DamageLog* damage = nullptr, const ProgressReport& progress = nullptr);

// Loads the schema of the file the pager reads into db without reading the rows of its
// tables: each table becomes a stored table (see stored_table.h), registered in stored;
// its triggers are the stored tables' to fire (see stored_triggers.h), its views and
// their triggers SQLite 3's.
bool LoadPagedWorkingCopy(Pager& pager, sqlite3* db, StoredTables& stored, LoadReport& report, std::string& error,
                          const ProgressReport& progress = nullptr);

} // namespace v2
