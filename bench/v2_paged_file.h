// The benchmark file of v2_big_file.h, of any size, laid out as the 2.8 engine lays
// it out when rows are inserted one at a time: each row and its two index entries go
// in page by page through the format layer's own insert path, committed every 20,000
// rows so that building even a large file needs little memory.
//
// Built files are kept under /tmp, since a 500 MB one takes minutes to make. The
// builder's version is part of their names: change it whenever the bytes built change.
#pragma once

#include <string>

#include "v2_row_built_file.h"

namespace pagedfile {

constexpr int kBuilderVersion = 1;
constexpr int kRowsPerMegabyte = 6200;  // rows, index entries and the pages' free room

inline int RowsFor(int megabytes)
{
    return megabytes * kRowsPerMegabyte;
}

// Makes the file at path, which must not exist, its people table holding rows rows.
inline void Build(const std::string& path, int rows)
{
    rowbuilt::Build(
        path, bigfile::MasterObjects(), rows,
        [](v2::Pager& pager, std::string& error) {
            for (int t = 0; t < bigfile::kSmallTables; ++t)
                for (int r = 1; r <= bigfile::kSmallRows; ++r)
                    if (!v2::BtreeInsert(pager, bigfile::kFirstSmallRoot + uint32_t(t), bigfile::RowKey(r),
                                         bigfile::SmallRecord(t, r), error))
                        return false;
            return true;
        },
        [](v2::Pager& pager, int i, std::string& error) {
            const bigfile::Row row = bigfile::MakeRow(i);
            return v2::BtreeInsert(pager, bigfile::kPeopleRoot, bigfile::RowKey(i), bigfile::PeopleRecord(row), error)
                && v2::BtreeInsert(pager, bigfile::kCityRoot, bigfile::CityKey(row, i), {}, error)
                && v2::BtreeInsert(pager, bigfile::kAgeRoot, bigfile::AgeKey(row, i), {}, error);
        });
}

// Where the file of about megabytes MB is kept; kind: "v2", or "v3" for a copy of it
// in the version-3 format.
inline std::string CachedPath(int megabytes, const char* kind)
{
    return std::string(rowbuilt::kCacheFolder) + "/people-" + kind + "-" + std::to_string(RowsFor(megabytes)) + "-rows-b"
        + std::to_string(kBuilderVersion) + ".db";
}

// The file of about megabytes MB, built first when there is none of this builder's version.
inline std::string Cached(int megabytes)
{
    return rowbuilt::Cached(CachedPath(megabytes, "v2"), [megabytes](const std::string& partial) {
        Build(partial, RowsFor(megabytes));
    });
}

} // namespace pagedfile
