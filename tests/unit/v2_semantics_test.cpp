// Values in version-2 files as the 2.8 engine stores, shows and compares them: every
// case of the corpus measured on the genuine engine runs through the connection on a
// new version-2 file, and its rows, error, change count and the texts the file then
// stores are those the engine gave.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <map>
#include <set>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "corpus_check.h"
#include "test_support.h"

namespace {

using Rows = CorpusRows;

// Cases whose answer knowingly differs from the engine's, with the reason.
const char kWraps[] = "the engine's 32-bit integers wrap around; the answer here is the exact one";
const char kIndex[] = "the engine's answer depends on the index its planner picks; the answer here is the one "
                      "it gives without the index";
const std::map<std::string, std::string> kDepartures = {
    {"store-expr/int-overflow-wraps", kWraps},
    {"arith/overflow", kWraps},
    {"compare/int-fast-path-overflow", "the engine compares integers by subtracting them, which overflows"},
    {"truth/where-value", "the engine reads '4294967296' as a 32-bit integer, 0, so false"},
    {"truth/where-not-value", "the engine reads '4294967296' as a 32-bit integer, 0, so false"},
    {"truth/and-or", "the engine reads '4294967296' as a 32-bit integer, 0, so false"},
    {"truth/case-when-value", "the engine reads '4294967296' as a 32-bit integer, 0, so false"},
    {"compare/coalesce-later-third-arg",
     "the engine types coalesce() by what the connection compiled before; here always as its first use"},
    {"compare-index/num-in-list", kIndex},
    {"compare-index/num-in-select", kIndex},
    {"compare-index/text-eq-int", kIndex},
    {"compare-index/text-lt-int", kIndex},
    {"compare-index/text-range", kIndex},
    {"compare-index/reversed-operands", kIndex},
    {"compare-index/order-by-index", kIndex},
    {"join/join-index-num", kIndex},
    {"changes/delete-all-count", "the engine reports 0 rows for a DELETE without WHERE; here the rows deleted"},
};

// Cases whose stored rowids are random: only their rows are compared.
const std::set<std::string> kRandomRowids = {"rowid/random-after-max"};

bool SameRows(const Rows& a, const Rows& b)
{
    return ShowRows(a) == ShowRows(b);
}

// GROUP BY without ORDER BY comes out in the order of the engine's hash table.
bool Unordered(const std::string& sql)
{
    std::string lower = sql;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower(c)); });
    return lower.find("group by") != std::string::npos && lower.find("order by") == std::string::npos;
}

Rows Sorted(Rows rows)
{
    std::sort(rows.begin(), rows.end(), [](const std::vector<JsonValue>& a, const std::vector<JsonValue>& b) {
        return ShowRows({a}) < ShowRows({b});
    });
    return rows;
}

// What differs from the engine's answer in one case; empty when nothing does.
// reopen: the case's SQL runs on the file opened anew after its setup, as a file that
// was there before.
std::string RunCase(const JsonValue& test, const ScratchDir& dir, int number, bool reopen = false)
{
    const std::string path = dir.File("case" + std::to_string(number) + ".db");
    std::string problems;
    {
        std::unique_ptr<dbConnection> connection(new dbConnection(dbText(path)));
        if (!connection->IsOpen())
            return "cannot open: " + dbBytes(connection->GetError());
        dbResult setup(connection.get());
        if (!setup.Query(dbText(test["setup"].text)))
            return "setup failed: " + dbBytes(setup.GetError());
        if (reopen) {
            connection.reset(new dbConnection(dbText(path)));
            if (!connection->IsOpen())
                return "cannot open again: " + dbBytes(connection->GetError());
        }
        dbResult result(connection.get());
        const bool ok = result.Query(dbText(test["sql"].text));
        const std::string error = ok ? "" : dbBytes(result.GetError());
        const std::string expectedError = test["error"].IsNull() ? "" : test["error"].text;
        if (error != expectedError)
            problems += "error: got '" + error + "' expected '" + expectedError + "'. ";
        if (ok && expectedError.empty()) {
            Rows got = ResultRows(result);
            Rows want = JsonRows(test["rows"]);
            if (Unordered(test["sql"].text)) {
                got = Sorted(got);
                want = Sorted(want);
            }
            if (!SameRows(got, want))
                problems += "rows: got [" + ShowRows(got) + "] expected [" + ShowRows(want) + "]. ";
        }
        const JsonValue& changes = test["changes"];
        if (!changes.IsNull() && ok && std::to_string(result.GetChanges()) != changes.text)
            problems += "changes: got " + std::to_string(result.GetChanges()) + " expected " + changes.text + ". ";
    }
    // The texts the file stores, read back by a connection of its own.
    const JsonValue& stored = test["stored"];
    if (stored.IsNull() || kRandomRowids.count(test["id"].text))
        return problems;
    dbConnection reader(dbText(path));
    for (const auto& table : stored.members)
        problems += StoredDifferences(reader, table.first, table.second, table.first);
    return problems;
}

TEST(V2Semantics, EveryCorpusCaseGivesTheEnginesAnswer)
{
    ScratchDir dir;
    int number = 0;
    EXPECT_EQ("", CheckCorpus(std::string(TABULON_FIXTURES_DIR) + "/v2-semantics/cases.json", kDepartures,
                              [&](const JsonValue& test) { return RunCase(test, dir, ++number); }));
}

// The same answers from the file as its setup left it, read by a connection of its own.
TEST(V2Semantics, EveryCorpusCaseGivesTheEnginesAnswerOnAFileOpenedAnew)
{
    ScratchDir dir;
    int number = 0;
    EXPECT_EQ("", CheckCorpus(std::string(TABULON_FIXTURES_DIR) + "/v2-semantics/cases.json", kDepartures,
                              [&](const JsonValue& test) { return RunCase(test, dir, ++number, true); }));
}

// A computed number grouped by (SQLite 3 compares its key itself) groups and orders
// as its 2.8 text does under the numeric collation, which a subquery's column still
// groups by: reals that print alike are one group, large integers are equal where
// their doubles are, -0 is 0, a real that prints as no number sorts among the texts.
TEST(V2Semantics, ComputedNumbersGroupAsTheirTexts)
{
    ScratchDir dir;
    dbConnection connection(dbText(dir.File("group.db")));
    std::string setup = "CREATE TABLE t(a, b integer);";
    for (const char* a : {"0.1", "0.2", "0.3", "0.30000000000000004", "9007199254740993", "9007199254740992",
                          "-0", "0", "1e400", "-1e400", "7", "007", "7.5", "abc", "", "1e308", "-4", "NULL"})
        setup += std::string("INSERT INTO t VALUES(") + (std::string(a) == "NULL" ? a : "'" + std::string(a) + "'")
            + ", 3);";
    ASSERT_EQ("", QueryRows(connection, setup));
    for (const char* term : {"a + 0", "a + 0.2 - 0.2", "a * 1", "a * 10", "a / b", "a % b", "-a", "a & 6",
                             "length(a) - 1", "CASE WHEN a > 1 THEN a * 1 ELSE 0.1 + 0.2 END"}) {
        SCOPED_TRACE(term);
        const std::string grouped = QueryRows(connection, std::string("SELECT ") + term + ", count(*), min(a) FROM t GROUP BY "
                                                               + term);
        EXPECT_EQ(QueryRows(connection, std::string("SELECT k, count(*), min(a) FROM (SELECT ") + term
                                            + " AS k, a FROM t) GROUP BY k"),
                  grouped);
        EXPECT_EQ(std::string::npos, grouped.find("error")) << grouped;
    }
}

} // namespace
