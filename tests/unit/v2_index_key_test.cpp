#include <gtest/gtest.h>

#include "db/v2/records/index_key.h"
#include "test_support.h"
#include "v2_image_check.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

std::string Stored(const std::string& value)
{
    return value + '\0';
}

std::string KeyOf(const std::string& storedField, bool isText, int32_t rowid)
{
    std::string key;
    v2::AppendIndexKeyField(key, storedField, isText);
    v2::AppendRowKey(key, rowid);
    return key;
}

std::string Bytes(std::initializer_list<int> bytes)
{
    std::string out;
    for (int b : bytes)
        out += char(b);
    return out;
}

} // namespace

TEST(V2IndexKey, SortableTextOfMeasuredNumbers)
{
    const struct {
        const char* text;
        const char* sortable;
    } cases[] = {
        {"0", "000W"},
        {"-0", "000W"},
        {"1", "0G1X"},
        {"1.5", "0G1XW"},
        {"1.50", "0G1XW"},
        {"5", "0G1b"},
        {"12", "0G1i"},
        {"-1", "-F~V"},
        {"1e309", "0~~~~~~~~~~~~"},
        {"100", "0G2Xa"},
        {"1e3", "0G2le"},
        {"123456789", "0G5dMyqL"},
        {"1e100", "0Guaacj9PJ3W"},
        {"0.001", "0F~a69Dql6g"},
        {"-5.25", "-F~Qm"},
        {"-1e100", "-F8RRPIsciyX"},
        {"-3", "-F~T"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.sortable, v2::SortableNumber(v2::TextToNumber(c.text)));
    }
}

TEST(V2IndexKey, SortableTextKeepsNumericOrderAtTheLimits)
{
    // Smallest and largest doubles, the scaling thresholds and both infinities: each
    // text must sort strictly between its neighbours.
    const double ordered[] = {
        -INFINITY, -1.7976931348623157e308, -1e100, -1.0, -0.5, -0.0078125, -1e-300,
        -4.9406564584124654e-324, 0.0, 4.9406564584124654e-324, 2.2250738585072014e-308,
        1e-300, 0.0078125, 0.25, 0.4999999999999999, 0.5, 1.0, 63.99, 64.0,
        1e15, 9.007199254740993e15, 1e300, 1.7976931348623157e308,
    };
    for (size_t i = 1; i < sizeof ordered / sizeof ordered[0]; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(v2::SortableNumber(ordered[i - 1]), v2::SortableNumber(ordered[i]));
    }
    EXPECT_EQ("0~~~~~~~~~~~~", v2::SortableNumber(INFINITY));
    // Just below 1/128 or 1/2 the added half rounds up to 1: the engine then gives the
    // text of an overflow too, and keys must match it.
    EXPECT_EQ("0~~~~~~~~~~~~", v2::SortableNumber(0.49999999999999994));
    EXPECT_EQ("0~~~~~~~~~~~~", v2::SortableNumber(0.0078125 - 0x1p-60));
    EXPECT_LE(v2::SortableNumber(-1.7976931348623157e308).size(), 13u);
}

TEST(V2IndexKey, ConversionStepsInExtendedPrecision)
{
    // Expected values worked out with exact arithmetic rounded to a 64-bit significand
    // at every step; each differs from a correctly rounded conversion, and the first
    // two also from the same steps done in double.
    EXPECT_EQ(0x1.e421107f9b54dp+746, v2::TextToNumber("7e224"));
    EXPECT_EQ(0x1.8bb31f40482fbp-866, v2::TextToNumber("3.14159e-261"));
    EXPECT_EQ(0x1.2357684599703p+528, v2::TextToNumber("1e159"));
    EXPECT_EQ(0x1.5af1d78b58c40p+66, v2::TextToNumber("99999999999999999999"));
    EXPECT_EQ(-5.25, v2::TextToNumber("-5.25"));
    EXPECT_EQ(100.0, v2::TextToNumber("1E+2"));
    EXPECT_EQ(0.0125, v2::TextToNumber("1.25e-2"));
    EXPECT_TRUE(std::isinf(v2::TextToNumber("1e309")));
    EXPECT_TRUE(std::isinf(v2::TextToNumber("5e2147483647")));  // absurd exponents end quickly
    EXPECT_EQ(0.0, v2::TextToNumber("1e-99999"));
    // Plain integers: up to 18 digits taken at once, rounded once to a double; more
    // digits step by step.
    EXPECT_EQ(0x1.b69b4ba630f35p+56, v2::TextToNumber("123456789012345678"));
    EXPECT_EQ(0x1p+53, v2::TextToNumber("9007199254740993"));
    EXPECT_EQ(0x1.12210f47de981p+60, v2::TextToNumber("1234567890123456789"));
    EXPECT_TRUE(std::signbit(v2::TextToNumber("-0")));
    EXPECT_EQ(42.0, v2::TextToNumber("+42"));
}

