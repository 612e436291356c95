/*
 * Compares rows a test expects with rows a query gives, and sums up a whole corpus of such cases.
 * JSON rows and query results are first brought to one cell type, then ShowRows turns both into
 * text, and StoredDifferences compares the two strings. CheckCorpus leaves the running of a case
 * to the caller's function and weighs its answer against the departures. An empty string means
 * success on every path here.
 */
#include "corpus_check.h"

#include <cstdio>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "test_support.h"

std::string ShowRows(const CorpusRows& rows)
{
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (const JsonValue& cell : row)
            line += (line.empty() ? "" : "|") + (cell.IsNull() ? std::string("\\N") : cell.text);
        out += (out.empty() ? "" : " ; ") + line;
    }
    return out;
}

CorpusRows JsonRows(const JsonValue& rows)
{
    CorpusRows out;
    for (const JsonValue& row : rows.items)
        out.push_back(row.items);
    return out;
}

// A cell with text, even an empty one, becomes a String cell; without text it stays as JsonValue
// constructs it.
CorpusRows ResultRows(const dbResult& result)
{
    CorpusRows out;
    for (int r = 0; r < result.GetRowCount(); ++r) {
        std::vector<JsonValue> row;
        for (int c = 0; c < result.GetColumnCount(); ++c) {
            JsonValue cell;
            if (const char* text = result.GetCell(r, c)) {
                cell.kind = JsonValue::Kind::String;
                cell.text = text;
            }
            row.push_back(cell);
        }
        out.push_back(row);
    }
    return out;
}

std::string StoredDifferences(dbConnection& reader, const std::string& table, const JsonValue& expected,
                              const std::string& label)
{
    // A quote inside the name is doubled, so a"b is sent as "a""b" and stays one identifier.
    std::string quoted = "\"";
    for (char c : table)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    dbResult rows(&reader);
    // A failed query is returned as a difference, so the caller needs no second way to learn of
    // it.
    if (!rows.Query(dbText("SELECT rowid, * FROM " + quoted + " ORDER BY rowid")))
        return "table " + label + ": " + dbBytes(rows.GetError()) + ". ";
    const std::string got = ShowRows(ResultRows(rows)), want = ShowRows(JsonRows(expected));
    return got == want ? "" : "stored " + label + ": got [" + got + "] expected [" + want + "]. ";
}

std::string CheckCorpus(const std::string& path, const std::map<std::string, std::string>& departures,
                        const std::function<std::string(const JsonValue& test)>& run)
{
    const JsonValue corpus = ParseJson(ReadFile(path));
    int number = 0, passed = 0;
    std::string unexpected;
    for (const JsonValue& test : corpus["cases"].items) {
        const std::string id = test["id"].text;
        const std::string problems = run(test);
        ++number;
        const bool departure = departures.count(id) > 0;
        if (problems.empty())
            ++passed;
        // True for a listed case that passes and for an unlisted one that fails. A listed case
        // that fails stays out of both the count and the result.
        if (problems.empty() == departure)
            unexpected += "\n" + id + (departure ? ": listed as a departure but gives the engine's answer"
                                                 : ": " + problems + "\n    " + test["sql"].text);
    }
    std::printf("%d of %d cases give the engine's answer; %zu departures listed\n", passed, number, departures.size());
    return unexpected;
}
