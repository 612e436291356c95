// Rebuilding a file image compactly (see compact.h).
#include "db/v2/image/compact.h"

#include <deque>

#include "db/v2/image/btree_writer.h"
#include "db/v2/image/database_reader.h"
#include "db/v2/records/index_key.h"
#include "db/v2/records/record_writer.h"

namespace v2 {

bool CompactImage(const FileImage& image, const int32_t* meta, std::vector<uint8_t>& compacted, std::string& error)
{
    std::vector<MasterRow> rows;
    if (!DatabaseReader(image).ReadMaster(rows, error))
        return false;
    PageUse use(image.PageCount());
    BtreeReader reader(image, use);
    ImageContents contents;
    contents.order = image.IsEmpty() ? ByteOrder::Little : image.Order();
    for (int i = 0; i < kMetaCount; ++i)
        contents.meta[i] = meta ? meta[i] : image.IsEmpty() ? 0 : image.Meta(i);
    contents.meta[0] = int32_t(uint32_t(contents.meta[0]) + 1);
    contents.meta[1] = kFileFormat;
    // Each tree's entries as stored, under a new root.
    std::deque<BtreeEntries> trees;
    std::vector<uint32_t> kept;
    for (MasterRow& row : rows) {
        if (row.type != "table" && row.type != "index")
            continue;
        BtreeEntries& entries = trees.emplace_back();
        if (!reader.Walk(row.rootPage, row.type + " " + row.name, [&](const TreeEntry& entry, std::string&) {
                entries.Add(std::string_view(reinterpret_cast<const char*>(entry.key), entry.keySize),
                            std::string_view(reinterpret_cast<const char*>(entry.data), entry.dataSize));
                return true;
            }, error))
            return false;
        kept.push_back(0);
    }
    const std::vector<uint32_t> roots = AssignRootPages(kept);
    BtreeEntries master;
    size_t tree = 0;
    for (MasterRow& row : rows) {
        const bool hasTree = row.type == "table" || row.type == "index";
        if (hasTree)
            row.rootPage = roots[tree++];
        const std::string root = std::to_string(row.rootPage);
        const RecordField fields[kMasterColumns] = {RecordField::Text(row.type), RecordField::Text(row.name),
                                                    RecordField::Text(row.tableName), RecordField::Text(root),
                                                    row.hasSql ? RecordField::Text(row.sql) : RecordField::Null()};
        std::string key, record;
        AppendRowKey(key, row.rowid);
        if (!AppendRecord(record, fields, kMasterColumns, error))
            return false;
        master.Add(key, record);
    }
    contents.trees.push_back({kMasterRoot, &master});
    tree = 0;
    for (const MasterRow& row : rows)
        if (row.type == "table" || row.type == "index")
            contents.trees.push_back({row.rootPage, &trees[tree++]});
    return BuildFileImage(contents, compacted, error);
}

} // namespace v2
