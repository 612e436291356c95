// SELECT: FROM lists and their names, result columns named as the 2.8 engine names
// them, grouping and DISTINCT by 2.8 keys, ORDER BY by each term's type with ties in
// the engine's order, and compound selects by the exact text of their rows.
#include "db/v2/translate/translate_internal.h"

#include <cstdlib>

#include "db/v2/sql/sql_query.h"

namespace v2 {

namespace {

// The word goes both into the SQL built by SelectSql and into its error messages. The return after
// the switch covers a value that matches none of the four cases.
const char* CompoundName(CompoundOp op)
{
    switch (op) {
    case CompoundOp::Union: return "UNION";
    case CompoundOp::UnionAll: return "UNION ALL";
    case CompoundOp::Intersect: return "INTERSECT";
    case CompoundOp::Except: return "EXCEPT";
    }
    return "UNION";
}


// Once wrapped, the parts so far count as one, so a compound holds at most that subquery and 400
// more, 401 in all, below SQLite 3's limit of 500.
constexpr size_t kCompoundParts = 400;

// Turns a position counted from 0 into a name counted from 1: 0 gives c1, 1 gives c2. Views,
// subqueries and compounds use these names in the generated SQL, so columns whose own names repeat
// or are odd still have distinct names to refer to.
std::string Numbered(size_t i)
{
    return "c" + std::to_string(i + 1);
}

// Sets temp on both outcomes: it is true for sqlite_temp_master alone and false for sqlite_master
// as well as for a name that is no schema table.
bool IsSchemaTable(const std::string& name, bool& temp)
{
    temp = SameName(name, "sqlite_temp_master");
    return temp || SameName(name, "sqlite_master");
}

// How SQL names the rowid of a table whose columns may take some of its names.
std::string RowidSql(const std::vector<CatalogColumn>& columns)
{
    // The first candidate that no column uses is taken. A table with a column _rowid_ gets rowid;
    // one whose columns hold all three names gets an empty string, which SourceOf has to handle.
    for (const char* candidate : {"_rowid_", "rowid", "oid"}) {
        bool taken = false;
        for (const CatalogColumn& column : columns)
            taken = taken || SameName(column.name, candidate);
        if (!taken)
            return candidate;
    }
    return "";
}

// A value as a result column: a real becomes the text the 2.8 engine prints.
std::string AsOutput(const Value& value)
{
    // The classes are bits, so a value that may be real among other things is wrapped too.
    return value.classes & kRealClass ? "v2_text(" + value.sql + ")" : value.sql;
}

// An integer literal, with a sign or not: its text (sign first).
bool SignedInteger(const Expr& expr, std::string& text)
{
    // Looks through one sign only: +3 gives "3" and -3 gives "-3", while a sign applied to another
    // signed expression is no literal here. On false, text is left as it was.
    const Expr* literal = &expr;
    std::string sign;
    if (expr.kind == ExprKind::Unary && (expr.op == TokenType::Plus || expr.op == TokenType::Minus)) {
        literal = expr.operands[0].get();
        sign = expr.op == TokenType::Minus ? "-" : "";
    }
    if (literal->kind != ExprKind::Integer)
        return false;
    text = sign + literal->text;
    return true;
}

// The name of a view's common table expression.
std::string WithName(const CatalogTable& view)
{
    // Database and view name are both part of it, so views of the same name in two databases keep
    // apart. ReadsView also uses this name to tell whether a view has been added.
    return QuoteName("v2_view " + view.database + "." + view.name);
}

// The column of table.column as a view's column: a name the columns before it hold
// already gets _1, _2, ...
std::string UnrepeatedName(const std::string& name, const std::vector<Output>& before)
{
    std::string candidate = name;
    int count = 0;
    for (size_t j = 0; j < before.size(); ++j) {
        if (SameName(before[j].columnName, candidate)) {
            candidate = name + "_" + std::to_string(++count);
            // The loop's ++j wraps this round to 0, so the new candidate is checked against the
            // whole list again. With a and a_1 before it, a second a first becomes a_1, meets the
            // existing a_1 and ends as a_2.
            j = size_t(-1);
        }
    }
    return candidate;
}

} // namespace

// Describes one named table, view or schema table for name lookup. The lists columns and
// sqlColumns run in parallel: the first holds the name a query uses and its type, the second the
// name the generated SQL uses. Schema tables are recognised before the catalog is asked.
bool Translator::SourceOf(const std::string& database, const std::string& table, const std::string& alias,
                          Source& source)
{
    source = Source();
    source.qualifier = alias.empty() ? table : alias;
    source.sqlQualifier = QuoteName(source.qualifier);
    bool temp = false;
    if (IsSchemaTable(table, temp)) {
        source.table = temp ? "sqlite_temp_master" : "sqlite_master";
        for (const char* column : {"type", "name", "tbl_name", "rootpage", "sql"}) {
            source.columns.push_back({column, SameName(column, "rootpage") ? ValueType::Numeric : ValueType::Text});
            source.sqlColumns.push_back(column);
        }
        source.hasRowid = true;
        source.rowidSql = "rowid";
        return true;
    }
    CatalogTable* found = m_catalog.FindTable(database, table);
    if (!found)
        return Fail("no such table: " + (database.empty() ? table : database + "." + table));
    source.table = found->name;
    // A view is resolved before its columns are counted here and copied below. In SQL its columns
    // are c1, c2 and so on, while queries still find them by the names in source.columns.
    if (found->isView) {
        std::string error;
        if (!ResolveView(*found, m_catalog, error))
            return Fail(error);
        for (size_t i = 0; i < found->columns.size(); ++i)
            source.sqlColumns.push_back(Numbered(i));
    } else {
        for (const CatalogColumn& column : found->columns)
            source.sqlColumns.push_back(column.name);
        // ResultColumns passes this on as ownOrder, which lets OrderBy leave out the COLLATE for a
        // column of a stored table.
        source.declaredOrder = true;
        source.hasRowid = true;
        source.rowidSql = RowidSql(found->columns);
        source.rowidAlias = found->definition.integerPrimaryKey;
        // When columns take all three rowid names, the INTEGER PRIMARY KEY column stands in for
        // the rowid, as it holds the same value. Without such a column the table has no rowid that
        // SQL could name, and hasRowid becomes false.
        if (source.rowidSql.empty())
            source.hasRowid = source.rowidAlias >= 0;
        if (source.rowidSql.empty() && source.hasRowid)
            source.rowidSql = QuoteName(found->columns[size_t(source.rowidAlias)].name);
    }
    source.columns = found->columns;
    return true;
}

// Collects the common table expressions the statement needs, those the view brings along before
// its own. A name already in the list is skipped, because SQLite 3 refuses a WITH clause that
// defines a name twice; a view joined to itself is thus defined once.
void Translator::ReadsView(const CatalogTable& view)
{
    auto add = [this](const std::string& name, const std::string& sql) {
        for (const auto& entry : m_with)
            if (entry.first == name)
                return;
        m_with.emplace_back(name, sql);
    };
    for (const auto& entry : view.viewWith)
        add(entry.first, entry.second);
    add(WithName(view), view.viewWithSql);
}

// Puts the collected views in front of the finished statement, as WITH a AS (...), b AS (...)
// SELECT. The list fills up while FROM items are translated, so this has to come after the
// translation of the whole statement.
std::string Translator::WithViews(const std::string& sql) const
{
    if (m_with.empty())
        return sql;
    std::string with;
    for (const auto& entry : m_with)
        with += (with.empty() ? "WITH " : ", ") + entry.first + " AS (" + entry.second + ")";
    return with + " " + sql;
}

// Translates one FROM item and appends its sources to the scope. The index of the first one goes
// to first; a parenthesised list can add several, so item numbers and source numbers may differ.
bool Translator::FromItemSql(const FromItem& item, Scope& scope, std::string& sql, size_t& first)
{
    first = scope.sources.size();
    if (!item.nested.empty()) {
        std::string inner;
        // The nested list fills the same scope, so its tables can be named from outside the
        // parentheses.
        if (!FromList(item.nested, scope, inner))
            return false;
        sql = "(" + inner + ")";
        return true;
    }
    Source source;
    if (item.subquery) {
        std::string inner;
        std::vector<Output> outputs;
        // The subquery gets the enclosing select's outer scope and not this one, so it cannot
        // refer to its neighbours in the FROM list.
        if (!NumberedSelect(*item.subquery, scope.outer, inner, outputs))
            return false;
        source.qualifier = item.alias;
        // A subquery without an alias still needs a name in SQL for its columns to be qualified.
        // The number of sources so far tells such subqueries apart: with two sources before it, it
        // is v2_from2.
        source.sqlQualifier = QuoteName(item.hasAlias ? item.alias : "v2_from" + std::to_string(scope.sources.size()));
        for (size_t i = 0; i < outputs.size(); ++i) {
            source.columns.push_back({outputs[i].columnName, outputs[i].value.type});
            source.sqlColumns.push_back(Numbered(i));
        }
        sql = "(" + inner + ") AS " + source.sqlQualifier;
    } else {
        const std::string& database = item.database.empty() ? m_fixedDatabase : item.database;
        if (!SourceOf(database, item.table, item.alias, source))
            return false;
        // Four forms follow, tested in this order: a schema table is read through v2_master, a
        // view is either written in place or named as a common table expression, and anything else
        // is a plain table. In a trigger a plain table carries a database prefix only if the
        // statement wrote one.
        bool temp = false;
        const CatalogTable* view = m_catalog.FindTable(database, item.table);
        if (IsSchemaTable(item.table, temp))
            sql = "v2_master(" + QuoteText(temp ? "temp" : database.empty() ? "main" : database) + ") AS "
                + source.sqlQualifier;
        else if (view && view->isView && (m_viewsInline || m_inTrigger))
            // As the 2.8 engine does, a view's query runs in its place, on the tables as they are now.
            sql = "(" + view->viewSql + ") AS " + source.sqlQualifier;
        else if (view && view->isView) {
            ReadsView(*view);
            sql = WithName(*view) + " AS " + source.sqlQualifier;
        }
        else
            sql = (database.empty() || (m_inTrigger && item.database.empty()) ? "" : QuoteName(database) + ".")
                + QuoteName(item.table) + " AS " + source.sqlQualifier;
    }
    scope.sources.push_back(std::move(source));
    return true;
}

// Appends one comparison for each shared column to on, joined by AND. FromList has already refused
// NATURAL together with USING, so the names come from one of the two. A NATURAL join without
// common columns adds nothing and on stays as it was.
bool Translator::Join(const FromItem& item, const Scope& scope, size_t left, size_t right, std::string& on)
{
    // USING and NATURAL compare the left item's column with the right one's, by the
    // 2.8 rule, like any other comparison.
    std::vector<std::string> names = item.usingColumns;
    const Source& a = scope.sources[left];
    const Source& b = scope.sources[right];
    if (item.natural) {
        for (const CatalogColumn& column : a.columns)
            for (const CatalogColumn& other : b.columns)
                if (SameName(column.name, other.name))
                    names.push_back(column.name);
    }
    for (const std::string& name : names) {
        // Both indexes start at -1, so a name missing on either side is noticed below. For NATURAL
        // the names were taken from both tables and are found again here.
        int i = -1, j = -1;
        for (size_t c = 0; c < a.columns.size(); ++c)
            if (SameName(a.columns[c].name, name))
                i = int(c);
        for (size_t c = 0; c < b.columns.size(); ++c)
            if (SameName(b.columns[c].name, name))
                j = int(c);
        if (i < 0 || j < 0)
            return Fail("cannot join using column " + name + " - column not present in both tables");
        Value x, y;
        x.sql = a.sqlQualifier + "." + QuoteName(a.sqlColumns[size_t(i)]);
        x.type = a.columns[size_t(i)].type;
        x.column = true;
        y.sql = b.sqlQualifier + "." + QuoteName(b.sqlColumns[size_t(j)]);
        y.type = b.columns[size_t(j)].type;
        y.column = true;
        on += (on.empty() ? "" : " AND ") + Comparison(x, "=", y);
    }
    return true;
}

// Works in two passes. The first translates the items and fills the scope; the second writes the
// joins, and needs the positions of later items to know where the sources of the current one end.
bool Translator::FromList(const std::vector<FromItem>& items, Scope& scope, std::string& sql)
{
    std::vector<std::string> parts(items.size());
    std::vector<size_t> firsts(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        if (!FromItemSql(items[i], scope, parts[i], firsts[i]))
            return false;
    for (size_t i = 0; i < items.size(); ++i) {
        const FromItem& item = items[i];
        if (i == 0) {
            // ON and USING after the first item belong to no join: the engine drops them.
            sql = parts[0];
            continue;
        }
        if (item.natural && (item.on || item.hasUsing))
            return Fail("a NATURAL join may not have an ON or USING clause");
        if (item.on && item.hasUsing)
            return Fail("cannot have both ON and USING clauses in the same join");
        // Kept on the source for ResultColumns, which leaves out the shared columns when it
        // expands a star. The generated SQL has neither NATURAL nor USING, so SQLite 3 would not
        // merge them itself.
        scope.sources[firsts[i]].natural = item.natural;
        scope.sources[firsts[i]].usingColumns = item.usingColumns;
        std::string on;
        if (item.on) {
            // ON sees the items up to its own.
            Scope left;
            left.outer = scope.outer;
            // For a, (b, c), d the first sources are 0, 1 and 3. The ON of the second item then
            // ends at 3 and sees a, b and c but not d.
            const size_t end = i + 1 < items.size() ? firsts[i + 1] : scope.sources.size();
            left.sources.assign(scope.sources.begin(), scope.sources.begin() + long(end));
            Value condition;
            if (!Condition(*item.on, left, condition))
                return false;
            on = condition.sql;
        }
        // The left side is the single source just before this item: in a JOIN b JOIN c USING (k),
        // c is compared with b and not with a. Here on is still empty, since an ON clause excludes
        // both USING and NATURAL.
        if ((item.hasUsing || item.natural) && !Join(item, scope, firsts[i] - 1, firsts[i], on))
            return false;
        // The comma is kept only where there is no condition to write; with one, the comma join
        // becomes JOIN ... ON.
        const char* join = item.join == JoinKind::Left ? " LEFT JOIN "
            : item.join == JoinKind::Cross             ? " CROSS JOIN "
            : on.empty() && item.join == JoinKind::Comma ? ", "
                                                         : " JOIN ";
        sql += join + parts[i];
        if (!on.empty())
            sql += " ON " + on;
    }
    return true;
}

// Appends the outputs, with stars expanded, to whatever the list already holds, so a caller that
// runs it again has to clear the list first. Each output carries several names: name heads the
// result column, columnName is what an enclosing select sees, and written is what a compound's
// ORDER BY is matched against.
bool Translator::ResultColumns(const v2::SimpleSelect& select, const Scope& scope, std::vector<Output>& outputs)
{
    const bool joined = scope.sources.size() > 1;
    for (const ResultColumn& column : select.columns) {
        if (!column.star) {
            Output output;
            if (!Expression(*column.expr, scope, output.value))
                return false;
            // A column reference is named as written unless a pragma says otherwise.
            const Value& value = output.value;
            const bool renamed = !value.realColumn.empty() && (m_fullColumnNames || m_shortColumnNames);
            output.name = column.hasAlias ? column.alias
                : renamed                 ? ColumnName(value.realTable, value.realTable, value.realColumn, false)
                                          : NameOf(*column.expr);
            // For SELECT t.a, u.a the enclosing select sees a and a_1. Other unaliased expressions
            // keep their written text, without quotes, even if it repeats.
            const bool dotted = column.expr->kind == ExprKind::Column && !column.expr->table.empty();
            output.aliased = column.hasAlias;
            output.written = column.hasAlias ? column.alias : NameOf(*column.expr);
            output.columnName = column.hasAlias ? column.alias
                : dotted                        ? UnrepeatedName(column.expr->text, outputs)
                                                : Dequoted(NameOf(*column.expr));
            outputs.push_back(std::move(output));
            continue;
        }
        if (scope.sources.empty())
            return Fail(column.starTable.empty() ? "no tables specified" : "no such table: " + column.starTable);
        // A plain star needs no match, so it counts as found from the start; t.* has to meet at
        // least one source with that name.
        bool found = column.starTable.empty();
        for (size_t s = 0; s < scope.sources.size(); ++s) {
            const Source& source = scope.sources[s];
            if (!column.starTable.empty() && !SameName(source.qualifier, column.starTable))
                continue;
            found = true;
            for (size_t i = 0; i < source.columns.size(); ++i) {
                // The columns a NATURAL join or USING shares with the source before it
                // come once, from that source.
                const std::string& name = source.columns[i].name;
                bool shared = false;
                for (const std::string& used : source.usingColumns)
                    shared = shared || SameName(used, name);
                // The test s > 0 comes before the use of s - 1, as the first source has none
                // before it. In a NATURAL JOIN b NATURAL JOIN c, the columns of c are compared
                // with those of b only.
                for (size_t c = 0; s > 0 && source.natural && c < scope.sources[s - 1].columns.size(); ++c)
                    shared = shared || SameName(scope.sources[s - 1].columns[c].name, name);
                if (shared)
                    continue;
                Output output;
                output.value.sql = source.sqlQualifier + "." + QuoteName(source.sqlColumns[i]);
                output.value.type = source.columns[i].type;
                output.value.column = true;
                output.value.ownOrder = source.declaredOrder;
                output.value.classes = int(i) == source.rowidAlias ? kIntegerClass : kTextClass;
                // A subquery has no table name of its own, so under full_column_names its alias
                // takes that place.
                output.name = ColumnName(source.qualifier, source.table.empty() ? source.qualifier : source.table,
                                         source.columns[i].name, joined);
                // In a join the names are made distinct: SELECT * over two tables that both have
                // id gives id and id_1 to an enclosing select, while the headings still follow
                // ColumnName.
                output.columnName = joined ? UnrepeatedName(name, outputs) : name;
                output.written = joined ? source.qualifier + "." + name : name;
                outputs.push_back(std::move(output));
            }
        }
        if (!found)
            return Fail("no such table: " + column.starTable);
    }
    return true;
}

// A column's result name: TABLE.column (the table's own name) under full_column_names,
// the bare column under short_column_names, else qualified by the FROM item's name
// when several are joined.
std::string Translator::ColumnName(const std::string& qualifier, const std::string& table, const std::string& column,
                                   bool joined) const
{
    if (m_fullColumnNames)
        return table + "." + column;
    if (m_shortColumnNames || !joined)
        return column;
    return qualifier + "." + column;
}

// Serves two callers. A simple select passes its scope and no parts, and a term may be any
// expression; a compound passes its parts and no scope, and a term must be one of the result
// columns. Both call it with at least one term and an empty sql, which the comma before v2_seq
// relies on.
bool Translator::OrderBy(const std::vector<OrderTerm>& terms, const std::vector<Output>& outputs, const Scope* scope,
                         const std::vector<std::vector<Output>>* parts, std::string& sql)
{
    const bool compound = parts != nullptr;
    // A compound select sorts its result columns, named by position.
    auto result = [&](size_t i) {
        if (!compound)
            return outputs[i].value;
        Value value;
        value.sql = QuoteName(Numbered(i));
        value.type = outputs[i].value.type;
        // These are the classes gathered over all parts, as a row may come from any of them.
        value.classes = outputs[i].classes;
        return value;
    };
    bool unique = false;  // a term that no two rows share: no ties to order
    for (size_t t = 0; t < terms.size(); ++t) {
        const OrderTerm& term = terms[t];
        const Expr& expr = *term.expr;
        Value value;
        bool found = false;
        std::string number;
        if (SignedInteger(expr, number)) {
            const long position = std::strtol(number.c_str(), nullptr, 10);
            // Nine digits fit even a 32-bit long, so longer text is refused whatever strtol made
            // of it. A negative number is turned down by the lower bound: with three columns, 1 to
            // 3 pass and -1 and 4 fail.
            if (position < 1 || position > long(outputs.size()) || number.size() > 9)
                return Fail("ORDER BY column number " + number + " out of range - should be between 1 and "
                            + std::to_string(outputs.size()));
            value = result(size_t(position - 1));
            found = true;
        } else if (IsConstant(expr)) {
            return Fail("ORDER BY terms must not be non-integer constants");
        }
        // A quoted word may also be meant as a column's name, so a string is compared with the
        // names like an unqualified column.
        const bool bare = (expr.kind == ExprKind::Column && expr.table.empty()) || expr.kind == ExprKind::String;
        for (size_t i = 0; !found && !compound && i < outputs.size(); ++i) {
            // A result column named by its name.
            if (bare && SameName(expr.text, outputs[i].name)) {
                value = result(i);
                found = true;
            }
        }
        // A compound's term names a result column of its first part that has the
        // name as its alias or is written the same, else of the next part, and so on.
        for (size_t p = 0; compound && !found && p < parts->size(); ++p) {
            const std::vector<Output>& columns = (*parts)[p];
            for (size_t i = 0; !found && i < columns.size() && i < outputs.size(); ++i) {
                const Output& column = columns[i];
                // An aliased column answers to its alias alone. In SELECT a AS x ... UNION SELECT
                // b ... ORDER BY b, the first part offers x and does not match; the second was
                // written b, so the term sorts the compound's column c1.
                if (column.aliased ? bare && SameName(expr.text, column.written) : SameName(NameOf(expr), column.written)) {
                    value = result(i);
                    found = true;
                }
            }
        }
        if (!found && compound)
            return Fail("ORDER BY term number " + std::to_string(t + 1) + " does not match any result column");
        // The scope may be null only for a compound, and a compound's unmatched term has already
        // failed above.
        if (!found && !Expression(expr, *scope, value))
            return false;
        // Every type but Text sorts as a number. A COLLATE clause then overrides the type, its
        // name being judged as a type name.
        ValueType type = value.type == ValueType::Text ? ValueType::Text : ValueType::Numeric;
        if (!term.collate.empty())
            type = IsTextType(term.collate) ? ValueType::Text : ValueType::Numeric;
        // A table's column needs no COLLATE: a plan that reads it in its index's order
        // then sorts nothing.
        const bool own = value.ownOrder && term.collate.empty();
        sql += (sql.empty() ? "" : ", ") + ForComparison(value) + (own ? "" : " COLLATE " + CollationFor(type))
            + (term.desc ? " DESC" : "");
        unique = unique || (value.column && value.classes == kIntegerClass);
    }
    // The engine's sorter gives rows that compare equal in the reverse order of
    // their making, whichever the direction.
    if (!unique)
        sql += ", v2_seq() DESC";
    return true;
}

// SELECT count(*) FROM a stored table, and nothing else that depends on its rows: the
// count of the table's smallest tree, without stepping through its rows.
bool Translator::StoredCount(const v2::SimpleSelect& select, std::string& sql)
{
    // DISTINCT and LIMIT need no check: the count is a single row, and SimpleSelect still writes
    // both around it. On false, sql is not touched.
    if (m_inTrigger || select.from.size() != 1 || select.where || select.hasGroupBy || !select.orderBy.empty()
        || select.columns.size() != 1 || select.columns[0].star)
        return false;
    const FromItem& item = select.from[0];
    const Expr& column = *select.columns[0].expr;
    // The star matters: count(x) leaves out nulls and so depends on the rows.
    if (item.subquery || !item.nested.empty() || column.kind != ExprKind::Call || !column.star
        || !SameName(column.text, "count"))
        return false;
    const CatalogTable* table
        = m_catalog.FindTable(item.database.empty() ? m_fixedDatabase : item.database, item.table);
    if (!table || !table->stored)
        return false;
    // The database comes from the catalog entry, so a table written without one is still counted
    // where the lookup found it.
    sql = "v2_stored_count(" + QuoteText(table->database) + ", " + QuoteText(table->name) + ")";
    return true;
}

// Translates one select in a fixed order: FROM fills the scope, the result columns are resolved in
// it, then WHERE, GROUP BY and HAVING, and last the text is put together. The part decides whether
// columns are named c1, c2 and so on, how their values are written, and whether ORDER BY and LIMIT
// are left to SelectSql.
bool Translator::SimpleSelect(const v2::SimpleSelect& select, const Scope* outer, std::string& sql,
                              std::vector<Output>& outputs, Part part)
{
    const bool numbered = part != Part::Whole;
    const bool compound = part == Part::Appended || part == Part::Distinct;
    Scope scope;
    scope.outer = outer;
    // The aliases of an enclosing select stand only in its own clauses.
    struct Aliases {
        Aliases(Translator& translator) : m_translator(translator), m_aliases(translator.m_aliases),
            m_scope(translator.m_aliasScope) { translator.m_aliases = nullptr; }
        ~Aliases() { m_translator.m_aliases = m_aliases; m_translator.m_aliasScope = m_scope; }
        Translator& m_translator;
        const std::vector<ResultColumn>* m_aliases;
        const Scope* m_scope;
    } aliases(*this);
    std::string from;
    if (!select.from.empty() && !FromList(select.from, scope, from))
        return false;
    if (!ResultColumns(select, scope, outputs))
        return false;
    bool aggregate = false;
    for (const Output& output : outputs)
        aggregate = aggregate || !output.value.aggregate.empty();
    // Whether the select is an aggregate shows only once its columns are translated, so they are
    // translated again with m_bareColumnsNull set. The flag is cleared before the result is
    // checked, so a failure does not leave it on.
    if (aggregate && !select.hasGroupBy) {
        outputs.clear();
        m_bareColumnsNull = true;
        const bool translated = ResultColumns(select, scope, outputs);
        m_bareColumnsNull = false;
        if (!translated)
            return false;
    }
    std::string where, having, group;
    // Set after the result columns are done, so that an alias can be used in the clauses below but
    // not in the FROM list or the result columns themselves.
    m_aliases = &select.columns;
    m_aliasScope = &scope;
    size_t joinTerms = 0;
    // Starts at 1 because FromList drops the first item's ON and USING.
    for (size_t i = 1; i < select.from.size(); ++i)
        joinTerms += AndTerms(select.from[i].on.get()) + select.from[i].usingColumns.size();
    if (!Where(select.where.get(), scope, where, joinTerms))
        return false;
    for (const ExprPtr& term : select.groupBy) {
        Value value;
        std::string number;
        if (SignedInteger(*term, number)) {
            const long position = std::strtol(number.c_str(), nullptr, 10);
            if (position < 1 || position > long(outputs.size()) || number.size() > 9)
                return Fail("GROUP BY column number " + number + " out of range - should be between 1 and "
                            + std::to_string(outputs.size()));
            // GROUP BY 2 groups by the second result column as already translated. NoAggregate
            // below checks this case too, so a position cannot bring in an aggregate such as
            // count(*).
            value = outputs[size_t(position - 1)].value;
        } else if (IsConstant(*term)) {
            return Fail("GROUP BY terms must not be non-integer constants");
        } else if (!Expression(*term, scope, value)) {
            return false;
        }
        if (!NoAggregate(value))
            return false;
        // Rows group by the 2.8 key: numeric terms by value, the others by bytes. A
        // computed number is its own key, compared by SQLite 3 without the collation.
        const bool computed = value.type == ValueType::Numeric && !value.column && !value.isLiteral
            && value.classes != 0 && !(value.classes & kTextClass);
        group += (group.empty() ? "" : ", ")
            + (computed ? "v2_group_key(" + value.sql + ")"
                        : ForComparison(value) + " COLLATE "
                              + CollationFor(value.type == ValueType::Numeric ? ValueType::Numeric : ValueType::Text));
    }
    if (select.having) {
        if (!select.hasGroupBy)
            return Fail("a GROUP BY clause is required before HAVING");
        Value condition;
        if (!Condition(*select.having, scope, condition))
            return false;
        having = condition.sql;
    }

    std::string counted;
    if (StoredCount(select, counted)) {
        // StoredCount accepts exactly one column that is no star, so outputs[0] exists. Without
        // the FROM the select gives one row, the count itself.
        outputs[0].value.sql = counted;
        from.clear();
    }
    sql = select.distinct ? "SELECT DISTINCT " : "SELECT ";
    for (size_t i = 0; i < outputs.size(); ++i) {
        const Value& value = outputs[i].value;
        std::string column;
        // Holds for the DISTINCT and compound forms; the last branch replaces it with the value's
        // own classes.
        outputs[i].classes = kTextClass;
        // SQLite 3 tells DISTINCT rows apart by the collation of each result column, so the
        // COLLATE written here decides which rows are the same.
        if (select.distinct && value.type == ValueType::Numeric) {
            // DISTINCT prints the numbers of a numeric column by their value.
            column = "v2_distinct_value(" + value.sql + ") COLLATE " + kNumericCollation;
        } else if (select.distinct) {
            column = AsText(value) + " COLLATE BINARY";
        } else if (part == Part::Distinct) {
            // Compound selects take rows apart by their exact texts.
            column = AsText(value) + " COLLATE " + kRecordCollation;
        } else {
            column = AsOutput(value);
            // AsOutput has turned a real into text, so the real bit is exchanged for the text bit:
            // integer or real becomes integer or text.
            outputs[i].classes = value.classes & kRealClass ? (value.classes & ~kRealClass) | kTextClass : value.classes;
        }
        sql += (i ? ", " : "") + column + " AS " + QuoteName(numbered ? Numbered(i) : outputs[i].name);
    }
    if (!from.empty())
        sql += " FROM " + from;
    sql += where;
    // If GROUP BY is present but yields no terms, GROUP BY NULL puts all rows into one group.
    // Leaving it out would differ on an empty table, where an aggregate without GROUP BY still
    // returns a row.
    if (!group.empty())
        sql += " GROUP BY " + group;
    else if (select.hasGroupBy)
        sql += " GROUP BY NULL";
    if (!having.empty())
        sql += " HAVING " + having;
    // A compound part's ORDER BY and LIMIT are the whole compound's.
    if (!select.orderBy.empty() && !compound) {
        std::string order;
        if (!OrderBy(select.orderBy, outputs, &scope, nullptr, order))
            return false;
        sql += " ORDER BY " + order;
    }
    if (select.hasLimit && !compound) {
        sql += " LIMIT " + select.limit;
        if (!select.offset.empty())
            sql += " OFFSET " + select.offset;
    }
    return true;
}

// A single select goes straight to SimpleSelect. A compound is joined into body with columns c1,
// c2 and so on, and an outer SELECT gives them their final names. SQLite 3 lets a compound's own
// ORDER BY use only its result columns, so the sort expressions belong to that outer SELECT.
bool Translator::SelectSql(const Select& select, const Scope* outer, std::string& sql, std::vector<Output>& outputs,
                           bool numbered)
{
    if (select.parts.size() == 1)
        return SimpleSelect(select.parts[0], outer, sql, outputs, numbered ? Part::Numbered : Part::Whole);

    // Only the last part may sort and limit, for the whole; its names are the compound's.
    for (size_t i = 0; i + 1 < select.parts.size(); ++i) {
        const char* word = CompoundName(select.ops[i]);
        if (!select.parts[i].orderBy.empty())
            return Fail(std::string("ORDER BY clause should come after ") + word + " not before");
        if (select.parts[i].hasLimit)
            return Fail(std::string("LIMIT clause should come after ") + word + " not before");
    }
    // If all operators are UNION ALL, no rows are compared and values stay as they are. One other
    // operator is enough to have every part written as exact text.
    bool allUnionAll = true;
    for (CompoundOp op : select.ops)
        allUnionAll = allUnionAll && op == CompoundOp::UnionAll;
    std::string body;
    std::vector<std::vector<Output>> parts;
    for (size_t i = 0; i < select.parts.size(); ++i) {
        // SQLite 3 takes at most 500 parts in one compound: the parts so far become
        // one subquery, which goes on with the next part as they would have.
        if (i > 0 && i % kCompoundParts == 0) {
            // With 1000 parts this happens before the parts at index 400 and 800. The collation is
            // stated again because the wrapped subquery is the left side of the next operator,
            // whose collation SQLite 3 prefers when it compares rows.
            std::string columns;
            for (size_t c = 0; c < outputs.size(); ++c)
                columns += (c ? ", " : "") + QuoteName(Numbered(c)) + (allUnionAll ? "" : std::string(" COLLATE ") + kRecordCollation)
                    + " AS " + QuoteName(Numbered(c));
            body = "SELECT " + columns + " FROM (" + body + ")";
        }
        std::string partSql;
        std::vector<Output> partOutputs;
        if (!SimpleSelect(select.parts[i], outer, partSql, partOutputs, allUnionAll ? Part::Appended : Part::Distinct))
            return false;
        if (i == 0) {
            outputs = partOutputs;
        } else {
            // Checked before the names are copied below, which index both lists by the same
            // position. The operator before part i is ops[i - 1].
            if (partOutputs.size() != outputs.size())
                return Fail(std::string("SELECTs to the left and right of ") + CompoundName(select.ops[i - 1])
                            + " do not have the same number of result columns");
            body += std::string(" ") + CompoundName(select.ops[i - 1]) + " ";
            // The names end up being those of the last part, while the value and its type stay
            // those of the first. The classes are united, since the column may hold what any part
            // gives.
            for (size_t c = 0; c < outputs.size(); ++c) {
                outputs[c].name = partOutputs[c].name;
                outputs[c].columnName = partOutputs[c].columnName;
                outputs[c].classes |= partOutputs[c].classes;
            }
        }
        body += partSql;
        // Kept for OrderBy, which looks for a term's name part by part.
        parts.push_back(std::move(partOutputs));
    }
    sql = "SELECT ";
    // The outer names are c1, c2 again when the compound is itself a subquery, otherwise the
    // headings of the last part.
    for (size_t c = 0; c < outputs.size(); ++c)
        sql += (c ? ", " : "") + QuoteName(Numbered(c)) + " AS " + QuoteName(numbered ? Numbered(c) : outputs[c].name);
    sql += " FROM (" + body + ")";
    const v2::SimpleSelect& last = select.parts.back();
    if (!last.orderBy.empty()) {
        std::string order;
        if (!OrderBy(last.orderBy, outputs, nullptr, &parts, order))
            return false;
        sql += " ORDER BY " + order;
    }
    if (last.hasLimit) {
        sql += " LIMIT " + last.limit;
        if (!last.offset.empty())
            sql += " OFFSET " + last.offset;
    }
    return true;
}

// For selects used inside another one: the enclosing SQL refers to the columns by position, and
// the names a query may use are in the outputs' columnName.
bool Translator::NumberedSelect(const Select& select, const Scope* outer, std::string& sql,
                                std::vector<Output>& outputs)
{
    return SelectSql(select, outer, sql, outputs, true);
}

// The current scope becomes the subquery's outer one, so unlike a subquery in FROM it can use the
// columns of the select around it. The column count is known only after translation, so on that
// failure sql and outputs are already filled.
bool Translator::ValueSubquery(const Select& select, const Scope& scope, std::string& sql,
                               std::vector<Output>& outputs)
{
    if (!NumberedSelect(select, &scope, sql, outputs))
        return false;
    return outputs.size() == 1 || Fail("only a single result allowed for a SELECT that is part of an expression");
}

} // namespace v2
