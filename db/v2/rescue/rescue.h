// What the program uses of rescue and checking: opening a damaged file for rescue,
// the conversion to version 3, and the integrity check of a file with its journal.
#pragma once

#include "db/v2/image/file_image.h"
#include "db/v2/pages/file.h"
#include "db/v2/pages/journal_rollback.h"
#include "db/v2/rescue/convert_v3.h"
#include "db/v2/rescue/integrity_check.h"
#include "db/v2/rescue/rescue_open.h"
