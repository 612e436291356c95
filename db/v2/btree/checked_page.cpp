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

} // namespace

const uint8_t* ReadCheckedPage(Pager& pager, uint32_t page, bool isRoot, const std::string& what,
                               BtreePageCells& cells, std::string& error, bool scan)
{
    // Versions are unique in the process: one table serves every pager of a thread,
    // each of its entries made when first needed (a program's start pays for none).
    thread_local std::unique_ptr<KeptPage> kept[kKeptPages];
    uint64_t version = 0;
    const uint8_t* bytes = pager.Read(page, error, &version, scan);
    if (!bytes)
        return nullptr;
    std::unique_ptr<KeptPage>& entry = kept[page % kKeptPages];
    if (!entry)
        entry.reset(new KeptPage);
    KeptPage& slot = *entry;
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

} // namespace v2
