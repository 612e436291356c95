// A version-3 copy of a version-2 database, made by VACUUM INTO from the working
// copy: its schema becomes the stored CREATE texts, so that any SQLite 3 program
// reads it, and its values what SQLite 3 stores under those column types.
#pragma once

#include <string>
#include <vector>

#include "db/v2/translate/working_objects.h"

namespace v2 {

// The target of a VACUUM INTO statement when it is written as a text; empty when
// the statement is no VACUUM INTO or names its file otherwise.
std::string VacuumIntoFile(const std::string& sql);

// Turns the file at path, which VACUUM INTO just wrote from the working copy, into
// the copy described above. objects are the working copy's objects with their 2.8
// texts; working the same with the working copy's own texts. A text SQLite 3 cannot
// read is replaced: a table's by the working copy's columns without the program's
// collation, an index's by its working text; a view or trigger is left out. False,
// with the reason, when the copy cannot be finished, or when it leaves something out
// and leftOut is null; otherwise leftOut names what was left out ("view v").
bool FinishVersion3Copy(const std::string& path, const std::vector<WorkingObject>& objects,
                        const std::vector<WorkingObject>& working, std::string& error,
                        std::vector<std::string>* leftOut = nullptr);

} // namespace v2