TEST(V2IndexKey, WhatLooksLikeANumber)
{
    for (const char* number : {"0", "007", "-0", "+5", "1e3", "1E+2", "1e5", "-5.25", "1.5e-3",
                               "99999999999999999999"}) {
        SCOPED_TRACE(number);
        EXPECT_TRUE(v2::LooksLikeNumber(number));
    }
    for (const char* text : {"", "5.", ".5", "+.5", " 5", "5 ", "0x10", "-", "+", "Inf", "NaN",
                             "1e", "1e+", "1.5.2", "1,5", "--1", "e5"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(v2::LooksLikeNumber(text));
    }
}

TEST(V2IndexKey, FieldEncodingOfMeasuredKeys)
{
    // Column without a type, rows 1..4 and -7, and the keys of the small sample file.
    EXPECT_EQ(Bytes({'c', 'a', 'b', 'c', 0, 0x80, 0, 0, 1}), KeyOf(Stored("abc"), false, 1));
    EXPECT_EQ(Bytes({'b', '0', 'G', '1', 'b', 0, 0x80, 0, 0, 2}), KeyOf(Stored("5"), false, 2));
    EXPECT_EQ(Bytes({'a', 0, 0x80, 0, 0, 3}), KeyOf("", false, 3));
    EXPECT_EQ(Bytes({'b', '0', 'G', '1', 'X', 'W', 0, 0x7F, 0xFF, 0xFF, 0xF9}), KeyOf(Stored("1.50"), false, -7));
    EXPECT_EQ(Bytes({'c', 0, 0x80, 0, 0, 4}), KeyOf(Stored(""), false, 4));
    EXPECT_EQ(Bytes({'b', '0', 'G', '1', 'i', 0, 0x80, 0, 0, 1}), KeyOf(Stored("12"), false, 1));

    // An indexed INTEGER PRIMARY KEY is a number taken from the rowid.
    std::string key;
    v2::AppendIndexKeyNumber(key, -3);
    v2::AppendRowKey(key, -3);
    EXPECT_EQ(Bytes({'b', '-', 'F', '~', 'T', 0, 0x7F, 0xFF, 0xFF, 0xFD}), key);
}

TEST(V2IndexKey, ColumnKindAndTextQuirks)
{
    // A text column encodes every value as text, numbers included.
    EXPECT_EQ(Bytes({'c', '5', 0, 0x80, 0, 0, 1}), KeyOf(Stored("5"), true, 1));
    EXPECT_EQ(Bytes({'a', 0, 0x80, 0, 0, 1}), KeyOf("", true, 1));

    // In a numeric column equal numbers give equal keys whatever their spelling...
    std::string a, b, c;
    v2::AppendIndexKeyField(a, Stored("1.50"), false);
    v2::AppendIndexKeyField(b, Stored("1.5"), false);
    v2::AppendIndexKeyField(c, Stored("15e-1"), false);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    // ...and what does not look like a number stays text.
    EXPECT_EQ(Bytes({'c', '5', '.', 0}), KeyOf(Stored("5."), false, 0).substr(0, 4));
    EXPECT_EQ(Bytes({'c', ' ', '5', 0}), KeyOf(Stored(" 5"), false, 0).substr(0, 4));

    // A field stored with an explicit length keeps its bytes: no terminator added.
    EXPECT_EQ(Bytes({'c', 'a', 'b', 0, 'c', 'd', 0x80, 0, 0, 1}), KeyOf(std::string("ab\0cd", 5), false, 1));
}

TEST(V2IndexKey, ByteOrderOfKeysIsNullsThenNumbersThenTexts)
{
    const std::string fields[] = {"", Stored("-1e100"), Stored("-1"), Stored("0"), Stored("0.001"),
                                  Stored("5"), Stored("12"), Stored("1e100"), Stored(""),
                                  Stored(" 5"), Stored("Z"), Stored("a"), Stored("ab\xE9")};
    for (size_t i = 1; i < sizeof fields / sizeof fields[0]; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(KeyOf(fields[i - 1], false, 9), KeyOf(fields[i], false, 1));
    }
    EXPECT_LT(KeyOf(Stored("x"), false, -1), KeyOf(Stored("x"), false, 1));
}

TEST(V2IndexKey, EveryKeyOfTheEngineIndexesIsRebuiltFromItsRow)
{
    // Index columns as the CREATE texts of the files declare them: text for text,
    // varchar and COLLATE text columns, numeric otherwise.
    struct Column {
        size_t field;
        bool isText;
    };
    const struct {
        const char* file;
        const char* index;
        const char* table;
        std::vector<Column> columns;
    } indexes[] = {
        {"indexes.db", "items_code", "items", {{1, true}}},
        {"indexes.db", "items_code_qty", "items", {{1, true}, {2, false}}},
        {"indexes.db", "items_mixed", "items", {{4, false}}},
        {"indexes.db", "items_note", "items", {{5, true}}},
        {"indexes.db", "items_price", "items", {{3, false}}},
        {"indexes.db", "items_qty", "items", {{2, false}}},
        {"indexes.db", "collated_n", "collated", {{0, true}}},
        {"indexes.db", "collated_t", "collated", {{1, false}}},
        {"indexes.db", "(pk_int autoindex 1)", "pk_int", {{0, false}}},
        {"indexes.db", "(pk_multi autoindex 1)", "pk_multi", {{0, true}, {1, false}}},
        {"indexes.db", "(pk_text autoindex 1)", "pk_text", {{0, true}}},
        {"indexes.db", "(uniq autoindex 1)", "uniq", {{0, false}}},
        {"indexes.db", "(uniq autoindex 2)", "uniq", {{1, false}, {2, false}}},
        {"big.db", "people_city", "people", {{2, true}}},
        {"overflow.db", "big_label", "big", {{1, true}}},
        {"overflow.db", "keyed_k", "keyed", {{0, true}}},
    };
    for (const auto& index : indexes) {
        SCOPED_TRACE(index.index);
        v2test::ImageCheck image(ReadFile(FixturePath(index.file)), false);
        std::map<std::string, uint32_t> roots;
        for (const v2test::TreeEntry& row : image.ReadTree(2)) {
            const std::vector<std::string> fields = v2test::RecordFields(row.data);
            roots[fields[1].substr(0, fields[1].size() - 1)] = uint32_t(std::stoul(fields[3]));
        }
        std::vector<std::string> rebuilt;
        for (const v2test::TreeEntry& row : image.ReadTree(roots.at(index.table))) {
            const std::vector<std::string> fields = v2test::RecordFields(row.data);
            std::string key;
            for (const Column& column : index.columns)
                v2::AppendIndexKeyField(key, fields.at(column.field), column.isText);
            rebuilt.push_back(key + row.key);  // a table key is the row key
        }
        std::sort(rebuilt.begin(), rebuilt.end());
        std::vector<std::string> stored;
        for (const v2test::TreeEntry& entry : image.ReadTree(roots.at(index.index)))
            stored.push_back(entry.key);
        ASSERT_EQ("", image.Problems());
        EXPECT_GT(stored.size(), 0u);
        EXPECT_EQ(stored, rebuilt);
    }
}
