// Converting a version-2 database into a new version-3 file: every table, index,
// view and trigger and every row, through VACUUM INTO of the working copy made into
// a copy any SQLite 3 program reads (version3_copy.h), checked afterwards.
//
// By default each table keeps its stored CREATE text and its values become what
// SQLite 3 stores under those column types, so a text like '007' in an INTEGER
// column arrives as 7; the report lists every value whose text changes. Asked to
// keep every text exactly, the columns where one would change get the declared type
// TEXT instead, and the report lists those types. The source is never written.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

struct sqlite3;

namespace v2 {

struct ConvertOptions {
    bool keepTexts = false;  // columns get a declared type that keeps every text as stored
    bool replace = false;    // an existing file at the path may be replaced
    // The encoding the stored texts (values, names, CREATE texts) are read in, and
    // what gives a text in UTF-8: false when it is not valid in the encoding (what
    // cannot be read stays as stored). recode: the copy holds the texts in UTF-8;
    // else they are copied as they are, only checked. Without toUtf8, not checked.
    std::string encoding = "UTF-8";
    std::function<bool(const std::string& stored, std::string& utf8)> toUtf8;
    bool recode = false;
};

// Writes the copy of db, a working copy whose objects' 2.8 texts texts gives, to
// path: first to a new file beside it, put in place only once it is checked (row
// counts, rowids and every value compared with the working copy). report: what was
// written and checked, the values whose texts change (table, column, count, a few
// examples) or the types changed to keep them. False, with the reason, when the copy
// cannot be made or does not check out; then path is left as it was. The report also
// lists the values that are not valid in the encoding.
bool ConvertToVersion3(sqlite3* db, const std::map<std::string, std::string>& texts, const std::string& path,
                       const ConvertOptions& options, std::vector<std::string>& report, std::string& error);

} // namespace v2
