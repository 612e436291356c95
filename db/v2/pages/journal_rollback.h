// Rolling back a hot journal: the rollback journal that a writer that died left
// beside the file, holding the original content of the pages it had begun to change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/v2/pages/file.h"

namespace v2 {

// The journal's path: the database path with "-journal" appended.
std::string JournalPath(const std::string& databasePath);

// Reads the journal beside the database at databasePath. exists: there is something at
// its path; anything but a regular file there (a FIFO, a device, a folder, a link) is
// refused at once, with the reason, and never opened for reading in a way that waits.
bool ReadJournal(const std::string& databasePath, std::string& journal, bool& exists, std::string& error);

// With the read lock held: when a journal exists (anything at its path that is not a
// regular file is refused), takes the write lock (failing with "database is locked"
// while another process holds a lock), plays the journal back as the 2.8 engine does,
// deletes it and returns to the lock held before. True when
// there was no journal or it was rolled back; a journal with an unknown header is
// deleted too, but then the file counts as damaged.
bool RollBackHotJournal(DatabaseFile& file, std::string& error);

enum class Playback { Done, BadHeader, Failed };

// Plays a journal's bytes back onto the file (already under the write lock):
// truncates the file to the journal's original size, restores the valid records
// and syncs. The journal file itself is left alone. BadHeader and Failed come
// with the reason in error.
Playback PlayBackJournal(DatabaseFile& file, const std::string& journal, std::string& error);

// The same on the file's bytes in memory (read under the read lock), as the engine would
// see the file once it had played the journal back; the file and its journal stay as
// they are.
Playback PlayBackJournal(std::vector<uint8_t>& bytes, const std::string& databasePath, const std::string& journal,
                         std::string& error);

} // namespace v2
