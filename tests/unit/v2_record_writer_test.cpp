/*
 * Checks how fields are encoded into record bytes, and how rowids and computed numbers are limited
 * or printed. A record is a row of offsets, one for each field and one for the end, followed by
 * the values with a zero byte after each text. The tests compare records with literal bytes,
 * rebuild those found in fixture files, and then probe the sizes where the offset width or the
 * verdict changes.
 */
#include <gtest/gtest.h>

#include "db/v2/pages/format.h"
#include "db/v2/records/number_text.h"
#include "db/v2/records/record_writer.h"
#include "test_support.h"
#include "v2_image_check.h"

#include <cfloat>
#include <climits>
#include <vector>

using v2::RecordField;

namespace {

std::string Record(const std::vector<RecordField>& fields)
{
    std::string record, error;
    EXPECT_TRUE(v2::AppendRecord(record, fields.data(), fields.size(), error)) << error;
    return record;
}

// A field read from a file, given back as the value it holds (its zero dropped).
RecordField AsValue(const std::string& stored)
{
    // A text has at least its closing zero, so no bytes at all can only mean NULL.
    if (stored.empty())
        return RecordField::Null();
    EXPECT_EQ('\0', stored.back());
    return RecordField::Text(std::string_view(stored).substr(0, stored.size() - 1));
}

} // namespace

TEST(V2RecordWriter, RecordsOfTheSampleFiles)
{
    // Five fields need six offsets, so the first value starts at 6; "table" and its zero end at
    // 12, and the last offset, 0x27, is the total of 39. The literal is split before the 3, which
    // would otherwise be read as part of the octal escape.
    EXPECT_EQ(std::string("\x06\x0c\x0e\x10\x12\x27table\0t\0t\0" "3\0create table t(a, b)\0", 39),
              Record({RecordField::Text("table"), RecordField::Text("t"), RecordField::Text("t"),
                      RecordField::Text("3"), RecordField::Text("create table t(a, b)")}));
    // The INTEGER PRIMARY KEY field is NULL; a NULL and an empty text differ.
    EXPECT_EQ(std::string("\x04\x04\x0a\x0d" "apple\0" "12\0", 13),
              Record({RecordField::Null(), RecordField::Text("apple"), RecordField::Text("12")}));
    EXPECT_EQ(std::string("\x04\x04\x09\x09pear\0", 9),
              Record({RecordField::Null(), RecordField::Text("pear"), RecordField::Null()}));
    // The offsets 3, 3, 4 make the difference visible: NULL spans 3 to 3, while the empty text
    // spans 3 to 4 and holds its zero byte.
    EXPECT_EQ(std::string("\x03\x03\x04\0", 4), Record({RecordField::Null(), RecordField::Text("")}));
}

TEST(V2RecordWriter, EveryRecordOfTheEngineFilesIsRebuiltByteForByte)
{
    // Across the fixtures, and in record-sizes at every change of offset width.
    for (const char* name : {"types.db", "text-values.db", "bytes.db", "names.db", "views.db", "indexes.db",
                             "rowid.db", "triggers.db", "overflow.db", "many-tables.db", "ctas.db",
                             "record-sizes.db", "vacuumed.db"}) {
        SCOPED_TRACE(name);
        v2test::ImageCheck image(ReadFile(FixturePath(name)), false);
        size_t records = 0;
        for (const v2test::TreeEntry& master : image.ReadTree(2)) {
            const std::vector<std::string> row = v2test::RecordFields(master.data);
            ASSERT_EQ(5u, row.size());
            // Fields keep their closing zero, so the comparison needs all six bytes. Rows of other
            // types, such as views and indexes, are passed over.
            if (row[0] != std::string("table", 6))
                continue;
            for (const v2test::TreeEntry& entry : image.ReadTree(uint32_t(std::stoul(row[3])))) {
                std::vector<RecordField> fields;
                // The fields are built from views into these strings, so stored has to live until
                // Record has run.
                const std::vector<std::string> stored = v2test::RecordFields(entry.data);
                for (const std::string& field : stored)
                    fields.push_back(AsValue(field));
                ASSERT_EQ(entry.data, Record(fields));
                ++records;
            }
        }
        EXPECT_GT(records, 0u);
        EXPECT_EQ("", image.Problems());
    }
}

TEST(V2RecordWriter, OffsetWidthFollowsTheRecordSize)
{
    // The total is itself the last offset, so it decides the width. With two fields there are
    // three offsets: 251 + 1 + 3 = 255 still fits one byte, while 252 would make 256 and moves to
    // two. Likewise 65528 + 1 + 6 = 65535 fits two bytes and 65529 needs three.
    const struct {
        size_t valueSize;
        size_t width;
    } cases[] = {{251, 1}, {252, 2}, {65528, 2}, {65529, 3}, {200000, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.valueSize);
        const std::string value(c.valueSize, 'x');
        const std::string record = Record({RecordField::Null(), RecordField::Text(value)});
        EXPECT_EQ(c.valueSize + 1 + 3 * c.width, record.size());
        EXPECT_EQ(std::string(value + '\0'), v2::RecordFieldBytes(record, 2, 1));
        EXPECT_EQ("", v2::RecordFieldBytes(record, 2, 0));
        // The first offset is where the values begin, so it equals the header size: 3, 6 or 9. Its
        // low byte comes first.
        EXPECT_EQ(3 * c.width, size_t(uint8_t(record[0])));
    }
}

