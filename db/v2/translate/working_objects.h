// The objects of the SQLite 3 working copy, each with the 2.8 text that stands for its
// text there: what the schema of a version-2 file becomes once the working copy holds
// it, and what a load of a file into it reports.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/v2/records/master_row.h"

struct sqlite3;

namespace v2 {

// The 2.8 text of each object of the working copy, by the working copy's text.
using SchemaTexts = std::map<std::string, std::string>;

// One object of the working copy's own schema.
struct WorkingObject {
    std::string type;  // table, index, view or trigger
    std::string name;
    std::string tableName;
    std::string sql;
    int64_t rootPage = 0;  // in the working copy
};

// The key under which an object is known: its type and its folded name.
std::string ObjectKey(const std::string& type, const std::string& name);

// The working copy's objects of one of its databases (main, temp or an attached one)
// without SQLite 3's internal objects (automatic indexes, statistics, sequence
// counters; with texts, the names starting with sqlite_ that texts do not know) and the
// store's own, each with the 2.8 text that stands for its text in the working copy
// (texts may be null: the working copy's texts). False, with the reason, when they
// cannot be read.
bool ReadWorkingObjects(sqlite3* db, const SchemaTexts* texts, std::vector<WorkingObject>& objects,
                        std::string& error, const std::string& database = "main");

// What loading a file into the working copy found.
struct LoadReport {
    std::vector<MasterRow> master;       // the file's sqlite_master
    std::vector<std::string> warnings;   // one line per object or row it could not take
    SchemaTexts texts;                   // each object's text in the working copy, with the stored one
    std::set<int32_t> leftOut;           // the rows of sqlite_master the 2.8 engine leaves out
    std::vector<std::string> renamed;    // for a version-3 copy: the objects renamed, a line each
    std::vector<std::string> unheld;     // the tables the working copy lacks: "table NAME: why" each
    bool readOnly = false;               // set with every warning: writing would lose something
};

} // namespace v2
