// Rebuilding a file compactly, page by page (see compact.h).
#include "db/v2/image/compact.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "db/v2/btree/btree_cursor.h"
#include "db/v2/btree/payload.h"
#include "db/v2/image/btree_writer.h"
#include "db/v2/image/paged_reader.h"
#include "db/v2/image/tree_builder.h"
#include "db/v2/records/index_key.h"
#include "db/v2/records/record_writer.h"

namespace v2 {

namespace {

// Also the size of the two buffers in WriteOver, and so the upper limit for a run of pages written
// in one call.
constexpr size_t kChunkPages = 256;  // pages compared and copied at a time

// The new file, built beside the old one in a file without a name, which goes with
// its descriptor.
class ScratchFile : public PageTarget {
public:
    // The scratch file goes into the database's own folder: "/data/a.db" gives "/data", "/a.db"
    // gives "/", and a bare "a.db" gives ".". firstFree must lie above the roots, since Allocate
    // simply counts up from it.
    ScratchFile(const std::string& beside, uint32_t firstFree) : m_next(firstFree)
    {
        const size_t slash = beside.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : beside.substr(0, slash);
        m_fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            // Not every file system supports O_TMPFILE. The fallback makes a named file and
            // unlinks it at once, so that it too disappears when the descriptor is closed.
            std::string name = folder + "/.tabulon-vacuum-XXXXXX";
            m_fd = mkostemp(&name[0], O_CLOEXEC);
            if (m_fd >= 0)
                unlink(name.c_str());
        }
        // A constructor has no result to return, so the reason is kept until Opened is asked.
        if (m_fd < 0)
            m_failure = "cannot make a scratch file for VACUUM in " + folder + ": " + std::strerror(errno);
    }
    ~ScratchFile() override
    {
        if (m_fd >= 0)
            close(m_fd);
    }

    bool Opened(std::string& error) const
    {
        error = m_failure;
        return m_fd >= 0;
    }

    uint32_t Allocate() override { return m_next++; }
    // The pages below the first free one, the roots among them, and the ones handed out.
    uint32_t PageCount(uint32_t highestRoot) const { return std::max(m_next - 1, highestRoot); }

    // The cast lets reading and writing share Access; with write set, the bytes are only handed to
    // pwrite and not changed.
    bool Put(uint32_t page, const uint8_t* bytes, std::string& error) override
    {
        return Access(page, const_cast<uint8_t*>(bytes), 1, true, error);
    }
    bool Get(uint32_t first, uint8_t* bytes, size_t count, std::string& error)
    {
        return Access(first, bytes, count, false, error);
    }

private:
    bool Access(uint32_t first, uint8_t* bytes, size_t count, bool write, std::string& error)
    {
        size_t done = 0;
        const size_t length = count * kPageSize;
        // Page numbers start at 1, so page 3 begins 2 * kPageSize bytes into the file.
        const off_t at = off_t(first - 1) * off_t(kPageSize);
        while (done < length) {
            const ssize_t moved = write ? pwrite(m_fd, bytes + done, length - done, at + off_t(done))
                                        : pread(m_fd, bytes + done, length - done, at + off_t(done));
            // A call interrupted by a signal has moved nothing and is simply repeated. A short
            // transfer is not an error either: the loop continues from done until the whole length
            // is through.
            if (moved < 0 && errno == EINTR)
                continue;
            if (moved <= 0) {
                error = std::string("disk I/O error in the scratch file of VACUUM: ")
                    + (moved < 0 ? std::strerror(errno) : "it ends early");
                return false;
            }
            done += size_t(moved);
        }
        return true;
    }

    int m_fd = -1;
    uint32_t m_next;
    std::string m_failure;
};

// The cell of an entry held in memory: its header, the payload a cell holds, and in the
// link to the rest the entry's place among the held ones.
std::string HeldCell(const std::string& key, const std::string& data, uint32_t place, ByteOrder order)
{
    CellHeader header;
    header.keySize = uint32_t(key.size());
    header.dataSize = uint32_t(data.size());
    std::string cell(header.Size(), '\0');
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&cell[0]);
    Put16(bytes + 4, uint16_t(header.keySize), order);
    bytes[8] = uint8_t(header.keySize >> 16);
    bytes[9] = uint8_t(header.dataSize >> 16);
    Put16(bytes + 10, uint16_t(header.dataSize), order);
    const std::string payload = key + data;
    std::memcpy(bytes + kCellHeaderSize, payload.data(), header.LocalSize());
    if (header.Spills())
        Put32(bytes + kCellHeaderSize + kMaxLocalPayload, place, order);
    return cell;
}

