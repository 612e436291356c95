// Checked pages kept by the version of their bytes (see checked_page.h).
#include "db/v2/btree/checked_page.h"

#include <memory>

namespace v2 {

namespace {

constexpr size_t kKeptPages = 512;

struct KeptPage {
    uint64_t version = 0;  // none: 0
    BtreePageCells cells;
};

// Versions are unique in the process: one table serves every pager of a thread, each
// of its entries made when first needed (a program's start pays for none).
KeptPage& EntryOf(uint32_t page)
{
    thread_local std::unique_ptr<KeptPage> kept[kKeptPages];
    std::unique_ptr<KeptPage>& entry = kept[page % kKeptPages];
    if (!entry)
        entry.reset(new KeptPage);
    return *entry;
}

} // namespace

const uint8_t* ReadCheckedPage(Pager& pager, uint32_t page, bool isRoot, const std::string& what,
                               BtreePageCells& cells, std::string& error, bool scan)
{
    uint64_t version = 0;
    const uint8_t* bytes = pager.Read(page, error, &version, scan);
    if (!bytes)
        return nullptr;
    KeptPage& slot = EntryOf(page);
    // A page without cells is sound only as a root: the check says why it is not.
    if (slot.version == version && slot.cells.number == page && (isRoot || slot.cells.count > 0)) {
        cells = slot.cells;
        return bytes;
    }
    if (!ParseBtreePage(bytes, page, pager.Order(), isRoot, what, cells, error))
        return nullptr;
    slot.version = version;
    slot.cells = cells;
    return bytes;
}

void KeepCheckedPage(Pager& pager, const BtreePageCells& cells)
{
    std::string ignored;
    uint64_t version = 0;
    if (!pager.Read(cells.number, ignored, &version))
        return;
    KeptPage& slot = EntryOf(cells.number);
    slot.version = version;
    slot.cells = cells;
}

} // namespace v2
