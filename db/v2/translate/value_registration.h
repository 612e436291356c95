// The parts of RegisterValueFunctions, one per file, and the registration they share.
#pragma once

#include <cstddef>
#include <string>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace v2 {

using ScalarCall = void (*)(sqlite3_context*, int, sqlite3_value**);

struct ScalarFunction {
    const char* name;
    int arity;  // -1: any number of arguments
    bool deterministic;
    ScalarCall call;
};

// Registers each function for UTF-8, with userData; error names the one that failed.
bool RegisterScalars(sqlite3* db, const ScalarFunction* functions, size_t count, void* userData, std::string& error);

// Sets error to SQLite's message about registering name; returns false.
bool RegistrationFailed(sqlite3* db, const char* name, std::string& error);

bool RegisterArithmeticFunctions(sqlite3* db, std::string& error);
bool RegisterStringFunctions(sqlite3* db, std::string& error);
bool RegisterPatternFunctions(sqlite3* db, std::string& error);
bool RegisterAggregateFunctions(sqlite3* db, std::string& error);
bool RegisterDateFunctions(sqlite3* db, std::string& error);

} // namespace v2
