// The integrity check of a database file on disk, as the engine of its format
// answers it: the 2.8 engine's check for version-2 files, SQLite 3's own for
// version-3 files. The file and its journal are only read.
#pragma once

#include <string>
#include <vector>

// rows: "ok", or the problems one per row. notes: what the caller should know about
// how the file was checked (a left-over journal, played back over the bytes read but
// not on disk). False, with the reason, when the file cannot be checked at all.
bool CheckDatabaseFile(const std::string& path, std::vector<std::string>& rows, std::vector<std::string>& notes,
                       std::string& error);
