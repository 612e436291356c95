#include <gtest/gtest.h>

#include "grid/row_sql.h"

TEST(RowSql, ValueTextFollowsTheDeclaredTypeAndTheNumberForm)
{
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

TEST(RowSql, NewRowsStartEmptyForTextColumnsAndZeroForTheRest)
{
    EXPECT_EQ("", DefaultCellText("varchar(10)"));
    EXPECT_EQ("", DefaultCellText("text"));
    EXPECT_EQ("", DefaultCellText("character"));
    EXPECT_EQ("0", DefaultCellText("integer"));
    EXPECT_EQ("0", DefaultCellText(""));
}

TEST(RowSql, OnlyWholeNumbersAreRowids)
{
    for (const char* key : {"1", "-12", "+3", "9223372036854775807"})
        EXPECT_TRUE(IsRowid(key)) << key;
    for (const char* key : {"", "more...", "1.5", "1 OR 1=1", "x", "-"})
        EXPECT_FALSE(IsRowid(key)) << key;
}

TEST(RowSql, StatementsQuoteTheNames)
{
    EXPECT_EQ("UPDATE \"my \"\"t\"\"\" SET \"na me\"='x' WHERE rowid=5",
              UpdateStatement("my \"t\"", "na me", "'x'", "5"));
    EXPECT_EQ("DELETE FROM \"t\" WHERE rowid=12", DeleteStatement("t", "12"));
    EXPECT_EQ("INSERT INTO \"people\" ( \"name\",\"age\" ) VALUES ( 'Ann',0 )",
              InsertStatement("people", {"name", "age"}, {"'Ann'", "0"}));
}
