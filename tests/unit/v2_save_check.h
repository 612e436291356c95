// What a saved version-2 file holds, read back with the program's reader and checked
// with the independent image checker, for the tests of saving.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/v2/image/database_reader.h"
#include "fixture_json.h"

namespace v2test {

using Cell = std::optional<std::string>;  // none for NULL

struct StoredRow {
    int32_t rowid = 0;
    std::vector<Cell> values;      // as the 2.8 engine returns them: the rowid alias as its rowid
    std::vector<std::string> raw;  // each field's bytes as stored
};

struct StoredFile {
    std::vector<v2::MasterRow> master;                   // in rowid order
    std::map<std::string, std::vector<StoredRow>> tables;  // by name, rows in rowid order
    std::map<std::string, std::vector<std::string>> indexKeys;  // by index name, sorted
    int32_t cookie = 0;
    uint32_t pages = 0;
    uint32_t freePages = 0;
};

// Reads the file. problems gets one line for each rule of the format the file breaks
// (page use, tree shape, key order) and for each index whose entries are not exactly
// the keys rebuilt from its table's stored rows; empty for a sound file. Files the
// 2.8 engine made hold old bytes in unused space: zeroUnused false lets them pass.
StoredFile ReadStoredFile(const std::string& path, std::string& problems, bool zeroUnused = true);

// The content a fixture's JSON document describes.
struct ExpectedObject {
    std::string type, name, tableName;
    Cell sql;
};
struct ExpectedFile {
    std::vector<ExpectedObject> objects;                       // by type, then name
    std::map<std::string, std::vector<std::vector<Cell>>> tables;  // rows: rowid, then the values
};
ExpectedFile ExpectedFromJson(const JsonValue& document);

// The same form for a file read back (root pages left out: a writer may move them).
ExpectedFile ContentOf(const StoredFile& file);

// One line per difference; empty when the file holds exactly what is expected.
std::string Differences(const ExpectedFile& expected, const ExpectedFile& actual);

} // namespace v2test