// sqlite_master anew: each row with its tree's new root.
bool BuildMaster(std::vector<MasterRow> rows, const std::vector<uint32_t>& roots, ScratchFile& scratch,
                 ByteOrder order, std::string& error)
{
    std::vector<std::string> payloads;
    size_t tree = 0;
    for (MasterRow& row : rows) {
        if (row.type == "table" || row.type == "index")
            row.rootPage = roots[tree++];
        const std::string root = std::to_string(row.rootPage);
        const RecordField fields[kMasterColumns] = {RecordField::Text(row.type), RecordField::Text(row.name),
                                                    RecordField::Text(row.tableName), RecordField::Text(root),
                                                    row.hasSql ? RecordField::Text(row.sql) : RecordField::Null()};
        std::string key, record;
        AppendRowKey(key, row.rowid);
        if (!AppendRecord(record, fields, kMasterColumns, error))
            return false;
        // The payloads must all be in place before the builder runs, and must outlive Finish:
        // cells refer to them by index, and the callback reads them by reference.
        payloads.push_back(key + record);
    }
    TreeBuilder master(scratch, order, [&](const std::string& cell, uint32_t offset, uint32_t length, std::string& out,
                                           std::string&) {
        // The link of a held cell is an index into payloads, not a page number. The offset counts
        // from the start of the key, as the stored string is key and record together.
        const uint32_t place = Get32(reinterpret_cast<const uint8_t*>(cell.data()) + kCellHeaderSize + kMaxLocalPayload,
                                     order);
        out.append(payloads[place], offset, length);
        return true;
    });
    for (size_t i = 0; i < payloads.size(); ++i) {
        const std::string cell = HeldCell(payloads[i].substr(0, kRowKeySize), payloads[i].substr(kRowKeySize),
                                          uint32_t(i), order);
        if (!master.Add(reinterpret_cast<const uint8_t*>(cell.data()), error))
            return false;
    }
    return master.Finish(kMasterRoot, error);
}

// A tree's entries, in key order as its cursor checks them, into a new tree at root.
bool CopyTree(Pager& pager, const MasterRow& row, uint32_t root, ScratchFile& scratch, std::string& error)
{
    TreeBuilder copy(scratch, pager.Order(), [&pager](const std::string& cell, uint32_t offset, uint32_t length,
                                                      std::string& out, std::string& why) {
        return ReadPayload(pager, reinterpret_cast<const uint8_t*>(cell.data()), offset, length, out, why);
    });
    BtreeCursor cursor(pager, row.rootPage, row.type + " " + row.name);
    if (!cursor.First(error))
        return false;
    while (!cursor.Eof()) {
        const uint8_t* cell = cursor.EntryCell(error);
        if (!cell || !copy.Add(cell, error) || !cursor.Next(error))
            return false;
    }
    // error must be empty on entry, since any text in it counts as a failure here even if the loop
    // ran to the end.
    return error.empty() && copy.Finish(root, error);
}

