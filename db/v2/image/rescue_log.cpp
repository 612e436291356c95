// What a rescue read left out, tree by tree (see rescue_log.h).
#include "db/v2/image/rescue_log.h"

#include <algorithm>

#include "db/v2/pages/format.h"

namespace v2 {

namespace {

// Lists beyond this many items end in "and N more".
constexpr size_t kListed = 8;
// Limits the cut values listed for one tree: 25 cuts give 20 lines and a closing line for the
// other 5.
constexpr size_t kCutLines = 20;

// Joins the items with commas, each turned to text by show. Ten items give the first eight and
// "and 2 more"; an empty list gives an empty string.
template <typename Item, typename Show>
std::string List(const std::vector<Item>& items, Show show)
{
    std::string out;
    for (size_t i = 0; i < items.size() && i < kListed; ++i)
        out += (i ? ", " : "") + show(items[i]);
    if (items.size() > kListed)
        out += " and " + std::to_string(items.size() - kListed) + " more";
    return out;
}

std::string ColumnName(const TreeColumns& columns, const std::string& tree, size_t field)
{
    static const char* const kMasterColumnNames[kMasterColumns] = {"type", "name", "tbl_name", "rootpage", "sql"};
    if (tree == "sqlite_master" && field < kMasterColumns)
        return kMasterColumnNames[field];
    // A tree missing from columns, or one with too few names, falls back to the position counted
    // from 1, so field 2 is shown as "3".
    const auto found = columns.find(tree);
    if (found != columns.end() && field < found->second.size())
        return found->second[field];
    return std::to_string(field + 1);
}

// For the pages of a table: the rowids of the rows a lost page held.
std::string RowidsBetween(const std::string& tree, const KeyRange& range)
{
    const bool rows = tree == "sqlite_master" || tree.compare(0, 6, "table ") == 0;
    // Only a table's keys are rowids, and decoding needs keys of exactly kRowKeySize bytes. With
    // neither bound there is nothing to say about the range, so the text stays empty.
    if (!rows || (range.hasLower && range.lower.size() != kRowKeySize)
        || (range.hasUpper && range.upper.size() != kRowKeySize) || (!range.hasLower && !range.hasUpper))
        return "";
    // Widened to 64 bits so that the + 1 and - 1 below cannot overflow at the ends of the 32-bit
    // range.
    auto rowid = [](const std::string& key) {
        return int64_t(DecodeRowKey(reinterpret_cast<const uint8_t*>(key.data())));
    };
    if (!range.hasLower)
        return "; its rows had rowids below " + std::to_string(rowid(range.upper));
    if (!range.hasUpper)
        return "; its rows had rowids above " + std::to_string(rowid(range.lower));
    // Both bounds lie outside the lost page, so keys 10 and 20 give "from 11 to 19".
    return "; its rows had rowids from " + std::to_string(rowid(range.lower) + 1) + " to "
         + std::to_string(rowid(range.upper) - 1);
}

std::string Rows(long count)
{
    return std::to_string(count) + (count == 1 ? " row" : " rows");
}

} // namespace

// Finds the tree's record or adds one, so trees are reported in the order they were first named.
// The reference holds only until a later call adds a tree, since the vector may then move its
// elements.
DamageLog::Tree& DamageLog::At(const std::string& tree)
{
    const auto found = m_byName.find(tree);
    if (found != m_byName.end())
        return m_trees[found->second];
    // Taken before the push, when the size is still the index the new record will get.
    m_byName[tree] = m_trees.size();
    m_trees.push_back(Tree());
    m_trees.back().name = tree;
    return m_trees.back();
}

void DamageLog::PageLost(const std::string& tree, uint32_t page, bool isRoot, const std::string& reason,
                         const KeyRange& range)
{
    Tree& at = At(tree);
    at.pages.emplace_back(page, reason + RowidsBetween(tree, range));
    // Once set, the flag stays, whatever other pages of the tree are reported later.
    at.rootLost = at.rootLost || isRoot;
    if (!isRoot)
        ++at.entriesLost;  // a page below the root holds at least one entry
}

void DamageLog::CellsLost(const std::string& tree, uint32_t page, const std::string& reason)
{
    Tree& at = At(tree);
    at.pages.emplace_back(page, reason);
    // Counted as one however many cells lie past the break, which keeps the total a lower bound.
    ++at.entriesLost;
}

void DamageLog::EntryLost(const std::string& tree, uint32_t page, const std::string& reason)
{
    Tree& at = At(tree);
    at.pages.emplace_back(page, reason);
    ++at.entriesLost;
}

void DamageLog::RowLost(const std::string& tree, int32_t rowid, const std::string& reason)
{
    // entriesLost is left alone here, because LostAtLeast adds the size of rows itself and would
    // otherwise count the row twice.
    At(tree).rows.emplace_back(rowid, reason);
}

void DamageLog::ValueCut(const std::string& tree, int32_t rowid, size_t field, uint32_t kept, uint32_t stored,
                         size_t lostAfter, const std::string& reason)
{
    // The row itself was kept, so no loss counter changes.
    At(tree).cuts.push_back({rowid, field, kept, stored, lostAfter, reason});
}

void DamageLog::RowsOnlyInIndex(const std::string& index, const std::string& table, const std::vector<std::string>& rows)
{
    // Filed under the table rather than the index, since it is the table that lost the rows.
    Tree& at = At("table " + table);
    // The largest list counts, not the sum, because two indexes may list the same lost rows: lists
    // of 3 and 5 give 5.
    at.knownLost = std::max(at.knownLost, long(rows.size()));
    at.onlyInIndex.push_back(
        "index " + index + " still lists " + std::to_string(rows.size()) + " rows that table " + table
        + " lost: " + List(rows, [](const std::string& row) { return row; }));
}

void DamageLog::Note(const std::string& line)
{
    m_notes.push_back(line);
}

long DamageLog::LostAtLeast(const std::string& tree) const
{
    const auto found = m_byName.find(tree);
    if (found == m_byName.end())
        return 0;
    const Tree& at = m_trees[found->second];
    // The larger of the two counts is taken, as rows known from an index may be among those
    // already counted. With 2 entries, 3 rows and 4 known from an index, the result is 5, not 9.
    return at.rootLost ? -1 : std::max(at.entriesLost + long(at.rows.size()), at.knownLost);
}

// Builds at most one summary line for each tree, then its cut values and the rows only an index
// lists. The order of the checks matters: an index is reported as rebuilt even when its root is
// lost, and no row count is given for it.
std::vector<std::string> DamageLog::Lines(const TreeColumns& columns) const
{
    std::vector<std::string> lines;
    auto page = [](const std::pair<uint32_t, std::string>& p) {
        return std::to_string(p.first) + " (" + p.second + ")";
    };
    auto row = [](const std::pair<int32_t, std::string>& r) {
        return std::to_string(r.first) + " (" + r.second + ")";
    };
    for (const Tree& tree : m_trees) {
        const bool index = tree.name.compare(0, 6, "index ") == 0;
        std::string line = tree.name + ": ";
        if (index)
            line += "damaged, and built again from its table's rows; unreadable pages: " + List(tree.pages, page);
        else if (tree.rootLost)
            line += "its root page cannot be read, so all its rows are lost: " + List(tree.pages, page);
        else if (!tree.pages.empty() || !tree.rows.empty())
            line += "at least " + Rows(LostAtLeast(tree.name)) + " lost";
        // The index and lost-root texts already list their pages, so only the remaining trees get
        // these details.
        if (!index && !tree.rootLost) {
            if (!tree.pages.empty())
                line += "; pages not read whole: " + List(tree.pages, page);
            if (!tree.rows.empty())
                line += "; rows left out: " + List(tree.rows, row);
        }
        // A tree with nothing but cut values or index findings has only its name in line at this
        // point, so that summary is dropped and the lines below speak for it.
        if (index || tree.rootLost || !tree.pages.empty() || !tree.rows.empty())
            lines.push_back(line);
        for (size_t i = 0; i < tree.cuts.size() && i < kCutLines; ++i) {
            const Cut& cut = tree.cuts[i];
            // With no bytes kept the value is NULL, so the text says lost instead of "only 0 of"
            // its size.
            std::string kept = cut.kept > 0 ? "only " + std::to_string(cut.kept) + " of " + std::to_string(cut.stored)
                    + " bytes kept" : "lost (NULL)";
            if (cut.lostAfter > 0)
                kept += ", and " + std::to_string(cut.lostAfter)
                      + (cut.lostAfter == 1 ? " later value is" : " later values are") + " lost (NULL)";
            lines.push_back(tree.name + ", row " + std::to_string(cut.rowid) + ", column "
                            + ColumnName(columns, tree.name, cut.field) + ": " + kept + " (" + cut.reason + ")");
        }
        if (tree.cuts.size() > kCutLines)
            lines.push_back(tree.name + ": " + std::to_string(tree.cuts.size() - kCutLines)
                            + " more values cut where their overflow chains break");
        lines.insert(lines.end(), tree.onlyInIndex.begin(), tree.onlyInIndex.end());
    }
    lines.insert(lines.end(), m_notes.begin(), m_notes.end());
    return lines;
}

} // namespace v2
