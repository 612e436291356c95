// The loader's rows and schema read page by page through the pager, and page 1's meta values (see
// paged_reader.h).
#include "db/v2/image/paged_reader.h"

#include <algorithm>

#include "db/v2/image/file_image.h"
#include "db/v2/pages/format.h"
#include "db/v2/btree/btree_cursor.h"

namespace v2 {

// Reads rows through the pager and stops at the first fault, since this reader keeps no damage
// log. ReadTable moves a cursor from the first entry to the end, fetches key and data into local
// strings, checks them and passes the parsed record to the visitor. The inherited ReadMaster runs
// on top of IsEmpty and ReadTable. ReadMeta stands apart and decodes the meta values straight from
// page 1.
bool PagedReader::IsEmpty()
{
    return m_pager.PageCount() == 0;
}

bool PagedReader::ReadTable(uint32_t root, const std::string& what, size_t columns, const RowVisitor& visit,
                            std::string& error)
{
    BtreeCursor cursor(m_pager, root);
    std::string key, data;
    RecordView record;
    if (!cursor.First(error))
        return false;
    while (!cursor.Eof()) {
        if (!cursor.Key(key, error) || !cursor.Data(data, error))
            return false;
        // Checked before decoding, because DecodeRowKey gets only a pointer and cannot tell how
        // long the key is.
        if (key.size() != kRowKeySize) {
            error = Malformed("an entry of " + what + " has no row key");
            return false;
        }
        const int32_t rowid = DecodeRowKey(reinterpret_cast<const uint8_t*>(key.data()));
        std::string problem;
        if (!record.Parse(reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()), columns, problem)) {
            error = Malformed("row " + std::to_string(rowid) + " of " + what + ": " + problem);
            return false;
        }
        if (columns != 0 && record.FieldCount() != columns) {
            error = Malformed("row " + std::to_string(rowid) + " of " + what + " has "
                              + std::to_string(record.FieldCount()) + " fields for " + std::to_string(columns)
                              + " columns");
            return false;
        }
        // The visitor runs before the cursor moves on; if it returns false, the read ends with
        // whatever error it set.
        if (!visit(rowid, record, error) || !cursor.Next(error))
            return false;
    }
    return true;
}

bool PagedReader::CheckTree(uint32_t root, const std::string& what, std::string& error)
{
    // Page 1 holds the file header, so no tree checked here may have its root below page 2.
    if (root < 2 || root > m_pager.PageCount()) {
        error = Malformed("the root page " + std::to_string(root) + " of " + what + " is beyond the end of the file");
        return false;
    }
    const uint8_t* bytes = m_pager.Read(root, error);
    BtreePageCells cells;
    // A failed page read gives null, and the && then returns false before the parser touches it.
    return bytes && ParseBtreePage(bytes, root, m_pager.Order(), true, what, cells, error);
}

bool ReadMeta(Pager& pager, int32_t* meta, std::string& error)
{
    // Zeroed first, so the caller has defined values for an empty file and after a failed read.
    std::fill(meta, meta + kMetaCount, 0);
    if (pager.PageCount() == 0)
        return true;
    const uint8_t* page = pager.Read(1, error);
    if (!page)
        return false;
    for (int i = 0; i < kMetaCount; ++i)
        meta[i] = int32_t(Get32(page + kMetaOffset + 4 * size_t(i), pager.Order()));
    return true;
}

} // namespace v2
