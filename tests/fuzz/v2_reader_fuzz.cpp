// Any bytes as a version-2 file: read and loaded into a working copy, or refused.
#include <cstddef>
#include <cstdint>
#include <sqlite3.h>
#include <string>

#include "db/v2/file_image.h"
#include "db/v2/working_copy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    v2::FileImage image;
    std::string error;
    if (!image.Load(data, size, error))
        return 0;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && v2::PrepareWorkingCopy(db, nullptr, nullptr, error)) {
        v2::LoadReport report;
        v2::LoadWorkingCopy(image, db, report, error);
    }
    sqlite3_close(db);
    return 0;
}
