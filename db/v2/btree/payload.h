// The payload of a cell (its key, then its data) where it continues on a chain of
// overflow pages: read in part or whole, compared as a key, written into a chain
// that reuses the pages of the chain it replaces, and freed. Chains are followed only
// as far as their cell's size says, so a damaged link can neither loop nor run on.
//
// The cell pointers taken here may point into a page of the pager: they are used up
// before the first overflow page is read, which may push that page out of the cache.
#pragma once

#include "db/v2/btree/btree_page.h"
#include "db/v2/pages/pager.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace v2 {

// Appends length bytes of the cell's payload, from offset on, to out.
bool ReadPayload(Pager& pager, const uint8_t* cell, uint32_t offset, uint32_t length, std::string& out,
                 std::string& error);

// The cell's key against key, in b-tree order: order < 0, 0 or > 0 as it is smaller,
// equal or greater. Overflow pages are read only as far as the keys agree.
bool CompareKey(Pager& pager, const uint8_t* cell, std::string_view key, int& order, std::string& error);

// The overflow pages of a cell in chain order, checked: each in the file, none twice,
// as many as its payload needs.
bool CellChain(Pager& pager, const uint8_t* cell, std::vector<uint32_t>& pages, std::string& error);

// Writes the payload after its first kMaxLocalPayload bytes into a chain (head 0 when
// nothing is left), using the pages of an old chain (from CellChain) first, new ones
// as needed, and freeing those left over. Pages whose bytes stay the same are not changed.
bool WriteOverflow(Pager& pager, std::string_view rest, std::vector<uint32_t> pages, uint32_t& head,
                   std::string& error);

} // namespace v2
