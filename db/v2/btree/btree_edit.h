// Changing b-trees page by page: entries inserted, replaced and deleted, trees made,
// emptied and dropped. Each call changes only the pages it must (a one-entry change
// touches its leaf, sometimes a few siblings and their parent, and the free list) in
// the pager's open transaction; a call that fails leaves the pager as it was.
// Overflow pages come from and go back to the free list.
#pragma once

#include "db/v2/btree/entry_place.h"
#include "db/v2/pages/pager.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace v2 {

// Adds an entry, or replaces the data of the entry with an equal key. at: where a
// cursor found that entry, if it did.
bool BtreeInsert(Pager& pager, uint32_t root, std::string_view key, std::string_view data, std::string& error,
                 const EntryPlace* at = nullptr);
// Removes the entry with this key; found tells whether there was one. at: as above.
bool BtreeDelete(Pager& pager, uint32_t root, std::string_view key, bool& found, std::string& error,
                 const EntryPlace* at = nullptr);

// A new empty tree; root gets its page, which never changes while the tree exists.
bool BtreeCreate(Pager& pager, uint32_t& root, std::string& error);
// Frees every page of the tree, its overflow pages and its root included.
bool BtreeDrop(Pager& pager, uint32_t root, std::string& error);
// Frees every page of the tree but the root, which is left empty.
bool BtreeClear(Pager& pager, uint32_t root, std::string& error);

} // namespace v2
