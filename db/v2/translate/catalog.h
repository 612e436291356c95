// The objects of a version-2 database as its 2.8 texts describe them: what the
// translator resolves the names of a statement against.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/v2/sql/sql_tree.h"
#include "db/v2/records/table_def.h"

namespace v2 {

// The type the 2.8 engine gives an expression when it compiles a statement; it
// decides how the expression compares and sorts. Unknown is the type of a few
// functions whose arguments are all text: it compares as numeric on the right side
// of a comparison and defers to the other side on the left.
enum class ValueType { Numeric, Text, Unknown };

struct CatalogColumn {
    std::string name;
    ValueType type = ValueType::Numeric;
};

// One row of the database's schema, with its 2.8 text.
struct CatalogObject {
    std::string type;       // table, view, index or trigger
    std::string name;
    std::string tableName;
    std::string sql;        // empty for an automatic index
    bool temp = false;
    std::string database;   // an attached database's name; empty: main, or temp when temp
    bool stored = false;    // a table whose rows are served from the file's trees
};

struct CatalogTable {
    std::string name;
    bool temp = false;
    std::string database;                // main, temp or an attached database's name
    bool stored = false;                 // its rows are served from the file's trees
    bool isView = false;
    std::string sql;
    TableDef definition;                 // tables
    std::vector<CatalogColumn> columns;  // tables: from the definition; views: once resolved

    // Views: the parsed text, its query as the working copy runs it (result columns
    // named by position) and how far resolving its columns got.
    std::shared_ptr<Statement> view;
    std::string viewSql;
    // The same query reading the views it uses as common table expressions (a WITH
    // clause), which SQLite 3 takes apart one by one, where views nested in each
    // other's text soon overflow its parser; and those expressions, each after the
    // ones it reads: (name, query).
    std::string viewWithSql;
    std::vector<std::pair<std::string, std::string>> viewWith;
    enum class State { Resolved, Unresolved, Resolving, Failed } state = State::Resolved;
    std::string failure;                 // why its columns could not be resolved
};

class Catalog {
public:
    void Clear();

    // Adds an object; a table's or view's text that cannot be read leaves it out
    // of the tables (it stays among the objects).
    void Add(const CatalogObject& object);

    // A table or view by name, letter case ignored: in the database named (main,
    // temp or an attached one), or when none is named, in temp, main, then the
    // attached databases in the order their objects were added. Null when there is none.
    CatalogTable* FindTable(const std::string& database, const std::string& name);

    // An index or trigger by name; null when there is none.
    const CatalogObject* Find(const std::string& type, const std::string& name) const;

    // The automatic index names the 2.8 engine gives the table's constraints.
    static std::vector<std::string> AutomaticIndexNames(const CatalogTable& table);

    const std::vector<CatalogObject>& Objects() const { return m_objects; }

private:
    std::vector<CatalogObject> m_objects;
    std::vector<std::unique_ptr<CatalogTable>> m_tables;
    // Per database, in the order names are looked up: folded name to table.
    std::vector<std::pair<std::string, std::map<std::string, CatalogTable*>>> m_byName;
    std::map<std::string, CatalogTable*>& Names(const std::string& database);
};

// The table's columns as the 2.8 engine types them.
std::vector<CatalogColumn> ColumnsOf(const TableDef& table);

} // namespace v2
