// The columns an index covers, from its CREATE text or its table's constraints (see
// index_columns.h).
#include "db/v2/sql/index_columns.h"

#include "db/v2/sql/grammar_parser.h"
#include "db/v2/sql/sql_tokenizer.h"

namespace v2 {

bool IndexColumns(const MasterRow& index, const TableDef& table, std::vector<int>& columns)
{
    columns.clear();
    if (!index.hasSql) {
        for (size_t n = 0; n < table.autoIndexes.size(); ++n)
            if (index.name == "(" + table.name + " autoindex " + std::to_string(n + 1) + ")")
                columns = table.autoIndexes[n];
        return !columns.empty();
    }
    Parser parser(index.sql, nullptr);
    Statement statement;
    if (parser.Next(statement) != Parser::Step::Statement || statement.type != StatementType::CreateIndex)
        return false;
    for (const std::string& name : statement.columns) {
        int found = -1;
        for (size_t c = 0; c < table.columns.size(); ++c)
            if (SameName(table.columns[c].name, name))
                found = int(c);
        if (found < 0)
            return false;
        columns.push_back(found);
    }
    return !columns.empty();
}

} // namespace v2
