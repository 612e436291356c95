// Any bytes as a version-2 file: opened as every file is held, served by its pages,
// each table read whole and a row written into it, or refused; read for rescue, which
// keeps what it can and never fails on damage; and checked for integrity. None may
// crash, read out of bounds, loop or recurse without bound, and no write may leave a
// file its own reader then crashes on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "db/v2/image/file_image.h"
#include "db/v2/rescue/integrity_check.h"
#include "db/v2/rescue/rescue_open.h"
#include "db/v2/store/store.h"

namespace {

// Runs sql through the store to its end; what fails is one more clear error.
void Run(v2::Store& store, const std::string& sql)
{
    store.BeginText(sql);
    std::string error;
    sqlite3_stmt* statement = nullptr;
    while (store.NextStatement(&statement, error) && statement) {
        if (store.CheckStatement(statement, error) && !store.RunsItself(statement)) {
            int rc;
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            }
            store.AfterStatement(statement, rc == SQLITE_DONE, error);
        }
        store.Finish(statement);
    }
    store.Save(error);
}

// Opens the bytes as a file (read for rescue when asked), reads every table and, when
// writable, changes each.
void Serve(const std::string& path, bool rescue)
{
    v2::Store store;
    store.SetTimeout(0);
    std::string error;
    if (!store.Open(path, error, false, rescue))
        return;
    std::vector<v2::MasterRow> rows;
    if (!store.ReadSchema(rows, error))
        return;
    for (const v2::MasterRow& row : rows) {
        if (row.type != "table")
            continue;
        const std::string table = v2::QuoteName(row.name);
        Run(store, "SELECT * FROM " + table);
        if (!store.IsReadOnly())
            Run(store, "INSERT INTO " + table + " SELECT * FROM " + table + " LIMIT 1; DELETE FROM " + table
                           + " WHERE rowid % 3 = 0");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/v2_reader_fuzz." + std::to_string(getpid()) + ".db";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    std::remove((path + "-journal").c_str());
    Serve(path, false);
    Serve(path, true);
    std::string error;
    v2::FileImage image;
    if (image.Load(data, size, error))
        v2::CheckIntegrity(image, "main");
    return 0;
}
