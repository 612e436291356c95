// PRAGMA on a version-2 database, answered as the 2.8 engine answers: its flags and
// settings, the schema of tables and indexes, the databases open. None of it reaches
// the working copy, whose own pragmas describe another engine.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "db/v2/translate/catalog.h"
#include "db/v2/pages/format.h"
#include "db/v2/sql/sql_tree.h"

namespace v2 {

// What the pragmas set and read: settings of the connection, and the meta values of
// the file's page 1 that some of them store.
struct PragmaState {
    bool countChanges = false;  // INSERT, UPDATE, DELETE and COPY return their count
    bool emptyResultCallbacks = false;
    bool fullColumnNames = false;
    bool shortColumnNames = false;
    bool showDatatypes = false;
    bool vdbeTrace = false;
    int cacheSize = 2000;
    int synchronous = 1;
    int tempStore = 0;
    int32_t meta[kMetaCount] = {};    // as the file holds them, with what pragmas stored since
    int32_t stored[kMetaCount] = {};  // as the file holds them
    bool metaChanged = false;         // a pragma stored a meta value: the file is to be written
    bool inTransaction = false;       // a transaction is open, in which temp_store may not change
    // Each database's name and file, main first, as database_list lists them.
    std::vector<std::pair<std::string, std::string>> databases;
};

// The file's meta values, and the connection's cache size they set when it opens.
void TakeMeta(PragmaState& state, const int32_t* meta, bool opening);

// A ROLLBACK: what pragmas stored since the file was written is undone.
void RollBackMeta(PragmaState& state);

// A query of literal rows (texts) with the named columns; empty when there is no row.
std::string LiteralRows(const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& rows);

// Whether the PRAGMA stores a setting in the file (default_cache_size = 100, ...).
bool StoresSetting(const Statement& statement);

// The statements that answer the PRAGMA (queries of literal rows), none for one that
// only sets something or is unknown. False, with the engine's message, on failure.
bool TranslatePragma(const Statement& statement, Catalog& catalog, PragmaState& state,
                     std::vector<std::string>& statements, std::string& error);

} // namespace v2
