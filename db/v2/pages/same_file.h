// Whether a file name that SQL hands to the working copy (VACUUM INTO, ATTACH)
// names the open database file or its journal, which only the store may write.
#pragma once

#include <string>

namespace v2 {

// target as SQLite 3 takes it: a path, relative ones from the working folder, or a
// "file:" URI. True when it names databasePath or its journal, whether or not it exists.
bool NamesFileOrJournal(const std::string& databasePath, const std::string& target);

} // namespace v2
