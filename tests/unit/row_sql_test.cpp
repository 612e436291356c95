/*
 * Checks how the grid's cell texts become SQL: when a value is written bare or as a quoted
 * literal, what a new row starts with, which cells are left for the engine to fill, and how the
 * finished statements look. The functions work on strings and dbColumnInfo values alone, so no
 * database is opened. The statement builders quote table and column names themselves but insert
 * values and keys as given, which is why ValueText and IsRowid have to be strict.
 */
#include <gtest/gtest.h>

#include "db/connection.h"
#include "grid/row_sql.h"

TEST(RowSql, ValueTextFollowsTheDeclaredTypeAndTheNumberForm)
{
    // A value stays bare only if the whole cell is a decimal number and the type is neither empty
    // nor contains "char" or "text". A leading blank, an unfinished exponent or anything after the
    // number makes it a literal, with single quotes inside doubled.
    const struct {
        const char* cell;
        const char* type;
        const char* value;
    } cases[] = {
        {"42", "integer", "42"},
        {"-4.5e+3", "real", "-4.5e+3"},
        {"+.5", "numeric", "+.5"},
        {"7.", "INT", "7."},
        {"abc", "integer", "'abc'"},
        {"", "integer", "''"},
        {" 42", "integer", "' 42'"},
        {"1e", "integer", "'1e'"},
        {"1.2.3", "integer", "'1.2.3'"},
        {"0x10", "integer", "'0x10'"},
        {"42; DROP TABLE t", "integer", "'42; DROP TABLE t'"},
        {"42", "varchar(20)", "'42'"},
        {"42", "longtext", "'42'"},
        {"42", "character(3)", "'42'"},
        {"42", "", "'42'"},
        {"42", "TEXT", "42"},        // the words are looked for in lower case only
        {"O'Brien", "varchar", "'O''Brien'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cell << " / " << c.type);
        EXPECT_EQ(c.value, ValueText(c.cell, c.type));
    }
}

// A new row's cells show what the row gets when they are left alone.
TEST(RowSql, NewRowsStartWithWhatTheRowGets)
{
    const struct {
        const char* type;
        const char* defaultValue;  // nullptr: no DEFAULT
        bool rowidAlias;
        bool sqlDefault;
        const char* text;
    } cases[] = {
        {"varchar(20)", nullptr, false, false, ""},
        {"TEXT", nullptr, false, true, ""},
        {"char(3)", nullptr, false, true, ""},
        {"integer", nullptr, false, false, "0"},
        {"", nullptr, false, false, "0"},           // no type: a number, as the format reads it
        {"INTEGER", nullptr, true, true, ""},        // the engine gives the rowid
        {"integer", "42", false, false, "42"},
        {"text", "'abc'", false, true, "abc"},       // SQLite 3 gives the literal
        {"text", "'it''s'", false, true, "it's"},
        {"text", "'abc'", false, false, "'abc'"},    // a version-2 file gives the stored text
        {"", "CURRENT_TIMESTAMP", false, true, "CURRENT_TIMESTAMP"},
        {"", "", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " / " << (c.defaultValue ? c.defaultValue : "(none)"));
        dbColumnInfo column;
        column.m_type = c.type;
        // m_defaultValue is empty both for no DEFAULT and for an empty one, so this flag has to
        // tell them apart: an untyped column starts with "0" in the first case and with "" in the
        // second.
        column.m_hasDefault = c.defaultValue != nullptr;
        column.m_defaultValue = c.defaultValue ? c.defaultValue : "";
        column.m_isRowidAlias = c.rowidAlias;
        EXPECT_EQ(c.text, NewRowText(column, c.sqlDefault));
        // A column is left out of the INSERT when the engine has a value of its own for it, either
        // a rowid or a DEFAULT.
        EXPECT_EQ(!c.rowidAlias && !c.defaultValue, WrittenByInsert(column, false));
    }
}

TEST(RowSql, EmptiedCellsOfKeyAndDefaultColumnsAreLeftToTheEngine)
{
    // An empty cell goes to the engine only if the column has something to supply. In the plain
    // column it is a value like any other.
    dbColumnInfo plain, key, withDefault;
    key.m_isRowidAlias = true;
    withDefault.m_hasDefault = true;
    EXPECT_FALSE(LeftToEngine(plain, "", false));
    EXPECT_TRUE(LeftToEngine(key, "", false));
    EXPECT_TRUE(LeftToEngine(withDefault, "", false));
    EXPECT_FALSE(LeftToEngine(withDefault, "x", false));
    EXPECT_FALSE(LeftToEngine(withDefault, "", true));  // NULL set on purpose
}

TEST(RowSql, OnlyWholeNumbersAreRowids)
{
    // Keys end up bare in the WHERE clause, so anything but an optional sign and digits is turned
    // down; "1 OR 1=1" would otherwise match every row.
    for (const char* key : {"1", "-12", "+3", "9223372036854775807"})
        EXPECT_TRUE(IsRowid(key)) << key;
    for (const char* key : {"", "more...", "1.5", "1 OR 1=1", "x", "-"})
        EXPECT_FALSE(IsRowid(key)) << key;
}

TEST(RowSql, StatementsQuoteTheNames)
{
    // A double quote within a name is doubled, so my "t" becomes "my ""t""".
    EXPECT_EQ("UPDATE \"my \"\"t\"\"\" SET \"na me\"='x' WHERE rowid=5",
              UpdateStatement("my \"t\"", "rowid", "na me", "'x'", "5"));
    // One key is compared with =, several go into an IN list. The rowid's name is passed in
    // because a table can have a column of its own that hides one of the three names.
    EXPECT_EQ("DELETE FROM \"t\" WHERE _rowid_=12", DeleteStatement("t", "_rowid_", {"12"}));
    EXPECT_EQ("DELETE FROM \"t\" WHERE oid IN (3,-1,7)", DeleteStatement("t", "oid", {"3", "-1", "7"}));
    EXPECT_EQ("INSERT INTO \"people\" ( \"name\",\"age\" ) VALUES ( 'Ann',0 )",
              InsertStatement("people", {"name", "age"}, {"'Ann'", "0"}));
}
