// Collations for the COLLATE names of 2.8 column definitions, which choose text
// or numeric comparison. SQLite 3 knows none of them, so the working copy gets them.
#pragma once

#include <string>

struct sqlite3;

namespace v2 {

// Registers TEXT and NUMERIC (the latter also as v2_numeric, the name translated
// statements use), v2_record (the order of compound selects), and any other name
// SQLite 3 does not know as text or numeric by the 2.8 rule, when a statement first
// needs it.
bool RegisterCollations(sqlite3* db, std::string& error);

} // namespace v2
