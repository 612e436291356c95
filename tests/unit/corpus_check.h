// Running a corpus of cases measured on the genuine 2.8 engine: each case's rows, in
// the corpus's own form, and the verdict over all of them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fixture_json.h"

class dbConnection;
class dbResult;

using CorpusRows = std::vector<std::vector<JsonValue>>;

// Rows as one line: cells by |, rows by " ; ", NULL as \N.
std::string ShowRows(const CorpusRows& rows);
CorpusRows JsonRows(const JsonValue& rows);
CorpusRows ResultRows(const dbResult& result);

// What differs between the rows a table of the reader's file stores (rowid first, in
// rowid order) and the expected ones; empty when nothing does.
std::string StoredDifferences(dbConnection& reader, const std::string& table, const JsonValue& expected,
                              const std::string& label);

// Runs each case of the corpus file (its problems: empty when it gives the engine's
// answer) and prints how many did. The result has one line per case that fails
// without being listed among the departures, or is listed but passes.
std::string CheckCorpus(const std::string& path, const std::map<std::string, std::string>& departures,
                        const std::function<std::string(const JsonValue& test)>& run);
