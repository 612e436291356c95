// Walking a b-tree in key order and finding keys in it, page by page through the
// pager: the cursor holds only the pages on the way from the root (as checked cell
// offsets), so a scan of any tree needs the same memory. Every page is checked before
// its cells are used, the depth is bounded and each entry's key must be greater than
// the one before, which also ends any walk that damaged links would lead in circles.
//
// A cursor stays usable while the tree changes through the same pager: it keeps the key
// of its entry and finds its place again once the pager's change count has moved. When
// that entry is gone, the cursor stands on the entry after it, which Next() then does
// not skip.
#pragma once

#include "db/v2/btree/btree_page.h"
#include "db/v2/btree/entry_place.h"
#include "db/v2/pages/pager.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace v2 {

class BtreeCursor {
public:
    // what names the tree in messages ("table t"); the b-tree at its root page when empty.
    BtreeCursor(Pager& pager, uint32_t root, const std::string& what = "");

    // To the first or the last entry; Eof() when the tree is empty.
    bool First(std::string& error);
    bool Last(std::string& error);
    // To the first entry whose key is not below key; exact: its key is key.
    bool Seek(std::string_view key, bool& exact, std::string& error);
    bool Next(std::string& error);
    // To the entry before; Eof() when there is none.
    bool Prev(std::string& error);
    // No entry here: the tree ended, or the cursor was never placed. False when finding
    // the place again failed; the next call that reports errors says why.
    bool Eof();

    // The entry's key, whole.
    bool Key(std::string& key, std::string& error);
    bool DataSize(uint32_t& size, std::string& error);
    // Its data, whole or only its first length bytes, without reading overflow pages
    // beyond them.
    bool Data(std::string& data, std::string& error);
    bool DataPrefix(uint32_t length, std::string& data, std::string& error);
    // The entry's cell as its page holds it (header, the payload the cell holds, the
    // link to the rest), valid until the pager's next call; null on error.
    const uint8_t* EntryCell(std::string& error);
    // The entry's page and the version of its bytes, for an edit of the same entry.
    bool Place(EntryPlace& place, std::string& error);
    // The page of the entry as the cursor last found it, while no page changed since;
    // else 0. Reads nothing.
    uint32_t EntryPage() const
    {
        return m_state == State::AtEntry && !m_onSuccessor && m_pager.ChangeCount() == m_seenChanges
            ? m_stack.back().cells.number : 0;
    }

private:
    struct Level {
        BtreePageCells cells;
        int index = 0;  // the entry on the last level; on those above, the child slot taken
    };
    enum class State { Unplaced, AtEntry, Ended };

    void Reset();
    bool Restore(std::string& error);
    bool Here(std::string& error);
    bool Enter(uint32_t page, std::string& error, bool scan = false);
    bool PlaceAtEnd(bool last, std::string& error);
    bool Descend(bool toLast, std::string& error);
    bool ClimbToNext(std::string& error);
    bool ClimbToPrevious(std::string& error);
    bool CheckOrder(const std::string& other, bool after, std::string& error);
    const uint8_t* Cell(const Level& level, int index, std::string& error);
    const uint8_t* CurrentCell(std::string& error);
    bool TakeKey(std::string& error);
    bool ReadData(uint32_t length, std::string& data, std::string& error);

    Pager& m_pager;
    const uint32_t m_root;
    const std::string m_what;
    std::vector<Level> m_stack;  // from the root down
    State m_state = State::Unplaced;
    std::string m_key;           // of the entry
    uint64_t m_seenChanges = 0;  // the pager's change count when the place was found
    bool m_onSuccessor = false;  // its entry vanished: the place is the one after it
    size_t m_leafDepth = 0;
    std::string m_pendingError;
    // The entry's cell as its key was read, used again while no page was read or changed
    // since: reading a row's data then costs no second look-up and check.
    struct PlacedCell {
        const uint8_t* bytes = nullptr;
        CellHeader header;
        uint32_t page = 0;
        int index = -1;
        uint64_t reads = 0, changes = 0;
    } m_cell;
};

} // namespace v2
