// Any bytes as SQL run on a version-2 database: each statement the 2.8 grammar
// reads is translated for the working copy and prepared there (not run), or refused
// with a message; never a crash, a read out of bounds or a runaway recursion.
#include <cstddef>
#include <cstdint>
#include <sqlite3.h>
#include <string>

#include "db/v2/translate/catalog.h"
#include "db/v2/sql/grammar_parser.h"
#include "db/v2/translate/translator.h"
#include "db/v2/store/working_copy.h"

namespace {

struct SchemaObject {
    const char* type;
    const char* name;
    const char* table;
    const char* sql;
};

const SchemaObject kSchema[] = {
    {"table", "t", "t", "CREATE TABLE t(a, b text, c integer primary key, d varchar(5) DEFAULT 'x' NOT NULL, UNIQUE(a, b))"},
    {"table", "u", "u", "CREATE TABLE u(x numeric, y blob)"},
    {"view", "v", "v", "CREATE VIEW v AS SELECT a, b + 1 AS e FROM t WHERE c > 2"},
    {"index", "ti", "t", "CREATE INDEX ti ON t(b, a)"},
    {"trigger", "tr", "t", "CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE u SET x = new.a; END"},
};

// Runs each statement of sql on the working copy as the program translates it.
void Run(const std::string& sql, v2::Catalog& catalog, sqlite3* db, bool execute)
{
    v2::Parser parser(sql, nullptr);
    parser.AllStatements();
    v2::Statement statement;
    while (parser.Next(statement) == v2::Parser::Step::Statement) {
        v2::Translation translation;
        std::string error;
        if (!v2::Translate(statement, sql, catalog, db, translation, error))
            continue;
        for (const std::string& working : translation.statements) {
            sqlite3_stmt* prepared = nullptr;
            if (sqlite3_prepare_v2(db, working.c_str(), int(working.size()), &prepared, nullptr) == SQLITE_OK && execute)
                sqlite3_step(prepared);
            sqlite3_finalize(prepared);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static v2::Catalog catalog;
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        std::string error;
        if (sqlite3_open_v2(":memory:", &opened, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
            || !v2::PrepareWorkingCopy(opened, nullptr, nullptr, error))
            return static_cast<sqlite3*>(nullptr);
        for (const SchemaObject& object : kSchema) {
            Run(object.sql, catalog, opened, true);
            catalog.Add({object.type, object.name, object.table, object.sql, false});
        }
        return opened;
    }();
    if (db)
        Run(std::string(reinterpret_cast<const char*>(data), size), catalog, db, false);
    return 0;
}
