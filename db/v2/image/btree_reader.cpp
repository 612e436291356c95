// Walking the b-trees of a whole file image in key order, every page checked (see btree_reader.h).
#include "db/v2/image/btree_reader.h"

#include <cstring>

#include "db/v2/btree/btree_page.h"
#include "db/v2/image/rescue_log.h"

namespace v2 {

namespace {

// A file of the largest page count has trees of about 30 levels; deeper is damage.
constexpr size_t kMaxDepth = 40;

std::string PageOf(uint32_t page, const std::string& what)
{
    return "page " + std::to_string(page) + " of " + what;
}

} // namespace

// The table is indexed by page number, so it needs one slot more than there are pages: a file of 5
// pages gets slots 0 to 5. Page 1 is taken from the start, so a root, child or overflow pointer
// that leads to it is reported as a page used twice.
PageUse::PageUse(uint32_t pageCount) : m_used(size_t(pageCount) + 1, false)
{
    if (pageCount > 0)
        m_used[1] = true;  // the file header
}

bool PageUse::Claim(uint32_t page)
{
    // A number past the table is refused just like a claimed one, which keeps the lookup in
    // bounds. Callers that want a separate message for it ask the image for the page first.
    if (page >= m_used.size() || m_used[page])
        return false;
    m_used[page] = true;
    return true;
}

// One level of the walk's explicit stack. next and descended together say where to resume: with
// next at 2 and descended set, the child before cell 2 is done with and cell 2 itself comes next.
// When next equals layout.count, descended speaks of the right child.
struct BtreeReader::PageCells {
    uint32_t number = 0;
    const uint8_t* bytes = nullptr;
    PageLayout layout;
    int next = 0;              // the cell to visit next
    bool descended = false;    // the child before it has been walked
    KeyRange range;            // rescue walks: the keys the page lies between
};

// Returns false in both modes so that callers can pass the result straight on; Walk tells the
// modes apart by m_damage, not by this value. A rescue walk leaves error alone.
bool BtreeReader::Lost(const std::string& what, uint32_t page, bool isRoot, const KeyRange& range,
                       const std::string& reason, std::string& error)
{
    if (!m_damage)
        error = Malformed(reason);
    else
        m_damage->PageLost(what, page, isRoot, reason, range);
    return false;
}

// A page of 3 cells has 4 children. Child 1 lies between the keys of cells 0 and 1; child 3, the
// right one, lies between the key of cell 2 and the page's own upper bound, so the outer bounds
// are inherited from level to level.
KeyRange BtreeReader::ChildRange(const PageCells& page, int cell) const
{
    KeyRange range;
    if (!m_damage)
        return range;
    auto key = [&](int i) {
        const PageCell& c = page.layout.cells[i];
        const uint8_t* bytes = page.bytes + c.offset + kCellHeaderSize;
        // A long key is cut at kMaxLocalPayload bytes, since the rest of it sits on overflow
        // pages, which are not followed here.
        return std::string(reinterpret_cast<const char*>(bytes), c.keySize < kMaxLocalPayload ? c.keySize : kMaxLocalPayload);
    };
    range.hasLower = cell > 0 || page.range.hasLower;
    range.lower = cell > 0 ? key(cell - 1) : page.range.lower;
    range.hasUpper = cell < page.layout.count || page.range.hasUpper;
    range.upper = cell < page.layout.count ? key(cell) : page.range.upper;
    return range;
}

bool BtreeReader::ParsePage(uint32_t number, bool isRoot, const std::string& what, PageCells& page, std::string& error)
{
    page.number = number;
    page.bytes = m_image.Page(number);
    page.next = 0;
    page.descended = false;
    ReadPageLayout(page.bytes, m_image.Order(), page.layout);
    const std::string problem = PageProblem(page.layout, isRoot, PageOf(number, what));
    if (problem.empty())
        return true;
    if (!m_damage) {
        error = Malformed(problem);
        return false;
    }
    // A rescue walk reads the cells the page still links, and whatever hangs below
    // them; what is lost is the cells past a broken link, or a page left empty.
    const PageLayout& layout = page.layout;
    // Faults other than a broken chain or an empty non-root page, such as cells of mixed kind, are
    // passed over in a rescue walk without a log entry.
    if (layout.cellFault != CellFault::None) {
        // The copy loses its mixed-kind mark and is judged as a root, so that neither a mixed cell
        // nor a non-root page left without cells takes the place of the broken chain as the reason
        // logged.
        PageLayout chain = layout;
        chain.mixedAt = -1;
        m_damage->CellsLost(what, number, PageProblem(chain, true, PageOf(number, what)));
    } else if (layout.count == 0 && !isRoot) {
        m_damage->PageLost(what, number, false, problem, page.range);
    }
    return true;
}

bool BtreeReader::Enter(std::vector<PageCells>& stack, uint32_t child, uint32_t parent, const KeyRange& range,
                        const std::string& what, std::string& error)
{
    const bool isRoot = parent == 0;
    // The page must exist before it is claimed, and be claimed before it is parsed: a loop of
    // child pointers then ends at the first page it repeats.
    if (!m_image.Page(child))
        return Lost(what, child, isRoot, range,
                    isRoot ? "the root page " + std::to_string(child) + " of " + what + " is beyond the end of the file"
                           : PageOf(parent, what) + " points to page " + std::to_string(child)
                                 + ", beyond the end of the file",
                    error);
    if (!m_use.Claim(child))
        return Lost(what, child, isRoot, range, "page " + std::to_string(child) + " of " + what + " is used twice", error);
    // Also keeps the stack within the capacity Walk reserved, so emplace_back does not reallocate
    // and Walk's reference to the parent page stays valid.
    if (stack.size() == kMaxDepth)
        return Lost(what, child, isRoot, range, what + " is deeper than any real file", error);
    stack.emplace_back();
    // Set before parsing, because ParsePage logs this range when the page turns out to be empty.
    stack.back().range = range;
    if (ParsePage(child, isRoot, what, stack.back(), error))
        return true;
    stack.pop_back();
    return false;
}

bool BtreeReader::Payload(const PageCells& page, int index, bool gather, const std::string& what, TreeEntry& entry,
                          std::string& error)
{
    const ByteOrder order = m_image.Order();
    const PageCell& cell = page.layout.cells[index];
    const uint8_t* c = page.bytes + cell.offset;
    uint32_t pageNumber = page.number;
    entry.keySize = cell.keySize;
    entry.dataSize = cell.dataSize;
    entry.page = pageNumber;
    // Walk reuses one TreeEntry, so the marks of an earlier cut entry have to be cleared.
    entry.missing = 0;
    entry.cutReason.clear();
    const uint32_t total = entry.keySize + entry.dataSize;
    const uint8_t* local = c + kCellHeaderSize;
    if (total <= kMaxLocalPayload) {
        // A payload that fits its cell is not copied; key and data point into the page itself.
        entry.key = local;
        entry.data = local + entry.keySize;
        return true;
    }

    uint32_t remaining = total - uint32_t(kMaxLocalPayload);
    // Rounds up: kOverflowDataSize + 1 remaining bytes need 2 pages, exactly kOverflowDataSize
    // need 1.
    const uint32_t chainLength = (remaining + uint32_t(kOverflowDataSize) - 1) / uint32_t(kOverflowDataSize);
    auto lost = [&](const std::string& reason) {
        if (!m_damage)
            error = Malformed(reason);
        else
            m_damage->EntryLost(what, page.number, reason);
        return false;
    };
    // Tested before the reserve below, so that a damaged size cannot ask for more memory than the
    // file could fill.
    if (chainLength >= m_image.PageCount())
        return lost("an entry on " + PageOf(pageNumber, what) + " is larger than the file");
    if (gather) {
        m_payload.reserve(total);
        m_payload.assign(local, local + kMaxLocalPayload);
    }
    uint32_t overflow = Get32(c + kCellHeaderSize + kMaxLocalPayload, order);
    std::string broken;
    for (uint32_t i = 0; i < chainLength && broken.empty(); ++i) {
        const uint8_t* next = overflow ? m_image.Page(overflow) : nullptr;
        if (overflow == 0) {
            broken = "the overflow chain of an entry on " + PageOf(pageNumber, what) + " ends early";
        } else if (!next) {
            broken = PageOf(pageNumber, what) + " points to page " + std::to_string(overflow)
                   + ", beyond the end of the file";
        } else if (!m_use.Claim(overflow)) {
            broken = "page " + std::to_string(overflow) + " of " + what + " is used twice";
        } else {
            const uint32_t piece = remaining < kOverflowDataSize ? remaining : uint32_t(kOverflowDataSize);
            if (gather)
                m_payload.insert(m_payload.end(), next + 4, next + 4 + piece);
            remaining -= piece;
            pageNumber = overflow;
            overflow = Get32(next, order);
        }
    }
    // After the last page the payload needs, the link must be 0. A rescue walk lets a longer chain
    // pass, as the payload is whole by then.
    if (broken.empty() && overflow != 0 && !m_damage)
        return lost("the overflow chain ending on page " + std::to_string(pageNumber) + " of " + what
                    + " is longer than its entry");
    // total - remaining is what was read before the break. With a key of 300 bytes, a break after
    // 250 drops the entry and a break after 400 keeps it. dataSize still gives the full size then,
    // so a visitor has to allow for missing.
    if (!broken.empty()) {
        // A rescue walk keeps the payload up to the break, if the key is whole.
        if (!m_damage || !gather || total - remaining < entry.keySize)
            return lost(broken);
        entry.missing = remaining;
        entry.cutReason = broken;
    }
    if (gather) {
        entry.key = m_payload.data();
        entry.data = m_payload.data() + entry.keySize;
    }
    return true;
}

bool BtreeReader::Walk(uint32_t root, const std::string& what, const Visitor& visit, std::string& error)
{
    std::vector<PageCells> stack;
    stack.reserve(kMaxDepth);
    // In a rescue walk an unusable root has been logged by now, and the walk succeeds without
    // visiting anything.
    if (!Enter(stack, root, 0, KeyRange(), what, error))
        return m_damage != nullptr;
    TreeEntry entry;
    while (!stack.empty()) {
        PageCells& page = stack.back();
        if (page.next < page.layout.count) {
            const uint32_t child = page.layout.cells[page.next].leftChild;
            if (child != 0 && !page.descended) {
                // Set before Enter, so that when a rescue walk cannot use the child, the next turn
                // goes on to the cell instead of trying the same child again.
                page.descended = true;
                if (!Enter(stack, child, page.number, ChildRange(page, page.next), what, error) && !m_damage)
                    return false;
                continue;
            }
            if (Payload(page, page.next, bool(visit), what, entry, error)) {
                if (visit && !visit(entry, error))
                    return false;
            } else if (!m_damage) {
                return false;
            }
            ++page.next;
            page.descended = false;
            continue;
        }
        if (page.layout.rightChild != 0 && !page.descended) {
            page.descended = true;
            if (!Enter(stack, page.layout.rightChild, page.number, ChildRange(page, page.layout.count), what, error)
                && !m_damage)
                return false;
            continue;
        }
        stack.pop_back();
    }
    return true;
}

} // namespace v2
