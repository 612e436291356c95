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

namespace bulkfile {

constexpr int kBuilderVersion = 1;
constexpr int kBatchRows = 20000;
constexpr int kRowsPerMegabyte = 3500;
const char kCacheFolder[] = "/tmp/tabulon-bench-cache";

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

inline void Fail(const char* what, const std::string& error)
{
    std::fprintf(stderr, "%s: %s\n", what, error.c_str());
    std::exit(1);
}

// Makes the file at path, which must not exist, its table holding rows rows.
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
    const bigfile::MasterObject objects[] = {{"table", "main", "main", kMainRoot, kMainSql},
                                             {"index", "main_n", "main", kNRoot, kNIndexSql},
                                             {"index", "main_t", "main", kTRoot, kTIndexSql}};
    for (size_t o = 0; o < 3; ++o) {
        uint32_t root = 0;
        if (!v2::BtreeCreate(pager, root, error)
            || !v2::BtreeInsert(pager, 2, bigfile::RowKey(int32_t(o + 1)), bigfile::MasterRecord(objects[o]), error))
            Fail("schema", error);
        if (root != objects[o].root)
            Fail("schema", objects[o].name + " got root page " + std::to_string(root));
    }
    uint8_t* first = pager.Write(1, error);
    if (!first)
        Fail("page 1", error);
    v2::Put32(first + v2::kMetaOffset, uint32_t(bigfile::kSchemaCookie), pager.Order());
    v2::Put32(first + v2::kMetaOffset + 4, uint32_t(v2::kFileFormat), pager.Order());
    for (int i = 1; i <= rows; ++i) {
        const Row row = MakeRow(i);
        if (!v2::BtreeInsert(pager, kMainRoot, bigfile::RowKey(i), MainRecord(row), error)
            || !v2::BtreeInsert(pager, kNRoot, bigfile::IndexKey(row.n, false, i), {}, error)
            || !v2::BtreeInsert(pager, kTRoot, bigfile::IndexKey(row.t, true, i), {}, error))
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

// Where the file of about megabytes MB is kept.
inline std::string CachedPath(int megabytes)
{
    return std::string(kCacheFolder) + "/main-v2-" + std::to_string(RowsFor(megabytes)) + "-rows-b"
        + std::to_string(kBuilderVersion) + ".db";
}

// The file of about megabytes MB, built first when there is none of this builder's
// version, under another name and then renamed, so that an interrupted build leaves
// no file that looks finished.
inline std::string Cached(int megabytes)
{
    const std::string path = CachedPath(megabytes);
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

} // namespace bulkfile
