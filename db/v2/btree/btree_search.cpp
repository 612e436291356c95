// Binary search for a key among the cells of one page (see btree_search.h).
#include "db/v2/btree/btree_search.h"

#include "db/v2/btree/payload.h"

#include <algorithm>
#include <cstring>

namespace v2 {

// Cells before low have keys below key, and cells from high on have keys above it. Searching b, d,
// f for e tries d, then f, and ends with index 2 and exact false. With no cells, index is 0.
bool SearchCells(Pager& pager, int count, const CellAt& cellAt, std::string_view key, int& index, bool& exact,
                 std::string& error)
{
    int low = 0, high = count;  // the answer lies in [low, high]
    exact = false;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        // The cell is fetched anew at each step, since comparing a key may read overflow pages and
        // end the life of earlier bytes.
        const uint8_t* cell = cellAt(middle, error);
        int order = 0;
        if (!cell || !CompareKey(pager, cell, key, order, error))
            return false;
        if (order == 0) {
            index = middle;
            exact = true;
            return true;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    index = low;
    return true;
}

int CompareKeys(std::string_view a, std::string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    // memcmp compares bytes as unsigned.
    const int order = common ? std::memcmp(a.data(), b.data(), common) : 0;
    if (order != 0)
        return order;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace v2
