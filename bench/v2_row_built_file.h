// What the benchmark files built row by row share: a new version-2 file made through the
// format layer's own insert path, committed in batches so that even a large file needs
// little memory, and kept under /tmp, since a 500 MB one takes minutes to make.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "db/v2/btree/btree_edit.h"
#include "db/v2/pages/file.h"
#include "db/v2/pages/format.h"
#include "db/v2/pages/pager.h"
#include "v2_big_file.h"

namespace rowbuilt {

const char kCacheFolder[] = "/tmp/tabulon-bench-cache";
constexpr int kBatchRows = 20000;

inline void Fail(const char* what, const std::string& error)
{
    std::fprintf(stderr, "%s: %s\n", what, error.c_str());
    std::exit(1);
}

// Makes the file at path, which must not exist: the trees of objects at the root pages
// they name, page 1's schema cookie and format, then fill(pager, error) for the rows of
// the small tables, then addRow(pager, i, error) for each i from 1 to rows.
template <class Fill, class AddRow>
void Build(const std::string& path, const std::vector<bigfile::MasterObject>& objects, int rows, Fill fill,
           AddRow addRow)
{
    bigfile::WriteFile(path, {});
    v2::DatabaseFile file;
    std::string error;
    if (!file.Open(path, error) || !file.LockWrite(error))
        Fail(path.c_str(), error);
    v2::Pager pager(file);
    if (!pager.Open(error))
        Fail(path.c_str(), error);
    pager.Begin();
    for (size_t o = 0; o < objects.size(); ++o) {
        uint32_t root = 0;
        if (!v2::BtreeCreate(pager, root, error)
            || !v2::BtreeInsert(pager, 2, bigfile::RowKey(int32_t(o + 1)), bigfile::MasterRecord(objects[o]), error))
            Fail("schema", error);
        if (root != objects[o].root)
            Fail("schema", objects[o].name + " got root page " + std::to_string(root));
    }
    if (!fill(pager, error))
        Fail("small table", error);
    uint8_t* first = pager.Write(1, error);
    if (!first)
        Fail("page 1", error);
    v2::Put32(first + v2::kMetaOffset, uint32_t(bigfile::kSchemaCookie), pager.Order());
    v2::Put32(first + v2::kMetaOffset + 4, uint32_t(v2::kFileFormat), pager.Order());
    for (int i = 1; i <= rows; ++i) {
        if (!addRow(pager, i, error))
            Fail("insert", error);
        if (i % kBatchRows == 0 && i < rows) {
            if (!pager.Commit(error))
                Fail("commit", error);
            pager.Begin();
        }
    }
    if (!pager.Commit(error))
        Fail("commit", error);
}

// The file at path, built by build(partial path) first when there is none: under
// another name and then renamed, so that an interrupted build leaves no file that
// looks finished.
template <class Builder>
std::string Cached(const std::string& path, Builder build)
{
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
        return path;
    mkdir(kCacheFolder, 0755);
    const std::string partial = path + ".part";
    std::remove(partial.c_str());
    build(partial);
    if (std::rename(partial.c_str(), path.c_str()) != 0)
        Fail(path.c_str(), "cannot rename the built file");
    return path;
}

} // namespace rowbuilt
