/*
 * Lists tables and views with one sqlite_master query, converting each name through dbText.
 */
#include "db/schema_names.h"

#include <cstring>

#include "db/result.h"
#include "db/text.h"

std::vector<dbSchemaName> ReadSchemaNames(dbConnection* connection)
{
    std::vector<dbSchemaName> names;
    dbResult result(connection);
    if (!result.Query("SELECT name,type FROM sqlite_master WHERE type='view' OR type='table' ORDER BY name")
        || result.GetColumnCount() != 2)
        return names;
    for (int i = 0; i < result.GetRowCount(); ++i) {
        const char* type = result.GetCell(i, 1);
        // GetCell gives null for SQL NULL, which strcmp must not receive; such a row counts as a
        // table.
        names.push_back({dbText(result.GetCell(i, 0)), type && std::strcmp(type, "view") == 0});
    }
    return names;
}
