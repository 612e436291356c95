// The schema and rows of a version-2 file read page by page through the pager, for
// the loader: the same rows a whole-image reader gives, at the cost of the pages read.
#pragma once

#include "db/v2/image/database_reader.h"
#include "db/v2/pages/pager.h"

namespace v2 {

class PagedReader : public FileRows {
public:
    explicit PagedReader(Pager& pager) : m_pager(pager) {}

    bool ReadTable(uint32_t root, const std::string& what, size_t columns, const RowVisitor& visit,
                   std::string& error) override;
    // Checks the tree's root page: reading the whole tree would read the file whole,
    // and the cursors check each page they reach.
    bool CheckTree(uint32_t root, const std::string& what, std::string& error) override;

protected:
    bool IsEmpty() override;

private:
    Pager& m_pager;
};

// The meta values of page 1 (all 0 for a file without pages).
bool ReadMeta(Pager& pager, int32_t* meta, std::string& error);

} // namespace v2