// The new pages written over the file, only those that differ, with the originals of
// those and of the pages cut off journaled first.
bool WriteOver(DatabaseFile& file, uint32_t oldPages, ScratchFile& scratch, uint32_t newPages,
               const WriteFaults& faults, std::string& error)
{
    JournaledWrite write(file, oldPages, faults);
    if (!write.Start(error))
        return false;
    std::vector<uint8_t> before(kChunkPages * kPageSize), after(kChunkPages * kPageSize);
    std::vector<uint32_t> changed;
    for (uint32_t first = 1; first <= std::max(oldPages, newPages); first += uint32_t(kChunkPages)) {
        const uint32_t last = std::min<uint32_t>(first + uint32_t(kChunkPages) - 1, std::max(oldPages, newPages));
        // With 300 old and 260 new pages, the second chunk covers 257 to 300: old is 44 and made
        // is 4. A file that ends before the chunk begins counts 0, which also avoids the unsigned
        // subtraction going below zero.
        const uint32_t old = first <= oldPages ? std::min(last, oldPages) - first + 1 : 0;
        const uint32_t made = first <= newPages ? std::min(last, newPages) - first + 1 : 0;
        if ((old && !file.ReadAt(uint64_t(first - 1) * kPageSize, before.data(), size_t(old) * kPageSize, error))
            || (made && !scratch.Get(first, after.data(), made, error)))
            return false;
        for (uint32_t i = 0; i <= last - first; ++i) {
            // The bounds come first, as past old or made the buffers still hold pages of an
            // earlier chunk. In the example, pages 261 to 300 are therefore never the same.
            const bool same = i < old && i < made && std::memcmp(&before[i * kPageSize], &after[i * kPageSize], kPageSize) == 0;
            // Covers pages that will be cut off as well as changed ones. Pages beyond the old end
            // have no original to keep and are only noted as changed.
            if (i < old && !same && !write.Keep(first + i, &before[i * kPageSize], error))
                return false;
            if (i < made && !same)
                changed.push_back(first + i);
        }
    }
    if (changed.empty() && newPages == oldPages)
        return true;
    // The journal has to be synced before the first page is overwritten; otherwise a crash halfway
    // could leave the file partly new with no originals to restore.
    if (!write.Sync(error)) {
        write.PutBack(error);
        return false;
    }
    for (size_t i = 0; i < changed.size();) {
        // Joins neighbouring pages into one transfer: changed pages 4, 5, 6 and 9 are written as a
        // run of 3 and a run of 1.
        size_t run = 1;
        while (i + run < changed.size() && run < kChunkPages && changed[i + run] == changed[i] + run)
            ++run;
        // A failed read from the scratch file also needs PutBack, because earlier runs may already
        // be in the database file.
        if (!scratch.Get(changed[i], after.data(), run, error) || !write.Write(changed[i], after.data(), run, error)) {
            write.PutBack(error);
            return false;
        }
        i += run;
    }
    return write.Finish(newPages, error);
}

} // namespace

// Builds the complete new file in the scratch file first: sqlite_master, then the trees, then page
// 1. The database file is written only in WriteOver at the very end, so a failure before that
// leaves it as it was.
bool CompactFile(Pager& pager, DatabaseFile& file, std::string& error, const WriteFaults& faults)
{
    std::vector<MasterRow> rows;
    int32_t meta[kMetaCount] = {};
    const uint32_t oldPages = pager.PageCount();
    if (!PagedReader(pager).ReadMaster(rows, error) || !ReadMeta(pager, meta, error))
        return false;
    // A file without pages has no header to take a byte order from, so little-endian is used.
    const ByteOrder order = oldPages == 0 ? ByteOrder::Little : pager.Order();
    // The roots may move, and the changed schema cookie tells other connections to drop the schema
    // they have cached. The addition is done unsigned, because signed overflow at 2147483647 would
    // be undefined.
    meta[0] = int32_t(uint32_t(meta[0]) + 1);
    meta[1] = kFileFormat;
    std::vector<const MasterRow*> trees;
    for (const MasterRow& row : rows)
        if (row.type == "table" || row.type == "index")
            trees.push_back(&row);
    // With nothing but zeros to keep, the roots come out as 3, 4, 5 and so on. They ascend, which
    // is why the last one is the highest.
    const std::vector<uint32_t> roots = AssignRootPages(std::vector<uint32_t>(trees.size(), 0));
    const uint32_t highestRoot = roots.empty() ? kMasterRoot : roots.back();
    ScratchFile scratch(file.Path(), highestRoot + 1);
    if (!scratch.Opened(error) || !BuildMaster(rows, roots, scratch, order, error))
        return false;
    for (size_t t = 0; t < trees.size(); ++t)
        if (!CopyTree(pager, *trees[t], roots[t], scratch, error))
            return false;
    uint8_t first[kPageSize] = {};
    // The free list is empty: the roots are consecutive and the other pages follow directly after
    // them, so no gaps arise.
    WriteFirstPage(first, order, meta, {});
    // The page count is taken here, after the last tree, because building the trees keeps
    // allocating pages.
    return scratch.Put(1, first, error) && WriteOver(file, oldPages, scratch, scratch.PageCount(highestRoot), faults, error);
}

} // namespace v2
