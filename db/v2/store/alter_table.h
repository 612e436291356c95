// ALTER TABLE on a version-2 database. The 2.8 engine has no such statement; every
// object it touches gets the 2.8 text SQLite 3 would have made of the stored one: the
// stored texts are altered the same way in a scratch database of their own.
#pragma once

#include <string>
#include <vector>

#include "db/v2/translate/working_objects.h"

namespace v2 {

struct AlterPlan {
    std::vector<WorkingObject> altered;   // the objects whose texts change, with their new 2.8 texts
};

// Plans the ALTER TABLE statement sql against the objects of the main database with
// their 2.8 texts. False, with the reason, when it fails or when a text it makes
// could not be stored in a version-2 file.
bool PlanAlter(const std::string& sql, const std::vector<WorkingObject>& objects, AlterPlan& plan, std::string& error);

} // namespace v2
