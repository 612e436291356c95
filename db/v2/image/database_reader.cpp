// The schema and rows of a whole file image, strict or for rescue (see database_reader.h).
#include "db/v2/image/database_reader.h"

#include "db/v2/image/rescue_log.h"

namespace v2 {


// Turns the entries of a table's b-tree into checked rows. The tree reader walks the pages, and
// ReadTable decodes each entry's key to a rowid, parses its data into the shared m_record and
// hands both to the visitor; ReadMaster builds schema rows on top of that. Whether m_damage is
// null decides what a fault does: it either ends the read with an error or is logged while the
// walk goes on. m_use must stay declared before m_tree, because members are built in declaration
// order and m_tree is given it.
DatabaseReader::DatabaseReader(const FileImage& image, DamageLog* damage)
    : m_image(image), m_damage(damage), m_use(image.PageCount()), m_tree(image, m_use, damage)
{
}

bool DatabaseReader::ReadTable(uint32_t root, const std::string& what, size_t columns, const RowVisitor& visit,
                               std::string& error)
{
    // Wider than a rowid, so that even the lowest 32-bit rowid passes the order test as the first
    // row.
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
            // True lets the walk go on after a logged loss; false ends it with the reason set
            // above.
            return m_damage != nullptr;
        };
        if (entry.keySize != kRowKeySize) {
            const std::string message = "an entry on page " + std::to_string(entry.page) + " of " + what + " has no row key";
            return lost(message, nullptr, message);
        }
        const int32_t rowid = DecodeRowKey(entry.key);
        // Rows out of order mean damage; a rescue reader keeps them (the working
        // copy refuses a rowid that comes twice).
        if (rowid <= previous && !m_damage)
            return lost("the rows of " + what + " are out of order at rowid " + std::to_string(rowid), &rowid, "");
        previous = rowid;
        std::string problem;
        // The bytes really read: 500 with 120 missing leave 380. The comparison keeps the unsigned
        // subtraction from wrapping when missing exceeds the size.
        const uint32_t available = entry.missing < entry.dataSize ? entry.dataSize - entry.missing : 0;
        if (!m_record.ParseCut(entry.data, entry.dataSize, available, columns, problem))
            return lost("row " + std::to_string(rowid) + " of " + what + ": " + problem, &rowid, problem);
        if (columns != 0 && m_record.FieldCount() != columns) {
            problem = "has " + std::to_string(m_record.FieldCount()) + " fields for " + std::to_string(columns)
                    + " columns";
            return lost("row " + std::to_string(rowid) + " of " + what + " " + problem, &rowid, "it " + problem);
        }
        // What the break cut off may lie past the last field.
        if (entry.missing > 0 && m_record.CutField() < m_record.FieldCount())
            m_damage->ValueCut(what, rowid, m_record.CutField(), uint32_t(m_record.TextSize(m_record.CutField())),
                               m_record.CutStoredSize(), m_record.LostAfterCut(), entry.cutReason);
        // m_record is parsed anew for the next entry, so a visitor must take what it needs before
        // it returns.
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

bool FileRows::ReadMaster(std::vector<MasterRow>& rows, std::string& error)
{
    // Cleared first, so an empty file gives no rows and success. After a failure the rows read
    // before it remain.
    rows.clear();
    if (IsEmpty())
        return true;
    DamageLog* damage = Damage();
    // ReadTable is virtual, so this one loop serves each kind of reader. Passing kMasterColumns
    // has the field count checked before MasterRowOf sees the record.
    return ReadTable(kMasterRoot, "sqlite_master", kMasterColumns, [&](int32_t rowid, const RecordView& record,
                                                                        std::string& reason) {
        MasterRow row;
        std::string problem;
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
