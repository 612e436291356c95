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
// forVersion3: db is made into a version-3 copy; objects whose names SQLite 3 keeps
// for itself get others (see RenameReserved), listed in report.renamed.
bool LoadWorkingCopy(const FileImage& image, sqlite3* db, LoadReport& report, std::string& error,
                     DamageLog* damage = nullptr, const ProgressReport& progress = nullptr, bool forVersion3 = false);

// Loads the schema of the file the pager reads into db without reading the rows of its
// tables: each table becomes a stored table (see stored_table.h), registered in stored;
// its triggers are the stored tables' to fire (see stored_triggers.h), its views and
// their triggers SQLite 3's.
bool LoadPagedWorkingCopy(Pager& pager, sqlite3* db, StoredTables& stored, LoadReport& report, std::string& error,
                          const ProgressReport& progress = nullptr);

} // namespace v2
