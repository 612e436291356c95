// Reading a row of sqlite_master from its record (see master_row.h).
#include "db/v2/records/master_row.h"

#include "db/v2/pages/format.h"

namespace v2 {

namespace {

// Root page numbers are stored as decimal text.
bool ParsePageNumber(const RecordView& record, size_t field, uint32_t& page)
{
    if (record.Field(field).IsNull())
        return false;
    const size_t size = record.TextSize(field);
    const char* text = record.Text(field);
    // Ten digits are enough for any 32-bit page number and cannot overflow the 64-bit sum; an
    // eleventh is refused even if it is a leading zero.
    if (size == 0 || size > 10)
        return false;
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + uint64_t(text[i] - '0');
    }
    // Compared before the cast to 32 bits, which would wrap: 4294967299 would turn into page 3.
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

bool MasterRowOf(int32_t rowid, const RecordView& record, MasterRow& row, std::string& problem)
{
    row.rowid = rowid;
    row.type = FieldString(record, 0);
    row.name = FieldString(record, 1);
    row.tableName = FieldString(record, 2);
    row.hasSql = !record.Field(4).IsNull();
    row.sql = FieldString(record, 4);
    const bool hasTree = row.type == "table" || row.type == "index";
    // For other types field 3 is not looked at and rootPage keeps the value it came in with. The
    // parse comes first, so the comparison sees this row's number: "2" parses but is refused, "3"
    // passes.
    if (hasTree && (!ParsePageNumber(record, 3, row.rootPage) || row.rootPage < 3)) {
        problem = "the root page of " + row.type + " " + row.name + " is not a page number";
        return false;
    }
    return true;
}

} // namespace v2
