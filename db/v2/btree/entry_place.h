// Where a cursor found an entry: its page, as the version of the page's bytes then
// (Pager::Read) tells. An edit of the same entry made while the page stays that version
// finds it there without going down from the root again.
#pragma once

#include <cstdint>

namespace v2 {

struct EntryPlace {
    uint32_t page = 0;
    uint64_t version = 0;
};

} // namespace v2
