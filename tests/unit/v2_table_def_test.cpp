/*
 * Checks what v2::ParseTableDef takes from the text of a CREATE TABLE (kept types, rowid alias,
 * automatic indexes, text or numeric columns) and the error it leaves for a text it refuses. Three
 * tests run short statements listed with their expected results; the last parses every table of
 * the fixture documents and holds it against the columns, index names and rows recorded there.
 * Each statement is parsed into a new TableDef, so nothing carries over from one to the next.
 */
#include <gtest/gtest.h>

#include <set>

#include "db/v2/records/table_def.h"
#include "db/v2/sql/table_text.h"
#include "fixture_json.h"
#include "test_support.h"

namespace {

// Joins the kept types with |, one place per column. A column without a type leaves its place
// empty, so integer| is a typed column followed by an untyped one, and || is three untyped
// columns.
std::string Types(const v2::TableDef& table)
{
    std::string out;
    for (size_t i = 0; i < table.columns.size(); ++i)
        out += (i ? "|" : "") + table.columns[i].typeText;
    return out;
}

// Writes each automatic index as its column positions, counted from 0, in the order the parser
// keeps them: (0)(1,2) is an index on the first column, then one on the second and third.
std::string Indexes(const v2::TableDef& table)
{
    std::string out;
    for (const std::vector<int>& index : table.autoIndexes) {
        out += "(";
        for (size_t i = 0; i < index.size(); ++i)
            out += (i ? "," : "") + std::to_string(index[i]);
        out += ")";
    }
    return out;
}

} // namespace

