// The b-tree cursor: descending from the root, stepping through leaves, and finding its place
// again after edits (see btree_cursor.h).
#include "db/v2/btree/btree_cursor.h"

#include "db/v2/btree/btree_search.h"
#include "db/v2/btree/checked_page.h"
#include "db/v2/pages/format.h"
#include "db/v2/btree/payload.h"

#include <algorithm>

namespace v2 {

BtreeCursor::BtreeCursor(Pager& pager, uint32_t root, const std::string& what)
    : m_pager(pager), m_root(root), m_what(what.empty() ? TreeName(root) : what)
{
}

void BtreeCursor::Reset()
{
    m_stack.clear();
    m_state = State::Unplaced;
    m_key.clear();
    m_onSuccessor = false;
    m_leafDepth = 0;
    m_pendingError.clear();
}

bool BtreeCursor::Enter(uint32_t page, std::string& error, bool scan)
{
    if (!CheckDescent(page, m_pager.PageCount(), m_stack.size(), [this](size_t i) { return m_stack[i].cells.number; },
                      m_what, error))
        return false;
    Level level;
    if (!ReadCheckedPage(m_pager, page, m_stack.empty(), m_what, level.cells, error, scan))
        return false;
    m_stack.push_back(level);
    if (level.cells.IsLeaf()) {
        if (m_leafDepth == 0)
            m_leafDepth = m_stack.size();
        if (m_leafDepth != m_stack.size()) {
            error = Malformed("the leaves of " + m_what + " are at different depths");
            return false;
        }
    }
    return true;
}

// Fetches the page through the pager each time instead of keeping a pointer in the Level, since a
// later read may push the page out of the cache. index must be below the level's cell count.
const uint8_t* BtreeCursor::Cell(const Level& level, int index, std::string& error)
{
    const uint8_t* bytes = m_pager.Read(level.cells.number, error);
    if (!bytes)
        return nullptr;
    const uint16_t offset = level.cells.offsets[index];
    // Checked when the page was entered; checked again, as the page may have been read anew.
    if (offset + ReadCellHeader(bytes + offset, m_pager.Order()).Size() > kPageSize) {
        error = Malformed("a cell runs past the end of page " + std::to_string(level.cells.number) + " of " + m_what);
        return nullptr;
    }
    return bytes + offset;
}

const uint8_t* BtreeCursor::CurrentCell(std::string& error)
{
    return Cell(m_stack.back(), m_stack.back().index, error);
}

bool BtreeCursor::TakeKey(std::string& error)
{
    m_state = State::AtEntry;
    m_key.clear();
    // Emptied first, so that a failed read or a key that needed further page reads leaves no
    // remembered cell behind.
    m_cell = PlacedCell();
    const uint8_t* cell = CurrentCell(error);
    if (!cell)
        return false;
    const Level& top = m_stack.back();
    // Both counts are taken after the cell's page was read and before the payload is, so reads
    // made for the key show up as a difference below.
    const PlacedCell placed{cell, ReadCellHeader(cell, m_pager.Order()), top.cells.number, top.index,
                            m_pager.PagesRead(), m_pager.ChangeCount()};
    if (!ReadPayload(m_pager, cell, 0, placed.header.keySize, m_key, error))
        return false;
    // Overflow pages read for the key may have pushed the cell's page out of the cache.
    if (m_pager.PagesRead() == placed.reads)
        m_cell = placed;
    return true;
}

// From the child slot the last level points at down to the first (or last) entry of
// that subtree.
bool BtreeCursor::Descend(bool toLast, std::string& error)
{
    while (!m_stack.back().cells.IsLeaf()) {
        Level& top = m_stack.back();
        if (toLast)
            top.index = top.cells.count;
        uint32_t child = top.cells.rightChild;
        if (top.index < top.cells.count) {
            const uint8_t* cell = Cell(top, top.index, error);
            if (!cell)
                return false;
            child = ReadCellHeader(cell, m_pager.Order()).leftChild;
        }
        // Forwards, the pages of a tree that grew by appending lie in the file in key order.
        if (!Enter(child, error, !toLast))
            return false;
    }
    Level& leaf = m_stack.back();
    if (leaf.cells.count == 0) {
        m_state = State::Ended;  // an empty root
        return true;
    }
    if (toLast)
        leaf.index = leaf.cells.count - 1;
    return TakeKey(error);
}

// From past the last cell of a leaf up to the first level with an entry after it.
bool BtreeCursor::ClimbToNext(std::string& error)
{
    // The finished level goes first. The level above still holds the slot taken, and the cell in
    // that slot is the entry right after the subtree: out of slot 1 of a 3-cell page comes cell 1,
    // while out of slot 3 the climb goes on. When the root is popped the stack is empty, so
    // m_stack.back() may be used only after checking the state.
    for (;;) {
        m_stack.pop_back();
        if (m_stack.empty()) {
            m_state = State::Ended;
            return true;
        }
        const Level& up = m_stack.back();
        if (up.index < up.cells.count)
            return TakeKey(error);
    }
}

// From before the first cell of a leaf up to the first level with an entry before it.
bool BtreeCursor::ClimbToPrevious(std::string& error)
{
    for (;;) {
        m_stack.pop_back();
        if (m_stack.empty()) {
            m_state = State::Ended;
            return true;
        }
        Level& up = m_stack.back();
        if (up.index > 0) {
            --up.index;
            return TakeKey(error);
        }
    }
}

// The entry the cursor moved to must come after (or before) the other one: a loop or
// a misplaced page in a damaged tree ends the walk here.
bool BtreeCursor::CheckOrder(const std::string& other, bool after, std::string& error)
{
    if (m_state != State::AtEntry || (after ? CompareKeys(m_key, other) > 0 : CompareKeys(m_key, other) < 0))
        return true;
    // A table's keys are rowids: the row that breaks the order is named.
    error = Malformed(m_key.size() == kRowKeySize
                          ? "the rows of " + m_what + " are out of order at rowid "
                                + std::to_string(DecodeRowKey(reinterpret_cast<const uint8_t*>(m_key.data())))
                          : "the keys of " + m_what + " are out of order");
    return false;
}

bool BtreeCursor::First(std::string& error)
{
    return PlaceAtEnd(false, error);
}

bool BtreeCursor::Last(std::string& error)
{
    return PlaceAtEnd(true, error);
}

bool BtreeCursor::PlaceAtEnd(bool last, std::string& error)
{
    Reset();
    const bool placed = Enter(m_root, error) && Descend(last, error);
    if (!placed)
        Reset();
    m_seenChanges = m_pager.ChangeCount();
    return placed;
}

bool BtreeCursor::Seek(std::string_view key, bool& exact, std::string& error)
{
    Reset();
    exact = false;
    bool placed = Enter(m_root, error);
    while (placed) {
        Level& top = m_stack.back();
        int index = 0;
        const CellAt cellAt = [this, &top](int i, std::string& why) { return Cell(top, i, why); };
        if (!SearchCells(m_pager, top.cells.count, cellAt, key, index, exact, error)) {
            placed = false;
            break;
        }
        top.index = index;
        if (exact) {
            m_state = State::AtEntry;
            m_key = key;
            break;
        }
        if (top.cells.IsLeaf()) {
            placed = index < top.cells.count ? TakeKey(error) : ClimbToNext(error);
            break;
        }
        uint32_t child = top.cells.rightChild;
        if (index < top.cells.count) {
            const uint8_t* cell = Cell(top, index, error);
            if (!cell) {
                placed = false;
                break;
            }
            child = ReadCellHeader(cell, m_pager.Order()).leftChild;
        }
        // A seek close after the last page read (an UPDATE going row by row) reads ahead
        // as a walk does; elsewhere the pager reads the one page.
        placed = Enter(child, error, true);
    }
    if (!placed)
        Reset();
    m_seenChanges = m_pager.ChangeCount();
    return placed;
}

bool BtreeCursor::Next(std::string& error)
{
    if (!Restore(error))
        return false;
    if (m_state != State::AtEntry)
        return true;
    if (m_onSuccessor) {
        m_onSuccessor = false;
        return true;
    }
    const std::string previous = m_key;
    Level& top = m_stack.back();
    ++top.index;
    const bool moved = (top.cells.IsLeaf() ? (top.index < top.cells.count ? TakeKey(error) : ClimbToNext(error))
                                           : Descend(false, error))
        && CheckOrder(previous, true, error);
    if (!moved)
        Reset();
    return moved;
}

bool BtreeCursor::Prev(std::string& error)
{
    if (!Restore(error))
        return false;
    if (m_state != State::AtEntry)
        return true;
    // On the entry after one that vanished: the one before it is the one wanted.
    m_onSuccessor = false;
    const std::string following = m_key;
    Level& top = m_stack.back();
    bool moved = false;
    if (!top.cells.IsLeaf()) {
        // An interior entry: the last of its left subtree comes before it.
        const uint8_t* cell = Cell(top, top.index, error);
        moved = cell && Enter(ReadCellHeader(cell, m_pager.Order()).leftChild, error) && Descend(true, error);
    } else if (top.index > 0) {
        --top.index;
        moved = TakeKey(error);
    } else {
        moved = ClimbToPrevious(error);
    }
    moved = moved && CheckOrder(following, false, error);
    if (!moved)
        Reset();
    return moved;
}

bool BtreeCursor::Restore(std::string& error)
{
    // An error kept by Eof(), which cannot report one itself, is handed out once and then
    // forgotten.
    if (!m_pendingError.empty()) {
        error = m_pendingError;
        m_pendingError.clear();
        return false;
    }
    // A cursor that has ended stays ended, even if entries are added after its last one.
    if (m_state != State::AtEntry || m_pager.ChangeCount() == m_seenChanges)
        return true;
    // Copies, because Seek resets both members before it searches.
    const std::string key = m_key;
    const bool onSuccessor = m_onSuccessor;
    bool exact = false;
    if (!Seek(key, exact, error))
        return false;
    // The flag survives further changes: once b is gone and the cursor is on c, a later seek finds
    // c exactly, yet Next() must still not skip it.
    m_onSuccessor = onSuccessor || (!exact && m_state == State::AtEntry);
    return true;
}

bool BtreeCursor::Eof()
{
    std::string error;
    if (m_pendingError.empty() && !Restore(error))
        m_pendingError = error;
    return m_pendingError.empty() && m_state != State::AtEntry;
}

bool BtreeCursor::Here(std::string& error)
{
    if (!Restore(error))
        return false;
    if (m_state == State::AtEntry)
        return true;
    error = "no entry: the cursor is not on an entry of " + m_what;
    return false;
}

bool BtreeCursor::Key(std::string& key, std::string& error)
{
    if (!Here(error))
        return false;
    key = m_key;
    return true;
}

bool BtreeCursor::DataSize(uint32_t& size, std::string& error)
{
    const uint8_t* cell = Here(error) ? CurrentCell(error) : nullptr;
    if (cell)
        size = ReadCellHeader(cell, m_pager.Order()).dataSize;
    return cell != nullptr;
}

bool BtreeCursor::ReadData(uint32_t length, std::string& data, std::string& error)
{
    data.clear();
    if (!Here(error))
        return false;
    const Level& top = m_stack.back();
    // The pointer holds only while both counts stand still, and page and index tie it to the
    // current entry. Otherwise the cell is looked up and checked again.
    const bool placed = m_cell.bytes && m_cell.page == top.cells.number && m_cell.index == top.index
        && m_cell.reads == m_pager.PagesRead() && m_cell.changes == m_pager.ChangeCount();
    const uint8_t* cell = placed ? m_cell.bytes : CurrentCell(error);
    if (!cell)
        return false;
    const CellHeader header = placed ? m_cell.header : ReadCellHeader(cell, m_pager.Order());
    // Data follows the key in the payload, hence the offset. The length is cut to the entry's
    // size, which lets Data() ask for UINT32_MAX.
    return ReadPayload(m_pager, cell, header.keySize, std::min(length, header.dataSize), data, error);
}

const uint8_t* BtreeCursor::EntryCell(std::string& error)
{
    return Here(error) ? CurrentCell(error) : nullptr;
}

bool BtreeCursor::Place(EntryPlace& place, std::string& error)
{
    if (!Here(error))
        return false;
    place.page = m_stack.back().cells.number;
    return m_pager.Read(place.page, error, &place.version) != nullptr;
}

bool BtreeCursor::Data(std::string& data, std::string& error)
{
    return ReadData(UINT32_MAX, data, error);
}

bool BtreeCursor::DataPrefix(uint32_t length, std::string& data, std::string& error)
{
    return ReadData(length, data, error);
}

} // namespace v2
