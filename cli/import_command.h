// tabulon-sql --import CSVFILE TABLE FILE: a CSV file into a table, as the window's
// File > Import CSV does it.
#pragma once

#include <string>

#include "db/csv_import.h"

// A table that does not exist yet is made from the first line's names; into an
// existing one every line is a row, unless options.m_header says the first holds
// names. The count goes to standard output, a fault to standard error; the exit
// status (0 or 1).
int ImportCsvFile(dbDatabase& database, const std::string& csvPath, dbCsvImportOptions options);
