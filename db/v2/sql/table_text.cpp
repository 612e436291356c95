// Reading a stored CREATE TABLE text as the 2.8 engine does (see table_text.h).
#include "db/v2/sql/table_text.h"

#include "db/v2/sql/grammar_parser.h"
#include "db/v2/sql/sql_query.h"
#include "db/v2/sql/sql_tokenizer.h"

namespace v2 {

// The table is filled in only after every check has passed, so on false the caller's table is
// unchanged and error says why.
bool ParseTableDef(const std::string& sql, TableDef& table, std::string& error)
{
    Parser parser(sql, nullptr);
    Statement statement;
    const Parser::Step step = parser.Next(statement);
    if (step == Parser::Step::Refused) {
        error = parser.EngineMessage();
        return false;
    }
    // CREATE TABLE ... AS parses as CreateTable too, but sets select and has no column list to
    // read.
    if (step == Parser::Step::End || statement.type != StatementType::CreateTable || statement.select) {
        error = "not a CREATE TABLE statement with a column list";
        return false;
    }
    // Anything but End fails here, so text after the first statement that the parser refuses gets
    // this same message.
    Statement more;
    if (parser.Next(more) != Parser::Step::End) {
        error = "more than one statement";
        return false;
    }
    table = std::move(statement.table);
    return true;
}

std::string RowidName(const TableDef& table)
{
    for (const char* candidate : {"_rowid_", "rowid", "oid"}) {
        bool taken = false;
        // Letter case is ignored: a column named ROWID rules out rowid.
        for (const ColumnDef& column : table.columns)
            taken = taken || SameName(column.name, candidate);
        if (!taken)
            return candidate;
    }
    return table.integerPrimaryKey >= 0 ? QuoteName(table.columns[size_t(table.integerPrimaryKey)].name) : "";
}

} // namespace v2
