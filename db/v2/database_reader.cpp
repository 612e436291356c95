/*
 * Reads the rows of tables in a file image and passes each one, decoded and checked, to a visitor.
 * ReadTable walks the tree at a root page, requires row keys in rising order, parses the record
 * and calls the visitor; ReadMaster uses it to collect the schema. All rows share the one
 * m_record, so a visitor must copy what it keeps and must not start another ReadTable on the same
 * reader while it still needs the record.
 */
#include "db/v2/database_reader.h"

namespace v2 {

namespace {

// Root page numbers are stored as decimal text.
bool ParsePageNumber(const RecordView& record, size_t field, uint32_t& page)
{
    if (record.Field(field).IsNull())
        return false;
    const size_t size = record.TextSize(field);
    const char* text = record.Text(field);
    // Ten digits are enough for any 32-bit number and keep the sum below from overflowing 64 bits.
    if (size == 0 || size > 10)
        return false;
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + uint64_t(text[i] - '0');
    }
    // Tested before narrowing, which would turn 4294967299 into 3.
    if (value > kMaxPageNumber)
        return false;
    page = uint32_t(value);
    return true;
}

std::string FieldString(const RecordView& record, size_t field)
{
    return std::string(record.Text(field), record.TextSize(field));
}

} // namespace

DatabaseReader::DatabaseReader(const FileImage& image) : m_image(image), m_use(image.PageCount()), m_tree(image, m_use) {}

bool DatabaseReader::ReadTable(uint32_t root, const std::string& what, size_t columns, const RowVisitor& visit,
                               std::string& error)
{
    // Lies below every 32-bit rowid, so the first row passes even with the smallest one.
    int64_t previous = INT64_MIN;
    return m_tree.Walk(root, what, [&](const TreeEntry& entry, std::string& reason) {
        if (entry.keySize != kRowKeySize) {
            reason = Malformed("an entry on page " + std::to_string(entry.page) + " of " + what + " has no row key");
            return false;
        }
        const int32_t rowid = DecodeRowKey(entry.key);
        // Equal counts as out of order too, so a duplicate rowid is refused.
        if (rowid <= previous) {
            reason = Malformed("the rows of " + what + " are out of order at rowid " + std::to_string(rowid));
            return false;
        }
        previous = rowid;
        std::string problem;
        if (!m_record.Parse(entry.data, entry.dataSize, columns, problem)) {
            reason = Malformed("row " + std::to_string(rowid) + " of " + what + ": " + problem);
            return false;
        }
        // Zero columns means that the caller sets no expected count.
        if (columns != 0 && m_record.FieldCount() != columns) {
            reason = Malformed("row " + std::to_string(rowid) + " of " + what + " has "
                               + std::to_string(m_record.FieldCount()) + " fields for "
                               + std::to_string(columns) + " columns");
            return false;
        }
        return visit(rowid, m_record, reason);
    }, error);
}

bool DatabaseReader::CheckTree(uint32_t root, const std::string& what, std::string& error)
{
    return m_tree.Walk(root, what, nullptr, error);
}

bool DatabaseReader::ReadMaster(std::vector<MasterRow>& rows, std::string& error)
{
    rows.clear();
    // An empty image has no schema to walk; that is success with no rows.
    if (m_image.IsEmpty())
        return true;
    return ReadTable(kMasterRoot, "sqlite_master", kMasterColumns, [&](int32_t rowid, const RecordView& record,
                                                                        std::string& reason) {
        MasterRow row;
        row.rowid = rowid;
        row.type = FieldString(record, 0);
        row.name = FieldString(record, 1);
        row.tableName = FieldString(record, 2);
        // Keeps a NULL text apart from an empty one.
        row.hasSql = !record.Field(4).IsNull();
        row.sql = FieldString(record, 4);
        const bool hasTree = row.type == "table" || row.type == "index";
        // Parsing fills rootPage before the comparison reads it. Other types skip the check and
        // their root field is ignored. On failure, rows keeps the entries read before the bad one.
        if (hasTree && (!ParsePageNumber(record, 3, row.rootPage) || row.rootPage < 3)) {
            reason = Malformed("the root page of " + row.type + " " + row.name + " is not a page number");
            return false;
        }
        rows.push_back(std::move(row));
        return true;
    }, error);
}

} // namespace v2