TEST(V2TableDef, TypesRowidAliasAndAutomaticIndexesAsTheEngineTakesThem)
{
    const struct {
        const char* sql;
        const char* types;
        // Position of the column that is the rowid, counted from 0, or -1 for none. Such a key
        // gets no automatic index: where a column is both UNIQUE and the INTEGER PRIMARY KEY, the
        // single (0) comes from UNIQUE.
        int rowidAlias;
        const char* autoIndexes;
    } cases[] = {
        // The kept type: the first word, or through the size with white space removed.
        {"CREATE TABLE x(a INTEGER, b VARCHAR(10), c DECIMAL(10,2), d UNSIGNED BIG INT)",
         "INTEGER|VARCHAR(10)|DECIMAL(10,2)|UNSIGNED", -1, ""},
        {"CREATE TABLE x(a DOUBLE PRECISION, b CHARACTER VARYING (255) NOT NULL, c)",
         "DOUBLE|CHARACTERVARYING(255)|", -1, ""},
        {"CREATE TABLE x(a \"my type\", b 'quoted type', c [bracket type])", "\"mytype\"|'quotedtype'|[brackettype]", -1, ""},
        {"CREATE TABLE x(a VARCHAR(-5), b NUMBER(+3), c NUMERIC(-1, +2))", "VARCHAR(-5)|NUMBER(+3)|NUMERIC(-1,+2)", -1, ""},
        {"CREATE TABLE x(a INITIALLY DEFERRED, b key)", "INITIALLY|key", -1, ""},
        // A one-column primary key is the rowid when its kept type is INTEGER.
        {"CREATE TABLE x(a integer PRIMARY KEY DESC, b UNIQUE)", "integer|", 0, "(1)"},
        {"CREATE TABLE x(a, b INTEGER UNSIGNED, PRIMARY KEY(b ASC))", "|INTEGER", 1, ""},
        {"CREATE TABLE x(a INT PRIMARY KEY)", "INT", -1, "(0)"},
        {"CREATE TABLE x(a INTEGER(10) PRIMARY KEY)", "INTEGER(10)", -1, "(0)"},
        {"CREATE TABLE x(a \"INTEGER\" PRIMARY KEY)", "\"INTEGER\"", -1, "(0)"},
        {"CREATE TABLE x(a UNSIGNED INTEGER PRIMARY KEY)", "UNSIGNED", -1, "(0)"},
        {"CREATE TABLE x(a INTEGER, b, PRIMARY KEY(a, b))", "INTEGER|", -1, "(0,1)"},
        // Automatic indexes are numbered in the order their constraints stand.
        {"create table h(a unique, b unique, c, primary key(b,c), unique(a,c))", "||", -1, "(0)(1)(1,2)(0,2)"},
        {"CREATE TABLE x(a, PRIMARY KEY(a) UNIQUE(a) CHECK(a))", "", -1, "(0)(0)"},
        {"CREATE TABLE x(a INTEGER DEFAULT 1 NOT NULL UNIQUE PRIMARY KEY COLLATE text)", "INTEGER", 0, "(0)"},
        {"CREATE TABLE x(a, b, CHECK a > b, CONSTRAINT u UNIQUE(b))", "|", -1, "(1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        v2::TableDef table;
        std::string error;
        ASSERT_TRUE(v2::ParseTableDef(c.sql, table, error)) << error;
        EXPECT_EQ(c.types, Types(table));
        EXPECT_EQ(c.rowidAlias, table.integerPrimaryKey);
        EXPECT_EQ(c.autoIndexes, Indexes(table));
    }
}

TEST(V2TableDef, TextOrNumericColumns)
{
    // Measured: an index on each column, holding '5', encoded it as text or as a number.
    const struct {
        const char* column;
        bool isText;
    } cases[] = {
        {"a VARCHAR(10)", true}, {"a TEXT", true}, {"a BLOB", true}, {"a CLOB", true}, {"a CHAR", true},
        {"a CHARACTER", true}, {"a NVARCHAR", true}, {"a VARCHAR2(4)", true}, {"a xtext", true},
        {"a \"lobster\"", true}, {"a FLOAT COLLATE TEXT", true},
        {"a INTEGER", false}, {"a NUMERIC", false}, {"a", false}, {"a DATETIME", false}, {"a STRING", false},
        {"a BOOL", false}, {"a TEXT COLLATE NUMERIC", false}, {"a Long Text", false}, {"a DOUBLE PRECISION", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        v2::TableDef table;
        std::string error;
        ASSERT_TRUE(v2::ParseTableDef(std::string("CREATE TABLE x(") + c.column + ")", table, error)) << error;
        // A COLLATE clause outweighs the type: FLOAT COLLATE TEXT is text, TEXT COLLATE NUMERIC is
        // not. Long Text is numeric because only its first word is kept. The quoted lobster is
        // text through its opening quote, which the kept type includes: 0x22 | 0x60 is 0x62, the
        // letter b, which makes blob with the three letters after it.
        EXPECT_EQ(c.isText, table.columns.at(0).isText);
    }
    EXPECT_EQ("TEXT", [] {
        v2::TableDef table;
        std::string error;
        v2::ParseTableDef("CREATE TABLE x(a FLOAT COLLATE TEXT)", table, error);
        return table.columns.at(0).collateName;
    }());
    EXPECT_TRUE(v2::IsTextType("#har"));  // '#' | 0x60 is 'c'
    EXPECT_TRUE(v2::IsTextType("4EXT"));  // '4' | 0x60 is 't'
    EXPECT_FALSE(v2::IsTextType("TEX"));
}

TEST(V2TableDef, RefusesWhatMakesATableVanishWhenAFileIsOpened)
{
    const struct {
        const char* sql;
        const char* error;
    } cases[] = {
        {"CREATE TABLE x(a, \"A\")", "duplicate column name: A"},
        {"CREATE TABLE x(a PRIMARY KEY, b PRIMARY KEY)", "table \"x\" has more than one primary key"},
        {"CREATE TABLE x(a, PRIMARY KEY(zz))", "table x has no column named zz"},
        {"CREATE TABLE x(a, UNIQUE(a, zz))", "table x has no column named zz"},
        {"CREATE TABLE x(a, FOREIGN KEY(zz) REFERENCES u(x))", "unknown column \"zz\" in foreign key definition"},
        {"CREATE TABLE x(a INTEGER PRIMARY KEY AUTOINCREMENT)", "near \"AUTOINCREMENT\": syntax error"},
        {"CREATE TABLE x(a) WITHOUT ROWID", "near \"WITHOUT\": syntax error"},
        {"CREATE TABLE x AS SELECT 1", "not a CREATE TABLE statement with a column list"},
        {"CREATE INDEX i ON t(a)", "not a CREATE TABLE statement with a column list"},
        {"CREATE TABLE x(a); CREATE TABLE y(b)", "more than one statement"},
        {"", "not a CREATE TABLE statement with a column list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        v2::TableDef table;
        std::string error;
        EXPECT_FALSE(v2::ParseTableDef(c.sql, table, error));
        // The wording is compared exactly, down to which spelling is named: for the columns a and
        // "A" it is the second, without its quotes.
        EXPECT_EQ(c.error, error);
    }
}

TEST(V2TableDef, MatchesWhatTheEngineMadeOfEveryFixtureTable)
{
    const std::vector<std::string> documents = FixtureDocuments();
    // With no documents the loops below would check nothing and the test would pass.
    ASSERT_FALSE(documents.empty());
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        const JsonValue fixture = ParseJson(ReadFile(FixturePath(document)));
        // Names of the indexes no statement made, told by their missing SQL. They are gathered
        // before the tables are read, so that each table can strike out its own, wherever the rows
        // stand in the document.
        std::set<std::string> autoIndexRows;
        for (const JsonValue& object : fixture["objects"].items) {
            if (object["type"].text == "index" && object["sql"].IsNull())
                autoIndexRows.insert(object["name"].text);
        }
        for (const JsonValue& object : fixture["objects"].items) {
            if (object["type"].text != "table")
                continue;
            SCOPED_TRACE(object["sql"].text);
            v2::TableDef table;
            std::string error;
            ASSERT_TRUE(v2::ParseTableDef(object["sql"].text, table, error)) << error;
            EXPECT_EQ(object["name"].text, table.name);

            const JsonValue& info = fixture["tables"][table.name];
            const std::vector<JsonValue>& columns = info["columns"].items;
            // Has to stop the test when it fails: the loop below indexes both lists by the same i.
            ASSERT_EQ(columns.size(), table.columns.size());
            for (size_t i = 0; i < columns.size(); ++i) {
                EXPECT_EQ(columns[i]["name"].text, table.columns[i].name);
                // The engine shows a column without a type as numeric.
                const std::string type = table.columns[i].typeText.empty() ? "numeric" : table.columns[i].typeText;
                EXPECT_EQ(columns[i]["type"].text, type);
            }

            // Automatic indexes are numbered from 1 within their table, so a table h with two of
            // them needs (h autoindex 1) and (h autoindex 2). erase returns 1 only for a name
            // still in the set; what no table strikes out is reported after the loop.
            for (size_t n = 1; n <= table.autoIndexes.size(); ++n)
                EXPECT_EQ(1u, autoIndexRows.erase("(" + table.name + " autoindex " + std::to_string(n) + ")"));

            // The rowid alias holds the rowid in every row, and is the table's only key column.
            if (table.integerPrimaryKey >= 0) {
                for (size_t i = 0; i < columns.size(); ++i)
                    EXPECT_EQ(int(i) == table.integerPrimaryKey ? "1" : "0", columns[i]["pk"].text);
                // The first item of a recorded row is its rowid and the columns follow, hence the
                // 1 added: an alias at position 0 is compared with item 1.
                for (const JsonValue& row : info["rows"].items)
                    EXPECT_EQ(row.items.at(0).text, row.items.at(1 + table.integerPrimaryKey).text);
            }
        }
        // Every automatic index row belongs to a table's constraint, in its numbering.
        EXPECT_TRUE(autoIndexRows.empty()) << *autoIndexRows.begin();
    }
}
