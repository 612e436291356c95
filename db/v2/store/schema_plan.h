// The sqlite_master of a version-2 file being written: which objects it holds, in
// which order, under which rowids, names, root pages and CREATE texts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db/v2/image/database_reader.h"
#include "db/v2/records/table_def.h"

namespace v2 {

// One object of the working copy's own schema.
struct WorkingObject {
    std::string type;  // table, index, view or trigger
    std::string name;
    std::string tableName;
    std::string sql;
    int64_t rootPage = 0;  // in the working copy: it stays when SQLite 3 renames a table
};

// The working copy's schema right after loading, to tell later what changed.
struct LoadedSchema {
    std::map<std::string, std::string> sql;    // each object's text, by ObjectKey
    std::map<int64_t, std::string> tableRoots;  // each table's name, by its root page in the working copy

    void Note(const std::vector<WorkingObject>& objects);
};

struct PlannedObject {
    std::string type;
    std::string name;       // as it goes into sqlite_master
    std::string tableName;
    bool hasSql = true;     // automatic indexes have none
    std::string sql;
    bool unchanged = false;               // the text is as loaded: written back as the file stored it
    const MasterRow* stored = nullptr;    // the same object in the file, if it has it
    // Tables: the stored table whose rows the working copy's rows came from, when that
    // is another (a renamed table); its cells are reused only where the values are equal.
    const MasterRow* rowsFrom = nullptr;
    std::string workingName;              // its name in the working copy; empty for automatic indexes
    int32_t rowid = 0;
    uint32_t root = 0;                    // tables and indexes only
    TableDef definition;                  // tables: as the 2.8 engine reads the text written
    int table = -1;                       // indexes: the plan position of their table
    std::vector<int> autoColumns;         // automatic indexes: the columns of the table they index

    bool HasTree() const { return type == "table" || type == "index"; }
};

// The key under which LoadedSchema knows an object: its type and its folded name.
std::string ObjectKey(const std::string& type, const std::string& name);

// Plans the new sqlite_master from the stored rows and the working copy's objects.
// An object whose text is still the one it had right after loading is unchanged and
// keeps the stored text. Stored
// objects keep their order and rowids, new ones follow; every index and trigger comes
// after its table, each table's automatic indexes right after it, named and numbered
// as the 2.8 engine derives them. Objects that existed keep their root pages unless
// compact, which gives every tree a new root in order. Every text is checked against
// the 2.8 grammar in the order the engine will load it; false with the reason when
// one cannot be stored.
bool PlanSchema(const std::vector<MasterRow>& stored, const std::vector<WorkingObject>& working,
                const LoadedSchema& loaded, bool compact, std::vector<PlannedObject>& plan,
                std::string& error);

// The table a CREATE TRIGGER text names after ON, as written there (quotes removed,
// letter case kept): what the 2.8 engine stores as the trigger's tbl_name.
std::string TriggerTableName(const std::string& sql);

} // namespace v2
