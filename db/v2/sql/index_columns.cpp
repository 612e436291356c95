// What an index covers, from its CREATE text or its table's constraints (see
// index_columns.h).
#include "db/v2/sql/index_columns.h"

#include "db/v2/sql/grammar_parser.h"
#include "db/v2/sql/sql_tokenizer.h"

namespace v2 {

// Works out which columns of a table an index covers, in key order, with its uniqueness and
// conflict rule. A row without SQL is matched by name to the table's automatic indexes; for any
// other, the CREATE INDEX text is parsed and its column names are looked up in the table.
// IndexColumns keeps the columns alone.
bool ShapeOfIndex(const MasterRow& index, const std::string& tableName, const TableDef& table, IndexShape& shape)
{
    shape = IndexShape();
    if (!index.hasSql) {
        for (size_t n = 0; n < table.autoIndexes.size(); ++n) {
            // Names count from 1, positions from 0: "(t autoindex 2)" takes autoIndexes[1].
            if (index.name != "(" + tableName + " autoindex " + std::to_string(n + 1) + ")")
                continue;
            shape.columns = table.autoIndexes[n];
            shape.unique = true;
            shape.conflict = n < table.keys.size() ? table.keys[n].conflict : Conflict::None;
        }
        return !shape.columns.empty();
    }
    Parser parser(index.sql, nullptr);
    Statement statement;
    if (parser.Next(statement) != Parser::Step::Statement || statement.type != StatementType::CreateIndex)
        return false;
    shape.unique = statement.unique;
    shape.conflict = statement.conflict;
    for (const std::string& name : statement.columns) {
        int found = -1;
        for (size_t c = 0; c < table.columns.size(); ++c)
            if (SameName(table.columns[c].name, name))
                found = int(c);
        if (found < 0)
            return false;
        shape.columns.push_back(found);
    }
    return !shape.columns.empty();
}

bool IndexColumns(const MasterRow& index, const TableDef& table, std::vector<int>& columns)
{
    IndexShape shape;
    const bool described = ShapeOfIndex(index, table.name, table, shape);
    // Copied even on failure, so after false it may hold the columns found before the unknown
    // name.
    columns = shape.columns;
    return described;
}

} // namespace v2
