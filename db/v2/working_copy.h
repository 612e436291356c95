// Loading a version-2 file image into an in-memory SQLite 3 database, the working
// copy on which every statement runs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "db/v2/file_image.h"

struct sqlite3;

namespace v2 {

// How a table of the file lies in the working copy: what a writer needs to turn
// its rows back into records.
struct LoadedTable {
    std::string name;
    uint32_t rootPage = 0;
    size_t columns = 0;
    int fileRowidColumn = -1;  // the 2.8 rowid alias: its field is stored NULL, its value is the rowid
};

struct LoadReport {
    std::vector<LoadedTable> tables;     // the tables the working copy holds
    std::vector<std::string> warnings;   // one line per object or row it could not take
    // The stored CREATE text of each object the working copy holds in another
    // spelling (see QuoteNewKeywords), by the working copy's text.
    std::map<std::string, std::string> storedSql;
    bool readOnly = false;               // set with every warning: writing would lose something
};

// The CREATE text with every bare name that SQLite 3 takes for a keyword (NOTHING,
// for one) and the 2.8 engine did not put in double quotes, so that SQLite 3 reads it.
std::string QuoteNewKeywords(const std::string& sql);

// Loads the image into db, a new, empty database: the tables with their rows, then
// indexes, views and triggers, each kind in the file's order. An object SQLite 3
// cannot create is left out with a warning. False, with the reason, when the file
// is damaged (nothing is then left in db).
bool LoadWorkingCopy(const FileImage& image, sqlite3* db, LoadReport& report, std::string& error);

} // namespace v2
