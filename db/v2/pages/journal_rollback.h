// Rolling back a hot journal: the rollback journal that a writer that died left
// beside the file, holding the original content of the pages it had begun to change.
#pragma once

#include <string>

#include "db/v2/pages/file.h"

namespace v2 {

// The journal's path: the database path with "-journal" appended.
std::string JournalPath(const std::string& databasePath);

// With the read lock held: when a journal exists, takes the write lock (failing
// with "database is locked" while another process holds a lock), plays the journal
// back as the 2.8 engine does, deletes it and returns to the lock held before. True when
// there was no journal or it was rolled back; a journal with an unknown header is
// deleted too, but then the file counts as damaged.
bool RollBackHotJournal(DatabaseFile& file, std::string& error);

enum class Playback { Done, BadHeader, Failed };

// Plays a journal's bytes back onto the file (already under the write lock):
// truncates the file to the journal's original size, restores the valid records
// and syncs. The journal file itself is left alone. BadHeader and Failed come
// with the reason in error.
Playback PlayBackJournal(DatabaseFile& file, const std::string& journal, std::string& error);

} // namespace v2
