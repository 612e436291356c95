// The new image of a version-2 file: the working copy's objects and rows, with every
// unchanged object, row and cell as the file stored it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/v2/store/change_log.h"
#include "db/v2/image/file_image.h"
#include "db/v2/store/schema_plan.h"

struct sqlite3;

namespace v2 {

// The 2.8 text of each object of the working copy, by the working copy's text.
using SchemaTexts = std::map<std::string, std::string>;

struct SaveSource {
    const FileImage* stored = nullptr;                      // the file as it is now
    sqlite3* db = nullptr;                                  // the working copy
    const LoadedSchema* loaded = nullptr;                   // its schema right after loading
    const ChangeLog* changes = nullptr;
    const std::set<std::string>* rebuiltTables = nullptr;   // folded names (StatementWatch)
    const SchemaTexts* texts = nullptr;                     // the stored texts of the working copy's objects
    bool vacuum = false;  // a compacting rewrite: every tree gets a new root, the cookie goes up
    const int32_t* meta = nullptr;  // the meta values to store (pragmas set them); none: the stored ones
    std::string database = "main";  // the working copy's database the file is written from
};

struct SavedFile {
    std::vector<uint8_t> image;
    bool schemaChanged = false;  // sqlite_master differs from the stored one
    bool reloadNeeded = false;   // loading the new file gives the working copy other values than it holds
    bool unchanged = false;      // it holds just what the file holds: nothing is to be written
};

// Builds the file. False, with the reason, when the working copy holds something a
// version-2 file cannot: a CREATE text the 2.8 engine could not parse, a value with a
// zero byte, a rowid beyond 32 bits, a row too large, keys a unique index takes for one.
bool BuildSavedFile(const SaveSource& source, SavedFile& saved, std::string& error);

// The working copy's own objects as the file would hold them: the schema of one of
// its databases (main, temp or an attached one) without SQLite 3's internal objects (automatic indexes,
// statistics, sequence counters), which a version-2 file has no place for, each
// with the 2.8 text that stands for its text in the working copy (texts may be
// null: the working copy's texts). False, with the reason, when it cannot be read.
bool ReadWorkingObjects(sqlite3* db, const SchemaTexts* texts, std::vector<WorkingObject>& objects,
                        std::string& error, const std::string& database = "main");

} // namespace v2
