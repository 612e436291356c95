// The SQL functions that translated 2.8 statements call in the working copy, so that
// values compute, convert and compare exactly as in the 2.8 engine: arithmetic, truth
// values, the engine's built-in functions and aggregates, dates, and rowid checks.
// Values follow the convention of value_text.h.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

namespace v2 {

// Row change counts for change_count() and last_statement_change_count().
struct ChangeCounters {
    int64_t run = 0;            // rows changed by the current run of statements so far
    int64_t lastStatement = 0;  // rows changed by the last completed statement
};

// Registers the v2_... functions on db. counters, kept up to date by the caller, must
// outlive db; without them both counts are 0. error gets SQLite's message on failure.
bool RegisterValueFunctions(sqlite3* db, const ChangeCounters* counters, std::string& error);

} // namespace v2
