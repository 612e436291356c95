// The version-2 file of the bulk benchmarks, of any size: one table `main` of about
// 3,500 rows a megabyte (1.75 million at 500 MB) with two indexes, laid out as the 2.8
// engine lays it out when rows are inserted one at a time: each row and its index
// entries go in through the format layer's own insert path, committed every 20,000
// rows so that building even a large file needs little memory.
//
//   CREATE TABLE main(id integer primary key, n integer, r real, t text, p text)
//   CREATE INDEX main_n ON main(n)    -- n: a number that does not follow the rowid
//   CREATE INDEX main_t ON main(t)
//
// Built files are kept under /tmp, since a 500 MB one takes minutes to make. The
// builder's version is part of their names: change it whenever the bytes built change.
#pragma once

#include <string>
#include <vector>

#include "v2_row_built_file.h"

namespace bulkfile {

constexpr int kBuilderVersion = 1;
constexpr int kRowsPerMegabyte = 3500;

const char kMainSql[] = "CREATE TABLE main(id integer primary key, n integer, r real, t text, p text)";
const char kNIndexSql[] = "CREATE INDEX main_n ON main(n)";
const char kTIndexSql[] = "CREATE INDEX main_t ON main(t)";
constexpr uint32_t kMainRoot = 3, kNRoot = 4, kTRoot = 5;

inline int RowsFor(int megabytes)
{
    return megabytes * kRowsPerMegabyte;
}

struct Row {
    std::string n, r, t, p;
};

inline Row MakeRow(int i)
{
    const long long k = i;
    Row row;
    row.n = std::to_string((k * 7919) % 1000003);
    row.r = std::to_string(k % 1000) + ".5";
    row.t = "t" + std::to_string((k * 31) % 100000);
    row.p = "row " + std::to_string(k) + " " + std::string(110, char('a' + k % 26));
    return row;
}

inline std::string MainRecord(const Row& row)
{
    return bigfile::Record({v2::RecordField::Null(), v2::RecordField::Text(row.n), v2::RecordField::Text(row.r),
                            v2::RecordField::Text(row.t), v2::RecordField::Text(row.p)});
}

// Makes the file at path, which must not exist, its table holding rows rows.
inline void Build(const std::string& path, int rows)
{
    const std::vector<bigfile::MasterObject> objects = {{"table", "main", "main", kMainRoot, kMainSql},
                                                        {"index", "main_n", "main", kNRoot, kNIndexSql},
                                                        {"index", "main_t", "main", kTRoot, kTIndexSql}};
    rowbuilt::Build(
        path, objects, rows, [](v2::Pager&, std::string&) { return true; },
        [](v2::Pager& pager, int i, std::string& error) {
            const Row row = MakeRow(i);
            return v2::BtreeInsert(pager, kMainRoot, bigfile::RowKey(i), MainRecord(row), error)
                && v2::BtreeInsert(pager, kNRoot, bigfile::IndexKey(row.n, false, i), {}, error)
                && v2::BtreeInsert(pager, kTRoot, bigfile::IndexKey(row.t, true, i), {}, error);
        });
}

// Where the file of about megabytes MB is kept.
inline std::string CachedPath(int megabytes)
{
    return std::string(rowbuilt::kCacheFolder) + "/main-v2-" + std::to_string(RowsFor(megabytes)) + "-rows-b"
        + std::to_string(kBuilderVersion) + ".db";
}

// The file of about megabytes MB, built first when there is none of this builder's version.
inline std::string Cached(int megabytes)
{
    return rowbuilt::Cached(CachedPath(megabytes), [megabytes](const std::string& partial) {
        Build(partial, RowsFor(megabytes));
    });
}

} // namespace bulkfile
