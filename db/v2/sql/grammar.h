// Whether a CREATE text may be stored in a version-2 file.
//
// When a 2.8 engine opens a file it runs every stored CREATE text again, and an
// object whose text it cannot take silently disappears for it (and an index left
// out that way goes stale). So every new or changed schema text is checked here
// against the 2.8 grammar and the checks the engine makes when it loads a schema.
#pragma once

#include <string>
#include <vector>

namespace v2 {

// The objects a file holds, as far as the checks of a stored text look at them.
// Names are compared ignoring ASCII letter case, as the engine does.
struct StoredSchema {
    struct Table {
        std::string name;
        std::vector<std::string> columns;  // declared columns
        bool isView = false;
        bool columnsKnown = true;           // false for a table made by CREATE TABLE ... AS
    };
    std::vector<Table> tables;  // tables and views
    std::vector<std::string> indexes;
    std::vector<std::string> triggers;
};

// Whether a 2.8 engine would keep this CREATE text when it opens the file. On refusal,
// message says what cannot be stored, naming the construct where it is a known one, e.g.
// "AUTOINCREMENT cannot be stored in a version 2 database"; otherwise it ends with the
// 2.8 engine's own message, such as near "junk": syntax error.
// The text may hold several statements (or none: only white space, comments and ;).
// This form knows no other objects, so the checks that need them are left out.
bool CheckStoredSql(const std::string& sql, std::string& message);

// The same, also making the checks that look at the objects the file already holds
// (the table an index or trigger is on, its columns, names already used). Each
// statement that passes is added to schema, so a later statement of the same text,
// or a later call, sees it; schema can thus be built by checking a file's stored
// texts in their stored order, as the engine loads them.
bool CheckStoredSql(const std::string& sql, StoredSchema& schema, std::string& message);

// The same for a statement about to create the objects, as the engine checks what is
// typed: a view's FROM clause (of its last select part) is also resolved.
bool CheckNewSql(const std::string& sql, StoredSchema& schema, std::string& message);

// The table a CREATE TRIGGER text names after ON, as written there (quotes removed,
// letter case kept): what the 2.8 engine stores as the trigger's tbl_name.
std::string TriggerTableName(const std::string& sql);

} // namespace v2
