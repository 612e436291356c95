// The names of the open database's tables and views, as sqlite_master lists them.
#pragma once

#include <vector>
#include <wx/string.h>

class dbConnection;

struct dbSchemaName {
    wxString m_name;
    bool m_isView = false;
};

// Sorted by name; empty when sqlite_master cannot be read.
std::vector<dbSchemaName> ReadSchemaNames(dbConnection* connection);
