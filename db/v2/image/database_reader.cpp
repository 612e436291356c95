// The schema and rows of a whole file image, strict or for rescue (see database_reader.h).
#include "db/v2/image/database_reader.h"

#include "db/v2/rescue/rescue_log.h"

namespace v2 {

namespace {

// Root page numbers are stored as decimal text.
bool ParsePageNumber(const RecordView& record, size_t field, uint32_t& page)
{
    if (record.Field(field).IsNull())
        return false;
    const size_t size = record.TextSize(field);
    const char* text = record.Text(field);
    // Ten digits are enough for any 32-bit number and cannot overflow the 64-bit sum, so the range
    // check can wait until after the loop.
    if (size == 0 || size > 10)
        return false;
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + uint64_t(text[i] - '0');
    }
    if (value > kMaxPageNumber)
        return false;
    // The output is set on success alone. Zero passes here; MasterRowOf refuses it together with 1
    // and 2.
    page = uint32_t(value);
    return true;
}

std::string FieldString(const RecordView& record, size_t field)
{
    // The explicit length keeps zero bytes inside the text instead of ending the string there.
    return std::string(record.Text(field), record.TextSize(field));
}

} // namespace

// Reads fields 0 to 4 as type, name, table name, root page and SQL text, so the record must have
// all five; ReadMaster asks ReadTable for that count. Roots below 3 are refused because page 1 is
// the file header and page 2 is sqlite_master itself. For views and triggers the root field is not
// looked at and row.rootPage keeps its value.
bool MasterRowOf(int32_t rowid, const RecordView& record, MasterRow& row, std::string& problem)
{
    row.rowid = rowid;
    row.type = FieldString(record, 0);
    row.name = FieldString(record, 1);
    row.tableName = FieldString(record, 2);
    row.hasSql = !record.Field(4).IsNull();
    row.sql = FieldString(record, 4);
    const bool hasTree = row.type == "table" || row.type == "index";
    if (hasTree && (!ParsePageNumber(record, 3, row.rootPage) || row.rootPage < 3)) {
        problem = "the root page of " + row.type + " " + row.name + " is not a page number";
        return false;
    }
    return true;
}

// The image is held by reference and must outlive the reader. All walks share the one PageUse,
// which is declared before m_tree because the tree reader's constructor is given it.
DatabaseReader::DatabaseReader(const FileImage& image, DamageLog* damage)
    : m_image(image), m_damage(damage), m_use(image.PageCount()), m_tree(image, m_use, damage)
{
}

bool DatabaseReader::ReadTable(uint32_t root, const std::string& what, size_t columns, const RowVisitor& visit,
                               std::string& error)
{
    // Wider than a rowid, so that even the smallest 32-bit rowid counts as larger than the start
    // value.
    int64_t previous = INT64_MIN;
    return m_tree.Walk(root, what, [&](const TreeEntry& entry, std::string& reason) {
        // A strict reader fails with the damage; a rescue reader logs the row as lost.
        auto lost = [&](const std::string& message, const int32_t* rowid, const std::string& problem) {
            if (!m_damage)
                reason = Malformed(message);
            else if (rowid)
                m_damage->RowLost(what, *rowid, problem);
            else
                m_damage->EntryLost(what, entry.page, problem);
            // False ends a strict read with the reason set above; true lets a rescue read go on to
            // the next entry.
            return m_damage != nullptr;
        };
        // Must come before DecodeRowKey, which is given no length. Without a key there is no rowid
        // to report, so the loss is logged by page.
        if (entry.keySize != kRowKeySize) {
            const std::string message = "an entry on page " + std::to_string(entry.page) + " of " + what + " has no row key";
            return lost(message, nullptr, message);
        }
        const int32_t rowid = DecodeRowKey(entry.key);
        // Rows out of order mean damage; a rescue reader keeps them (the working
        // copy refuses a rowid that comes twice).
        if (rowid <= previous && !m_damage)
            return lost("the rows of " + what + " are out of order at rowid " + std::to_string(rowid), &rowid, "");
        // Set before the record is parsed, so a row whose record turns out unreadable still counts
        // for the order check.
        previous = rowid;
        std::string problem;
        // Data bytes that were really read: 300 with 100 missing leaves 200. When the break
        // reaches back into the key, missing can be as large as the data or larger, and the test
        // keeps the subtraction from wrapping.
        const uint32_t available = entry.missing < entry.dataSize ? entry.dataSize - entry.missing : 0;
        if (!m_record.ParseCut(entry.data, entry.dataSize, available, columns, problem))
            return lost("row " + std::to_string(rowid) + " of " + what + ": " + problem, &rowid, problem);
        if (columns != 0 && m_record.FieldCount() != columns) {
            problem = "has " + std::to_string(m_record.FieldCount()) + " fields for " + std::to_string(columns)
                    + " columns";
            // The two texts differ because the log gets the rowid separately: "row 7 of t has 3
            // fields for 4 columns" against "it has 3 fields for 4 columns".
            return lost("row " + std::to_string(rowid) + " of " + what + " " + problem, &rowid, "it " + problem);
        }
        // What the break cut off may lie past the last field.
        if (entry.missing > 0 && m_record.CutField() < m_record.FieldCount())
            m_damage->ValueCut(what, rowid, m_record.CutField(), uint32_t(m_record.TextSize(m_record.CutField())),
                               m_record.CutStoredSize(), m_record.LostAfterCut(), entry.cutReason);
        // m_record is parsed anew for each entry, so a visitor must copy what it wants to keep and
        // must not start another ReadTable on this reader.
        return visit(rowid, m_record, reason);
    }, error);
}

bool DatabaseReader::CheckTree(uint32_t root, const std::string& what, std::string& error)
{
    return m_tree.Walk(root, what, nullptr, error);
}

bool DatabaseReader::IsEmpty()
{
    return m_image.IsEmpty();
}

// Works for any source of rows, through the virtual IsEmpty, Damage and ReadTable. An empty file
// succeeds with no rows, before page 2, which it does not have, is asked for.
bool FileRows::ReadMaster(std::vector<MasterRow>& rows, std::string& error)
{
    rows.clear();
    if (IsEmpty())
        return true;
    DamageLog* damage = Damage();
    return ReadTable(kMasterRoot, "sqlite_master", kMasterColumns, [&](int32_t rowid, const RecordView& record,
                                                                        std::string& reason) {
        MasterRow row;
        std::string problem;
        // A row with a bad root page ends a strict read. A rescue read logs it and leaves it out,
        // so the object does not appear in rows at all.
        if (!MasterRowOf(rowid, record, row, problem)) {
            if (!damage) {
                reason = Malformed(problem);
                return false;
            }
            damage->RowLost("sqlite_master", rowid, problem);
            return true;
        }
        rows.push_back(std::move(row));
        return true;
    }, error);
}

} // namespace v2
