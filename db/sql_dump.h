// The SQL dump of a database: the CREATE statements and the INSERTs that rebuild it.
//
// For a version-2 database the CREATE statements are the stored texts and every
// value is written as a quoted text, under its rowid, so that running the dump with
// the 2.8 engine, or with Tabulon on a new version-2 file, stores the same texts
// under the same rowids. A version-3 database's values are written as SQLite 3
// literals of their types. Tables come first, each with its indexes and then its
// rows, then views and triggers (so that no trigger fires while the rows go in),
// each kind in the order of sqlite_master; all inside one transaction.
#pragma once

#include <string>
#include <vector>

#include "db/v2/store/store.h"

struct sqlite3;

// objects: sqlite_master as the file holds it (a version-2 file's, with automatic
// indexes, whose text is none). rows are read from db, under each table's name.
bool DumpSql(sqlite3* db, const std::vector<v2::MasterRow>& objects, bool version2, std::string& out,
             std::string& error);

// The objects of a version-3 database, in the order of its sqlite_master, without
// SQLite 3's internal tables.
bool ReadVersion3Objects(sqlite3* db, std::vector<v2::MasterRow>& objects, std::string& error);
