/*
 * Checks the statement texts that StatementTemplate offers for an item number, a table name and an
 * optional table description. Table builds such a description in memory from pairs of name and
 * type, and the templates take their column lists and starting values from it. Without one,
 * general placeholders are used.
 */
#include <gtest/gtest.h>

#include "db/connection.h"
#include "sql/templates.h"

namespace {

// Fills in only the name and type of each column; the other fields of dbColumnInfo keep their
// initial values.
dbTableInfo Table(std::initializer_list<std::pair<const char*, const char*>> columns)
{
    dbTableInfo table;
    for (const auto& column : columns) {
        dbColumnInfo info;
        info.m_name = column.first;
        info.m_type = column.second;
        table.m_columns.push_back(info);
    }
    return table;
}

} // namespace

TEST(StatementTemplate, WritesEachItemForATableAndWithout)
{
    const dbTableInfo t = Table({{"a", "integer"}, {"b", "varchar(20)"}, {"c", "text"}});
    struct Case {
        int item;
        const dbTableInfo* table;
        const char* text;
    };
    // Items 1, 2 and 4 end in an open WHERE for the user to complete. Item 6 gives the same text
    // with and without a table, since it makes a new one.
    const Case cases[] = {
        {0, &t, ""},
        {1, &t, "SELECT * FROM t WHERE "},
        {2, &t, "UPDATE t SET a = 0,b = '',c = '' WHERE "},
        {3, &t, "INSERT INTO t (a,b,c) VALUES (0,'','')"},
        {4, &t, "DELETE FROM t WHERE "},
        {5, &t, "DROP TABLE t "},
        {6, &t, "CREATE TABLE tableName ()"},
        {0, nullptr, ""},
        {1, nullptr, "SELECT * FROM tableName WHERE "},
        {2, nullptr, "UPDATE tableName SET  WHERE "},
        {3, nullptr, "INSERT INTO tableName ([Field1,...N]) VALUES ([Value1,...N])"},
        {5, nullptr, "DROP TABLE tableName "},
        {6, nullptr, "CREATE TABLE tableName ()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Without a description the selected name is not used either.
        EXPECT_EQ(c.text, StatementTemplate(c.item, "t", c.table));
    }
}

// Every value is one to fill in, so the text runs as it stands: text columns (in any
// letter case) start empty, the others with 0, as a new row of the grid does.
TEST(StatementTemplate, TextColumnsGetEmptyLiteralsAndTheOthersZero)
{
    const dbTableInfo upper = Table({{"id", "INTEGER"}, {"name", "VARCHAR(10)"}, {"note", "Text"}});
    EXPECT_EQ("INSERT INTO p (id,name,note) VALUES (0,'','')", StatementTemplate(3, "p", &upper));
    EXPECT_EQ("UPDATE p SET id = 0,name = '',note = '' WHERE ", StatementTemplate(2, "p", &upper));

    // "clob" counts as text although it contains neither "char" nor "text", and a column without a
    // type gets 0.
    const dbTableInfo mixed = Table({{"x", ""}, {"y", "national character(5)"}, {"z", "clob"}});
    EXPECT_EQ("INSERT INTO m (x,y,z) VALUES (0,'','')", StatementTemplate(3, "m", &mixed));
}

TEST(StatementTemplate, NamesThatAreNotPlainAreQuoted)
{
    // A name stays bare if it has only letters, digits and underscores and does not start with a
    // digit: _id2 is plain, 2nd is not. Quoting keeps "t; drop table x" a single name.
    const dbTableInfo odd = Table({{"first name", "text"}, {"_id2", "integer"}, {"2nd", ""}, {"a\"b", ""}});
    EXPECT_EQ("INSERT INTO \"t; drop table x\" (\"first name\",_id2,\"2nd\",\"a\"\"b\") VALUES ('',0,0,0)",
              StatementTemplate(3, "t; drop table x", &odd));
    // A letter outside ASCII is enough to have the name quoted.
    EXPECT_EQ(wxString(L"SELECT * FROM \"caf\u00E9\" WHERE "), StatementTemplate(1, wxString(L"caf\u00E9"), &odd));
}
