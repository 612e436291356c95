// A second version-2 file attached to the first: read and written back like the main
// one, each file on its own and valid afterwards.
#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "test_support.h"
#include "v2_save_check.h"

namespace {

// The rows of a table as the file stores them, after checking the whole file.
std::string Stored(const std::string& path, const std::string& table)
{
    std::string problems;
    const v2test::StoredFile file = v2test::ReadStoredFile(path, problems);
    EXPECT_EQ("", problems) << path;
    std::string out;
    for (const v2test::StoredRow& row : file.tables.at(table))
        for (size_t c = 0; c < row.values.size(); ++c)
            out += std::string(c ? "|" : (out.empty() ? "" : " ; ")) + row.values[c].value_or("NULL");
    return out;
}

TEST(V2Attach, JoinsAndCopiesRowsBetweenTwoFiles)
{
    ScratchDir dir;
    const std::string main = dir.File("main.db"), other = dir.File("other.db");
    {
        dbConnection maker(dbText(other));
        ASSERT_EQ("", QueryRows(maker, "create table price(code, amount numeric); create index byAmount on price(amount);"
                                 "insert into price values('007', '1.50'); insert into price values('8', '12')"));
    }
    dbConnection connection(dbText(main));
    ASSERT_EQ("", QueryRows(connection, "create table item(code numeric, name)"));
    ASSERT_EQ("", QueryRows(connection, "insert into item values('7', 'tea'); insert into item values('8.0', 'cake')"));
    ASSERT_EQ("", QueryRows(connection, "attach '" + other + "' as shop"));
    // A numeric column of one file meets one of the other by the 2.8 rules: 7 = '007'.
    EXPECT_EQ("tea|1.50 ; cake|12",
              QueryRows(connection, "select name, amount from item, shop.price where item.code = price.code order by name desc"));
    // One statement per file, and one changing both, each written back (IN compares exact texts).
    EXPECT_EQ("", QueryRows(connection, "insert into shop.price select code, '0' from item where name = 'cake';"
                                  "update item set name = name || '!' where code in (select code from shop.price)"));
    EXPECT_EQ("", QueryRows(connection, "begin; insert into item values('9', 'jam'); insert into shop.price values('9', '3');"
                                  "commit"));
    // A rolled back transaction writes neither.
    const std::string mainBefore = ReadFile(main), otherBefore = ReadFile(other);
    EXPECT_EQ("", QueryRows(connection, "begin; delete from item; delete from shop.price; rollback"));
    EXPECT_EQ(mainBefore, ReadFile(main));
    EXPECT_EQ(otherBefore, ReadFile(other));

    EXPECT_EQ("7|tea ; 8.0|cake! ; 9|jam", Stored(main, "item"));
    EXPECT_EQ("007|1.50 ; 8|12 ; 8.0|0 ; 9|3", Stored(other, "price"));
    EXPECT_EQ("", QueryRows(connection, "detach shop"));
    EXPECT_EQ("error: no such table: shop.price", QueryRows(connection, "select * from shop.price"));
}

TEST(V2Attach, RefusesWhatIsNoVersion2Database)
{
    ScratchDir dir;
    WriteFile(dir.File("text.db"), "not a database");
    WriteFile(dir.File("noise.db"), std::string(2048, 'x'));
    dbConnection connection(dbText(dir.File("main.db")));
    ASSERT_EQ("", QueryRows(connection, "create table t(a)"));
    const struct {
        std::string sql, error;
    } cases[] = {
        {"attach '" + dir.File("missing.db") + "' as m", "cannot attach empty database: m"},
        {"attach '" + dir.File("text.db") + "' as x", "cannot attach empty database: x"},
        {"attach '" + dir.File("noise.db") + "' as n", "file is encrypted or is not a database"},
        {"attach '" + dir.File("main.db") + "' as MAIN", "database MAIN is already in use"},
        {"detach nosuch", "no such database: nosuch"},
        {"detach main", "cannot detach database main"},
    };
    for (const auto& c : cases)
        EXPECT_EQ("error: " + c.error, QueryRows(connection, c.sql)) << c.sql;
    EXPECT_FALSE(FileExists(dir.File("missing.db")));
}

} // namespace
