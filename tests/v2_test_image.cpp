/*
 * Builds database file images in memory from lists of tables. Each table's rows become keyed
 * records in a tree of their own, while a row describing the table goes into the schema tree; the
 * image builder then lays all the trees out as bytes. Failures are thrown as runtime_error.
 */
#include "v2_test_image.h"

#include <stdexcept>

#include "db/v2/image/btree_entries.h"
#include "db/v2/image/btree_writer.h"
#include "db/v2/records/index_key.h"
#include "db/v2/records/record_writer.h"

const char* const kTestNull = "\x01";

namespace {

std::string Record(const std::vector<std::string>& values)
{
    std::vector<v2::RecordField> fields;
    // Compared by content, so a text of just that one byte cannot be stored; every other value is
    // stored as text, numbers too.
    for (const std::string& value : values)
        fields.push_back(value == kTestNull ? v2::RecordField::Null() : v2::RecordField::Text(value));
    std::string record;
    std::string error;
    if (!v2::AppendRecord(record, fields.data(), fields.size(), error))
        throw std::runtime_error(error);
    return record;
}

std::string RowKey(int32_t rowid)
{
    std::string key;
    v2::AppendRowKey(key, rowid);
    return key;
}

} // namespace

std::string MakeTestImage(const std::vector<TestTable>& tables, v2::ByteOrder order)
{
    // Sized once, because contents.trees keeps pointers to the elements; growing the vector later
    // would leave them dangling. Element 0 is the schema, t + 1 is table t.
    std::vector<v2::BtreeEntries> entries(tables.size() + 1);
    v2::ImageContents contents;
    contents.order = order;
    contents.meta[0] = 17;
    contents.meta[1] = v2::kFileFormat;
    for (size_t t = 0; t < tables.size(); ++t) {
        // Page 2 is the schema's root, so the first table gets rowid 1 and root 3.
        const uint32_t root = uint32_t(3 + t);
        entries[0].Add(RowKey(int32_t(t + 1)),
                       Record({"table", tables[t].name, tables[t].name, std::to_string(root), tables[t].sql}));
        for (const auto& row : tables[t].rows)
            entries[t + 1].Add(RowKey(row.first), Record(row.second));
        // Lets a test list its rows in any order.
        entries[t + 1].Sort();
        contents.trees.push_back({root, &entries[t + 1]});
    }
    contents.trees.push_back({2, &entries[0]});
    std::vector<uint8_t> image;
    std::string error;
    if (!v2::BuildFileImage(contents, image, error))
        throw std::runtime_error(error);
    return std::string(image.begin(), image.end());
}

TestTable WideTestTable(int columns)
{
    TestTable table{"CREATE TABLE wide(", "wide", {{1, {}}}};
    for (int c = 1; c <= columns; ++c) {
        // With 3 columns the text ends as "wide(c1,c2,c3)" and the row holds "1", "2", "3".
        table.sql += (c > 1 ? ",c" : "c") + std::to_string(c);
        table.rows[0].second.push_back(std::to_string(c));
    }
    table.sql += ")";
    return table;
}
