// Any bytes as a version-2 file: read and loaded into a working copy, or refused;
// read for rescue, which keeps what it can and never fails on damage; and checked
// for integrity. None may crash, read out of bounds, loop or recurse without bound.
#include <cstddef>
#include <cstdint>
#include <sqlite3.h>
#include <string>

#include "db/v2/image/file_image.h"
#include "db/v2/rescue/integrity_check.h"
#include "db/v2/rescue/rescue_open.h"
#include "db/v2/store/working_copy.h"

namespace {

void LoadInto(const v2::FileImage& image, v2::DamageLog* damage)
{
    sqlite3* db = nullptr;
    std::string error;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && v2::PrepareWorkingCopy(db, nullptr, nullptr, error)) {
        v2::LoadReport report;
        if (v2::LoadWorkingCopy(image, db, report, error, damage) && damage)
            v2::FinishRescueReport(image, db, *damage, report);
    }
    sqlite3_close(db);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    v2::FileImage image;
    if (image.Load(data, size, error)) {
        LoadInto(image, nullptr);
        v2::CheckIntegrity(image, "main");
    }
    v2::DamageLog damage;
    v2::FileImage rescued;
    if (v2::LoadRescueImage(std::vector<uint8_t>(data, data + size), rescued, damage, error))
        LoadInto(rescued, &damage);
    return 0;
}
