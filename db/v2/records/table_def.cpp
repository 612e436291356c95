// Reading a stored CREATE TABLE text as the 2.8 engine does (see table_def.h).
#include "db/v2/records/table_def.h"

#include "db/v2/sql/grammar_parser.h"
#include "db/v2/store/sql_query.h"
#include "db/v2/sql/sql_tokenizer.h"

namespace v2 {

bool ParseTableDef(const std::string& sql, TableDef& table, std::string& error)
{
    Parser parser(sql, nullptr);
    Statement statement;
    const Parser::Step step = parser.Next(statement);
    if (step == Parser::Step::Refused) {
        error = parser.EngineMessage();
        return false;
    }
    if (step == Parser::Step::End || statement.type != StatementType::CreateTable || statement.select) {
        error = "not a CREATE TABLE statement with a column list";
        return false;
    }
    Statement more;
    // Anything but the end counts as a second statement, even text the parser refuses. The table
    // is assigned only after this, so a failed call leaves it as it was.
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
        for (const ColumnDef& column : table.columns)
            taken = taken || SameName(column.name, candidate);
        if (!taken)
            return candidate;
    }
    // An empty result means that SQL has no name for this table's rowid, and callers must allow
    // for it.
    return table.integerPrimaryKey >= 0 ? QuoteName(table.columns[size_t(table.integerPrimaryKey)].name) : "";
}

bool IsTextType(const std::string& text)
{
    auto lower = [](char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    auto follows = [&](size_t i, const char* three) {
        return lower(text[i + 1]) == three[0] && lower(text[i + 2]) == three[1] && lower(text[i + 3]) == three[2];
    };
    // A match may start anywhere: VARCHAR(20) matches at index 3. Adding 3 to i instead of
    // subtracting it from the unsigned size keeps texts under four bytes from wrapping the bound.
    for (size_t i = 0; i + 3 < text.size(); ++i) {
        // The engine ORs 0x60 into the first byte instead of folding its case.
        const char first = char(static_cast<unsigned char>(text[i]) | 0x60);
        // Both 'T' (0x54) and '4' (0x34) have become 't' (0x74) here, so "4ext" counts as well.
        if (((first == 'b' || first == 'c') && follows(i, "lob")) || (first == 'c' && follows(i, "har"))
            || (first == 't' && follows(i, "ext")))
            return true;
    }
    return false;
}

} // namespace v2
