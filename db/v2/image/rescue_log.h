// What a rescue read of a damaged version-2 file had to leave out, tree by tree:
// the pages it could not read, the rows it lost and the values it kept only in part.
// The readers report into it instead of failing; its lines tell the user what is lost.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db/v2/records/master_row.h"

namespace v2 {

// The column names of each table, by the name of its tree ("table t").
using TreeColumns = std::map<std::string, std::vector<std::string>>;

// The keys between which a page of a b-tree lies: above lower and below upper,
// each when there is one (the root has neither).
struct KeyRange {
    bool hasLower = false, hasUpper = false;
    std::string lower, upper;
};

class DamageLog {
public:
    // A page of the tree, and whatever hangs below it, that could not be read; range
    // holds the keys it lay between, which for a table are the rowids it lost.
    void PageLost(const std::string& tree, uint32_t page, bool isRoot, const std::string& reason,
                  const KeyRange& range);
    // The cells of a page past a broken link between them.
    void CellsLost(const std::string& tree, uint32_t page, const std::string& reason);
    // An entry whose cell or payload cannot be read (rowid unknown).
    void EntryLost(const std::string& tree, uint32_t page, const std::string& reason);
    // A row whose record is not whole.
    void RowLost(const std::string& tree, int32_t rowid, const std::string& reason);
    // A row kept although its overflow chain breaks: field keeps only kept of its
    // stored bytes (its text up to the break; none: it is NULL), and the lostAfter
    // fields after it are NULL.
    void ValueCut(const std::string& tree, int32_t rowid, size_t field, uint32_t kept, uint32_t stored,
                  size_t lostAfter, const std::string& reason);
    // Rows an index lists that its table no longer has.
    void RowsOnlyInIndex(const std::string& index, const std::string& table, const std::vector<std::string>& rows);
    // Anything else worth saying about the read.
    void Note(const std::string& line);

    bool Empty() const { return m_trees.empty() && m_notes.empty(); }

    // The rows lost, at least, for the tree ("table t"); -1 when its root was lost
    // (then how many is unknown).
    long LostAtLeast(const std::string& tree) const;

    // One line per damaged tree (with its lost pages, rows and cut values), then the
    // notes. columns names the columns of cut values.
    std::vector<std::string> Lines(const TreeColumns& columns) const;

private:
    struct Cut {
        int32_t rowid;
        size_t field;
        uint32_t kept, stored;
        size_t lostAfter;
        std::string reason;
    };
    struct Tree {
        std::string name;
        std::vector<std::pair<uint32_t, std::string>> pages;  // unreadable pages with the reason
        bool rootLost = false;
        long entriesLost = 0;                                 // at least
        long knownLost = 0;                                   // rows an index still lists
        std::vector<std::pair<int32_t, std::string>> rows;    // rows lost, with the reason
        std::vector<Cut> cuts;
        std::vector<std::string> onlyInIndex;                 // lines about rows an index still lists
    };
    Tree& At(const std::string& tree);

    std::vector<Tree> m_trees;
    std::map<std::string, size_t> m_byName;
    std::vector<std::string> m_notes;
};

} // namespace v2
