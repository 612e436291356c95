// The benchmark file of v2_big_file.h, of any size, laid out as the 2.8 engine lays
// it out when rows are inserted one at a time: each row and its two index entries go
// in page by page through the format layer's own insert path, committed every 20,000
// rows so that building even a large file needs little memory.
//
// Built files are kept under /tmp, since a 500 MB one takes minutes to make. The
// builder's version is part of their names: change it whenever the bytes built change.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "db/v2/pages/file.h"
#include "db/v2/pages/format.h"
#include "db/v2/btree/btree_edit.h"
#include "db/v2/pages/pager.h"
#include "v2_big_file.h"

namespace pagedfile {

constexpr int kBuilderVersion = 1;
constexpr int kBatchRows = 20000;
constexpr int kRowsPerMegabyte = 6200;  // rows, index entries and the pages' free room
const char kCacheFolder[] = "/tmp/tabulon-bench-cache";

inline int RowsFor(int megabytes)
{
    return megabytes * kRowsPerMegabyte;
}

inline void Fail(const char* what, const std::string& error)
{
    std::fprintf(stderr, "%s: %s\n", what, error.c_str());
    std::exit(1);
}

// Makes the file at path, which must not exist, its people table holding rows rows.
inline void Build(const std::string& path, int rows)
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
    const std::vector<bigfile::MasterObject> objects = bigfile::MasterObjects();
    for (size_t o = 0; o < objects.size(); ++o) {
        uint32_t root = 0;
        if (!v2::BtreeCreate(pager, root, error)
            || !v2::BtreeInsert(pager, 2, bigfile::RowKey(int32_t(o + 1)), bigfile::MasterRecord(objects[o]), error))
            Fail("schema", error);
        if (root != objects[o].root)
            Fail("schema", objects[o].name + " got root page " + std::to_string(root));
    }
    for (int t = 0; t < bigfile::kSmallTables; ++t)
        for (int r = 1; r <= bigfile::kSmallRows; ++r)
            if (!v2::BtreeInsert(pager, bigfile::kFirstSmallRoot + uint32_t(t), bigfile::RowKey(r),
                                 bigfile::SmallRecord(t, r), error))
                Fail("small table", error);
    uint8_t* first = pager.Write(1, error);
    if (!first)
        Fail("page 1", error);
    v2::Put32(first + v2::kMetaOffset, uint32_t(bigfile::kSchemaCookie), pager.Order());
    v2::Put32(first + v2::kMetaOffset + 4, uint32_t(v2::kFileFormat), pager.Order());

    for (int i = 1; i <= rows; ++i) {
        const bigfile::Row row = bigfile::MakeRow(i);
        if (!v2::BtreeInsert(pager, bigfile::kPeopleRoot, bigfile::RowKey(i), bigfile::PeopleRecord(row), error)
            || !v2::BtreeInsert(pager, bigfile::kCityRoot, bigfile::CityKey(row, i), {}, error)
            || !v2::BtreeInsert(pager, bigfile::kAgeRoot, bigfile::AgeKey(row, i), {}, error))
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

// Where the file of about megabytes MB is kept; kind: "v2", or "v3" for a copy of it
// in the version-3 format.
inline std::string CachedPath(int megabytes, const char* kind)
{
    return std::string(kCacheFolder) + "/people-" + kind + "-" + std::to_string(RowsFor(megabytes)) + "-rows-b"
        + std::to_string(kBuilderVersion) + ".db";
}

// The file of about megabytes MB, built first when there is none of this builder's
// version. Built under another name and then renamed, so that an interrupted build
// leaves no file that looks finished.
inline std::string Cached(int megabytes)
{
    const std::string path = CachedPath(megabytes, "v2");
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
        return path;
    mkdir(kCacheFolder, 0755);
    const std::string partial = path + ".part";
    std::remove(partial.c_str());
    Build(partial, RowsFor(megabytes));
    if (std::rename(partial.c_str(), path.c_str()) != 0)
        Fail(path.c_str(), "cannot rename the built file");
    return path;
}

} // namespace pagedfile