TEST(V2RecordWriter, RefusesWhatTheFormatCannotHold)
{
    std::string record = "kept", error;
    // The largest record is 1048576 bytes: one value of 1048569 bytes, header included.
    const std::string largest(1048569, 'x');
    // One field has two offsets of three bytes, so 1048569 + 1 + 6 reaches exactly 1048576. One
    // more byte is refused.
    const RecordField fits[] = {RecordField::Text(largest)};
    EXPECT_TRUE(v2::AppendRecord(record, fits, 1, error));
    EXPECT_EQ(4 + v2::kMaxRecordSize, record.size());

    record = "kept";
    const std::string tooLarge(1048570, 'x');
    const RecordField over[] = {RecordField::Text(tooLarge)};
    EXPECT_FALSE(v2::AppendRecord(record, over, 1, error));
    EXPECT_EQ("too much data for one table row", error);
    EXPECT_EQ("kept", record);

    // A zero byte cannot be in a value; a field copied from the file keeps what it has.
    const std::string withZero("ab\0cd", 5);
    // The good field comes first to show that a refusal further on leaves nothing of the record
    // behind.
    const RecordField zero[] = {RecordField::Text("ok"), RecordField::Text(withZero)};
    EXPECT_FALSE(v2::AppendRecord(record, zero, 2, error));
    EXPECT_EQ("a value containing a zero byte cannot be stored in a version 2 database", error);
    EXPECT_EQ("kept", record);
    // A stored field is copied as it is, with no zero added: the value runs from 2 to 7, its five
    // bytes. The offsets count from the start of the record, not from the "kept" before it.
    const RecordField copied[] = {RecordField::Stored(withZero)};
    ASSERT_TRUE(v2::AppendRecord(record, copied, 1, error));
    EXPECT_EQ(std::string("kept\x02\x07" "ab\0cd", 11), record);
}

TEST(V2RecordWriter, RowidRange)
{
    const struct {
        int64_t rowid;
        bool storable;
    } cases[] = {{INT32_MIN, true}, {-1, true}, {0, true}, {INT32_MAX, true},
                 {int64_t(INT32_MAX) + 1, false}, {int64_t(INT32_MIN) - 1, false}, {INT64_MAX, false}};
    // Each case has its own error string, so an empty one proves that acceptance wrote no message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rowid);
        std::string error;
        EXPECT_EQ(c.storable, v2::CheckRowid(c.rowid, error));
        EXPECT_EQ(c.storable, error.empty());
    }
    std::string error;
    v2::CheckRowid(2147483648LL, error);
    EXPECT_EQ("rowid 2147483648 cannot be stored in a version 2 database, which holds rowids from -2147483648 to 2147483647",
              error);
}

TEST(V2NumberText, ComputedNumbersAsTheEnginePrintsThem)
{
    // As stored by the engine in the sample files: 1.0/3, 2.0/3, 5/2, 2.5*2, 4200.50*2.
    EXPECT_EQ("0.333333333333333", v2::RealText(1.0 / 3));
    EXPECT_EQ("0.666666666666667", v2::RealText(2.0 / 3));
    EXPECT_EQ("2.5", v2::RealText(2.5));
    EXPECT_EQ("5", v2::RealText(5.0));
    EXPECT_EQ("8401", v2::RealText(4200.50 * 2));
    // Fifteen significant digits are kept, so 0.1 + 0.2 loses its last stray digit and prints as
    // 0.3. A whole number of 15 digits is printed plainly; 1e15 has 16 and takes an exponent.
    // Negative zero loses its sign.
    const struct {
        double value;
        const char* text;
    } reals[] = {
        {0.1 + 0.2, "0.3"},
        {-0.0, "0"},
        {123456789012345.0, "123456789012345"},
        {-999999999999999.0, "-999999999999999"},
        {1e15, "1e+15"},
        {1234567890123456.0, "1.23456789012346e+15"},
        {1e20, "1e+20"},
        {1e-5, "1e-05"},
        {-1.5e-300, "-1.5e-300"},
        {DBL_MAX, "1.79769313486232e+308"},
    };
    for (const auto& r : reals)
        EXPECT_EQ(r.text, v2::RealText(r.value));

    EXPECT_EQ("0", v2::IntegerText(0));
    EXPECT_EQ("-17", v2::IntegerText(-17));
    EXPECT_EQ("9223372036854775807", v2::IntegerText(INT64_MAX));
    // The lowest value has no positive counterpart in 64 bits, so it cannot be printed by negating
    // it first.
    EXPECT_EQ("-9223372036854775808", v2::IntegerText(INT64_MIN));
}
