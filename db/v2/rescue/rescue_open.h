// Opening a damaged version-2 file for rescue: read-only, keeping every table whose
// pages can be walked and every row whose record is whole, and saying what is lost.
// Neither the file nor its journal is written: a hot journal is read around (left
// as it is, not played back), and the file is shown as it is stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/v2/image/file_image.h"
#include "db/v2/image/rescue_log.h"
#include "db/v2/translate/working_objects.h"

struct sqlite3;

namespace v2 {

// Whether a rescue open may still read something from the file at path, which
// failed to open with openError: the failure came from its content, and it starts
// as a version-2 file or its page 2 reads as the root of sqlite_master.
bool MayRescue(const std::string& path, const std::string& openError);

// Takes the file's bytes as an image like FileImage::Load, but reads through a
// damaged page 1: a header whose text or magic number is broken is taken for a
// version-2 header in the byte order page 2 reads in, an unknown file format for
// format 4 (noted in log). False when nothing in the bytes reads as a version-2 file.
bool LoadRescueImage(std::vector<uint8_t>&& bytes, FileImage& image, DamageLog& log, std::string& error);

// Notes in log a journal left beside the file, which a rescue open does not play back.
void NoteLeftJournal(const std::string& databasePath, DamageLog& log);

// After a rescue load of image into db: notes the rows that an index still lists
// but its table lost, and puts at the head of the report's warnings what the
// rescue kept and lost. The report is read-only.
void FinishRescueReport(const FileImage& image, sqlite3* db, DamageLog& log, LoadReport& report);

} // namespace v2
