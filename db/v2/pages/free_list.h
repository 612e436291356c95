// The free list: pages no structure uses, kept on trunk pages that page 1 leads to,
// so that pages freed by deletes are used again before the file grows.
#pragma once

#include "db/v2/pages/pager.h"

#include <cstdint>
#include <string>

namespace v2 {

// A page for a new use, zeroed and changed in the pager's transaction: a free page
// taken as the engine does (a leaf of the first trunk, else that trunk), or a new one
// at the end when the list is empty.
bool AllocatePage(Pager& pager, uint32_t& page, std::string& error);

// Puts a page no longer used on the free list. As with the engine, a page listed on a
// trunk keeps its old bytes until it is used again: zeroing it would journal and write
// every page a large delete frees, and hold them all in memory until the commit.
// Pages 1 and 2 are never free.
bool FreePage(Pager& pager, uint32_t page, std::string& error);

// Whether page 1 and the free list agree: every trunk and listed page in the file and
// listed once, no trunk listing more than a page holds, as many pages as page 1 counts.
// problem receives the first contradiction, empty when none; false on a read error.
bool CheckFreeList(Pager& pager, std::string& problem, std::string& error);

} // namespace v2
