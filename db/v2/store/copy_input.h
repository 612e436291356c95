// The input of a 2.8 COPY statement: lines of fields cut as the 2.8 engine cuts them,
// handed to the working copy through SQL functions while the statement runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace v2 {

using CopyField = std::optional<std::string>;  // none: NULL
using CopyLines = std::vector<std::vector<CopyField>>;

// Cuts input into lines of columns fields. A line ends at LF, CR or CR LF, unless a
// backslash comes before; an empty line, or one of just \., ends the input. Fields
// are parted by delimiter (none when it is empty); \b \f \n \r \t \v are the control
// characters, a backslash before any other byte is that byte, a field of just \N is
// NULL, and so is every field a line lacks. Fields past columns are left out.
CopyLines SplitCopyInput(const std::string& input, const std::string& delimiter, size_t columns);

// v2_copy_count() answers the number of lines, v2_copy_field(line, field) a field (both
// from 0) of lines, which must outlive db.
bool RegisterCopyFunctions(sqlite3* db, const CopyLines* lines, std::string& error);

} // namespace v2
