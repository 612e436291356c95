// The 50 MB version-2 file of the benchmarks: one table of 500,000 rows with two
// indexes and a few small tables, made with the program's own image builder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "db/v2/image/btree_entries.h"
#include "db/v2/image/btree_writer.h"
#include "db/v2/records/index_key.h"
#include "db/v2/records/record_writer.h"

namespace bigfile {

constexpr int kRows = 500000;
constexpr int kSmallTables = 4;

const char kPeopleSql[] = "CREATE TABLE people(id integer primary key, name text, city text, age integer, note)";
const char kCityIndexSql[] = "CREATE INDEX people_city ON people(city)";
const char kAgeIndexSql[] = "CREATE INDEX people_age ON people(age)";

// The values of row i (its id is the rowid and stored NULL).
struct Row {
    std::string name, city, age, note;
};

inline Row MakeRow(int i)
{
    const int64_t n = i;  // i * 7919 passes the int range at row 271,182
    Row row;
    row.name = "person " + std::to_string(n);
    row.city = "City " + std::to_string((n * 7919) % 250);
    row.age = std::to_string((n * 31) % 97);
    row.note = "n" + std::to_string(n * 13);
    return row;
}

inline std::string RowKey(int32_t rowid)
{
    std::string key;
    v2::AppendRowKey(key, rowid);
    return key;
}

inline std::string Record(const std::vector<v2::RecordField>& fields)
{
    std::string record;
    std::string error;
    if (!v2::AppendRecord(record, fields.data(), fields.size(), error)) {
        std::fprintf(stderr, "record: %s\n", error.c_str());
        std::exit(1);
    }
    return record;
}

inline std::string IndexKey(const std::string& value, bool isText, int32_t rowid)
{
    std::string field = value;
    field += '\0';
    std::string key;
    v2::AppendIndexKeyField(key, field, isText);
    v2::AppendRowKey(key, rowid);
    return key;
}

inline std::string PeopleRecord(const Row& row)
{
    return Record({v2::RecordField::Null(), v2::RecordField::Text(row.name), v2::RecordField::Text(row.city),
                   v2::RecordField::Text(row.age), v2::RecordField::Text(row.note)});
}

inline std::string CityKey(const Row& row, int32_t rowid) { return IndexKey(row.city, true, rowid); }
inline std::string AgeKey(const Row& row, int32_t rowid) { return IndexKey(row.age, false, rowid); }

constexpr int32_t kSchemaCookie = 1234;
constexpr uint32_t kPeopleRoot = 3, kCityRoot = 4, kAgeRoot = 5, kFirstSmallRoot = 6;
constexpr int kSmallRows = 20;

// A row of sqlite_master; the rowids count up from 1 in the order of MasterObjects().
struct MasterObject {
    std::string type, name, table;
    uint32_t root;
    std::string sql;
};

// people and its two indexes, then the small tables, each at the root page the 2.8
// engine gives it when they are made in this order in a new file.
inline std::vector<MasterObject> MasterObjects()
{
    std::vector<MasterObject> objects = {{"table", "people", "people", kPeopleRoot, kPeopleSql},
                                         {"index", "people_city", "people", kCityRoot, kCityIndexSql},
                                         {"index", "people_age", "people", kAgeRoot, kAgeIndexSql}};
    for (int t = 0; t < kSmallTables; ++t) {
        const std::string name = "small" + std::to_string(t);
        objects.push_back({"table", name, name, kFirstSmallRoot + uint32_t(t), "CREATE TABLE " + name + "(a, b text)"});
    }
    return objects;
}

inline std::string MasterRecord(const MasterObject& object)
{
    return Record({v2::RecordField::Text(object.type), v2::RecordField::Text(object.name),
                   v2::RecordField::Text(object.table), v2::RecordField::Text(std::to_string(object.root)),
                   v2::RecordField::Text(object.sql)});
}

// Row r (from 1) of small table t.
inline std::string SmallRecord(int t, int r)
{
    return Record({v2::RecordField::Text(std::to_string(r * t)), v2::RecordField::Text("b")});
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Makes the file, its people table holding rows rows, and returns its size in bytes.
inline size_t MakeFile(const std::string& path, int rows = kRows)
{
    std::vector<v2::BtreeEntries> trees(4 + kSmallTables);
    v2::BtreeEntries& master = trees[0];
    v2::BtreeEntries& people = trees[1];
    v2::BtreeEntries& byCity = trees[2];
    v2::BtreeEntries& byAge = trees[3];
    people.Reserve(rows, size_t(rows) * 80);
    byCity.Reserve(rows, size_t(rows) * 16);
    byAge.Reserve(rows, size_t(rows) * 12);
    for (int i = 1; i <= rows; ++i) {
        const Row row = MakeRow(i);
        people.Add(RowKey(i), PeopleRecord(row));
        byCity.Add(CityKey(row, i));
        byAge.Add(AgeKey(row, i));
    }
    byCity.Sort();
    byAge.Sort();

    v2::ImageContents contents;
    contents.meta[0] = kSchemaCookie;
    contents.meta[1] = v2::kFileFormat;
    contents.trees = {{2, &master}, {kPeopleRoot, &people}, {kCityRoot, &byCity}, {kAgeRoot, &byAge}};
    const std::vector<MasterObject> objects = MasterObjects();
    for (size_t o = 0; o < objects.size(); ++o)
        master.Add(RowKey(int32_t(o + 1)), MasterRecord(objects[o]));
    for (int t = 0; t < kSmallTables; ++t) {
        v2::BtreeEntries& small = trees[4 + size_t(t)];
        for (int r = 1; r <= kSmallRows; ++r)
            small.Add(RowKey(r), SmallRecord(t, r));
        contents.trees.push_back({kFirstSmallRoot + uint32_t(t), &small});
    }
    std::vector<uint8_t> image;
    std::string error;
    if (!v2::BuildFileImage(contents, image, error)) {
        std::fprintf(stderr, "image: %s\n", error.c_str());
        std::exit(1);
    }
    WriteFile(path, image);
    return image.size();
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

} // namespace bigfile
