// The objects of a version-2 database as their 2.8 texts describe them (see catalog.h).
#include "db/v2/translate/catalog.h"
#include "db/v2/sql/table_text.h"

#include "db/v2/sql/grammar_parser.h"
#include "db/v2/sql/sql_tokenizer.h"

namespace v2 {

// The integer primary key counts as numeric even where its declared type reads as text, so the
// index check overrides isText.
std::vector<CatalogColumn> ColumnsOf(const TableDef& table)
{
    std::vector<CatalogColumn> columns;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const bool text = table.columns[i].isText && int(i) != table.integerPrimaryKey;
        columns.push_back({table.columns[i].name, text ? ValueType::Text : ValueType::Numeric});
    }
    return columns;
}

// m_byName points into the tables m_tables owns, so the two are emptied together; pointers handed
// out by FindTable dangle afterwards.
void Catalog::Clear()
{
    m_objects.clear();
    m_tables.clear();
    m_byName.clear();
}

std::map<std::string, CatalogTable*>& Catalog::Names(const std::string& database)
{
    // Seeding temp before main, ahead of any attached database, fixes the order in which FindTable
    // searches when no database is named.
    if (m_byName.empty()) {
        m_byName.emplace_back("temp", std::map<std::string, CatalogTable*>());
        m_byName.emplace_back("main", std::map<std::string, CatalogTable*>());
    }
    for (auto& names : m_byName)
        if (SameName(names.first, database))
            return names.second;
    // Growing the vector can move its maps, so a reference returned earlier must not be kept
    // across calls.
    m_byName.emplace_back(database, std::map<std::string, CatalogTable*>());
    return m_byName.back().second;
}

void Catalog::Add(const CatalogObject& object)
{
    m_objects.push_back(object);
    if (object.type != "table" && object.type != "view")
        return;
    std::unique_ptr<CatalogTable> table(new CatalogTable);
    table->name = object.name;
    table->temp = object.temp;
    table->stored = object.stored && object.type == "table";
    // The temp flag wins over a database name: an object with temp set and database "aux1" is
    // filed under "temp".
    table->database = object.temp ? "temp" : object.database.empty() ? "main" : object.database;
    table->sql = object.sql;
    if (object.type == "table") {
        std::string problem;
        if (!ParseTableDef(object.sql, table->definition, problem))
            return;
        table->columns = ColumnsOf(table->definition);
    } else {
        Parser parser(object.sql, nullptr);
        std::shared_ptr<Statement> view(new Statement);
        if (parser.Next(*view) != Parser::Step::Statement || view->type != StatementType::CreateView)
            return;
        table->isView = true;
        table->view = view;
        // A view's columns stay empty until its query is resolved, while a table keeps the default
        // state, Resolved.
        table->state = CatalogTable::State::Unresolved;
    }
    // A later object with the same folded name in the same database takes over the entry; the
    // earlier table stays owned by m_tables, so pointers to it remain valid.
    Names(table->database)[FoldName(object.name)] = table.get();
    m_tables.push_back(std::move(table));
}

CatalogTable* Catalog::FindTable(const std::string& database, const std::string& name)
{
    const std::string key = FoldName(name);
    for (const auto& names : m_byName) {
        if (!database.empty() && !SameName(database, names.first))
            continue;
        const auto found = names.second.find(key);
        if (found != names.second.end())
            return found->second;
    }
    return nullptr;
}

// The type must match exactly, the name in any letter case; the first object added wins, whichever
// database it belongs to.
const CatalogObject* Catalog::Find(const std::string& type, const std::string& name) const
{
    for (const CatalogObject& object : m_objects)
        if (object.type == type && SameName(object.name, name))
            return &object;
    return nullptr;
}

std::vector<std::string> Catalog::AutomaticIndexNames(const CatalogTable& table)
{
    std::vector<std::string> names;
    // Numbers start at 1: a table t with two entries gives "(t autoindex 1)" and "(t autoindex
    // 2)".
    for (size_t n = 0; n < table.definition.autoIndexes.size(); ++n)
        names.push_back("(" + table.name + " autoindex " + std::to_string(n + 1) + ")");
    return names;
}

} // namespace v2
