/*
 * Turns a version-2 database file into plain maps and strings that tests can compare.
 * ReadStoredFile decodes the schema and table rows through the reader, then walks the same bytes
 * with ImageCheck and matches the index keys found there against keys rebuilt from the decoded
 * rows. ContentOf and ExpectedFromJson bring a file read back and a fixture document into one
 * common form, and Differences compares two such forms as text. Table definitions parsed in the
 * first pass are what the index pass relies on, so the tables have to be read first.
 */
#include "v2_save_check.h"

#include <algorithm>

#include "db/v2/image/file_image.h"
#include "db/v2/records/index_key.h"
#include "db/v2/sql/sql_tokenizer.h"
#include "db/v2/records/table_def.h"
#include "db/v2/sql/table_text.h"
#include "test_support.h"
#include "v2_image_check.h"

namespace v2test {

namespace {

// The column names a CREATE INDEX text lists, in order.
std::vector<std::string> IndexColumns(const std::string& sql)
{
    // Takes one name after the opening parenthesis and one after each comma, so a word following a
    // name is skipped: "ON t(a, b DESC)" gives a and b. Keyword tokens count as names too, since a
    // column may bear a word the tokenizer classes as a keyword.
    std::vector<std::string> names;
    bool inList = false, wantName = false;
    for (const v2::Token& token : v2::Tokenize(sql)) {
        if (token.type == v2::TokenType::LeftParen && !inList) {
            inList = wantName = true;
        } else if (!inList) {
            continue;
        } else if (token.type == v2::TokenType::RightParen) {
            break;
        } else if (token.type == v2::TokenType::Comma) {
            wantName = true;
        } else if (wantName && (token.type == v2::TokenType::Id || token.type == v2::TokenType::String
                                || token.type == v2::TokenType::Keyword)) {
            names.push_back(v2::TokenValue(sql, token));
            wantName = false;
        }
    }
    return names;
}

// Gives -1 for an unknown name; the caller must reject that before using the result as a
// subscript.
int ColumnIndex(const v2::TableDef& table, const std::string& name)
{
    for (size_t c = 0; c < table.columns.size(); ++c)
        if (v2::SameName(table.columns[c].name, name))
            return int(c);
    return -1;
}

// The keys an index must hold: one per row, built from the stored fields.
std::vector<std::string> KeysFor(const v2::TableDef& table, const std::vector<int>& columns,
                                 const std::vector<StoredRow>& rows)
{
    // Every entry of columns must be a valid position in the table. The integer primary key is
    // keyed from the rowid as a number, not from its raw field. The rowid also ends each key, so
    // two rows with equal column values still give different keys.
    std::vector<std::string> keys;
    for (const StoredRow& row : rows) {
        std::string key;
        for (int column : columns) {
            if (column == table.integerPrimaryKey)
                v2::AppendIndexKeyNumber(key, double(row.rowid));
            else
                v2::AppendIndexKeyField(key, row.raw[size_t(column)], table.columns[size_t(column)].isText);
        }
        v2::AppendRowKey(key, row.rowid);
        keys.push_back(key);
    }
    // Rows arrive in rowid order, so both this list and the keys read from the file are sorted
    // before they are compared.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The quotes keep a NULL apart from the text 'NULL'.
std::string Show(const Cell& cell)
{
    return cell ? "'" + *cell + "'" : "NULL";
}

// A cell never shows as nothing (empty text gives ''), so an empty out always means the first
// cell. A row may read '1'|NULL|'one'.
std::string Show(const std::vector<Cell>& row)
{
    std::string out;
    for (const Cell& cell : row)
        out += (out.empty() ? "" : "|") + Show(cell);
    return out;
}

} // namespace

StoredFile ReadStoredFile(const std::string& path, std::string& problems, bool zeroUnused)
{
    StoredFile file;
    problems.clear();
    const std::string bytes = ReadFile(path);
    // An empty file is not a problem here: the result simply has no objects and no pages.
    if (bytes.empty())
        return file;
    v2::FileImage image;
    std::string error;
    if (!image.Load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error)) {
        problems = error + "\n";
        return file;
    }
    file.cookie = image.Meta(0);
    file.pages = image.PageCount();
    file.freePages = image.FreeCount();
    v2::DatabaseReader reader(image);
    if (!reader.ReadMaster(file.master, error)) {
        problems = error + "\n";
        return file;
    }

    // Keys are folded here and again at the lookup for indexes; both places must fold the same
    // way.
    std::map<std::string, v2::TableDef> definitions;  // by folded name
    for (const v2::MasterRow& row : file.master) {
        if (row.type != "table")
            continue;
        v2::TableDef definition;
        // A table whose text does not parse gets neither rows nor a definition, so each of its
        // indexes is reported below as well.
        if (!v2::ParseTableDef(row.sql, definition, error)) {
            problems += "table " + row.name + ": " + error + "\n";
            continue;
        }
        // Creating the entry before reading makes a table without rows appear in the result, with
        // an empty list.
        std::vector<StoredRow>& rows = file.tables[row.name];
        if (!reader.ReadTable(row.rootPage, row.name, definition.columns.size(),
                              [&](int32_t rowid, const v2::RecordView& record, std::string&) {
            StoredRow stored;
            stored.rowid = rowid;
            for (size_t c = 0; c < record.FieldCount(); ++c) {
                stored.raw.emplace_back(reinterpret_cast<const char*>(record.Raw(c)), record.Field(c).size);
                // raw and values grow together, so position c means the same column in both. For
                // the rowid alias they may differ: in row 7 the value is "7" whatever bytes the
                // field holds.
                if (int(c) == definition.integerPrimaryKey)
                    stored.values.push_back(std::to_string(rowid));
                else if (record.Field(c).IsNull())
                    stored.values.push_back(std::nullopt);
                else
                    stored.values.push_back(std::string(record.Text(c), record.TextSize(c)));
            }
            rows.push_back(stored);
            return true;
        }, error))
            problems += error + "\n";
        std::string folded = row.name;
        std::transform(folded.begin(), folded.end(), folded.begin(), [](char c) { return char(tolower(c)); });
        definitions[folded] = definition;
    }

    // One checker must see the master tree, every table and index tree and the free list before
    // CheckAllPagesUsed, or pages in use would count as unused. That is why table trees are read
    // too, though their entries are dropped.
    ImageCheck check(bytes, zeroUnused);
    check.ReadTree(v2::kMasterRoot);
    for (const v2::MasterRow& row : file.master) {
        if (row.type != "table" && row.type != "index")
            continue;
        const std::vector<TreeEntry> entries = check.ReadTree(row.rootPage);
        if (row.type != "index")
            continue;
        std::vector<std::string>& keys = file.indexKeys[row.name];
        for (const TreeEntry& entry : entries)
            keys.push_back(entry.key);
        std::sort(keys.begin(), keys.end());
        std::string folded = row.tableName;
        std::transform(folded.begin(), folded.end(), folded.begin(), [](char c) { return char(tolower(c)); });
        const auto table = definitions.find(folded);
        if (table == definitions.end()) {
            problems += "index " + row.name + " has no table\n";
            continue;
        }
        std::vector<int> columns;
        // An automatic index has no SQL text to list its columns, so they come from the table
        // definition, by the number in the index name.
        if (row.hasSql) {
            for (const std::string& name : IndexColumns(row.sql))
                columns.push_back(ColumnIndex(table->second, name));
        } else {
            // "(table autoindex N)"
            const size_t space = row.name.rfind(' ');
            // For "(added autoindex 1)" the text after the last space is "1)"; stoul stops at the
            // parenthesis and gives 1, hence position 0. A number 0 would wrap to a huge value and
            // fail the range test below, leaving columns empty.
            const size_t n = size_t(std::stoul(row.name.substr(space + 1))) - 1;
            if (n < table->second.autoIndexes.size())
                columns = table->second.autoIndexes[n];
        }
        // Stops a -1 from reaching KeysFor, which would use it as a subscript.
        if (columns.empty() || std::count(columns.begin(), columns.end(), -1) > 0) {
            problems += "index " + row.name + ": its columns are not known\n";
            continue;
        }
        const auto rows = file.tables.find(row.tableName);
        // Comparing whole sorted lists catches missing, extra and repeated keys alike.
        if (rows == file.tables.end() || keys != KeysFor(table->second, columns, rows->second))
            problems += "index " + row.name + " does not hold the keys of its table's rows\n";
    }
    check.ReadFreeList();
    check.CheckAllPagesUsed();
    problems += check.Problems();
    return file;
}

ExpectedFile ExpectedFromJson(const JsonValue& document)
{
    // Objects and rows keep the document's order, and a JSON null becomes an empty Cell, distinct
    // from empty text.
    ExpectedFile expected;
    for (const JsonValue& object : document["objects"].items)
        expected.objects.push_back({object["type"].text, object["name"].text, object["tbl_name"].text,
                                    object["sql"].IsNull() ? Cell() : Cell(object["sql"].text)});
    for (const auto& table : document["tables"].members) {
        std::vector<std::vector<Cell>>& rows = expected.tables[table.first];
        for (const JsonValue& row : table.second["rows"].items) {
            std::vector<Cell> cells;
            for (const JsonValue& cell : row.items)
                cells.push_back(cell.IsNull() ? Cell() : Cell(cell.text));
            rows.push_back(cells);
        }
    }
    return expected;
}

ExpectedFile ContentOf(const StoredFile& file)
{
    ExpectedFile content;
    for (const v2::MasterRow& row : file.master)
        content.objects.push_back({row.type, row.name, row.tableName, row.hasSql ? Cell(row.sql) : Cell()});
    // The master rows come in rowid order, which depends on how the objects were made; sorting
    // gives index, table, trigger, view, each by name.
    std::sort(content.objects.begin(), content.objects.end(), [](const ExpectedObject& a, const ExpectedObject& b) {
        return a.type != b.type ? a.type < b.type : a.name < b.name;
    });
    for (const auto& table : file.tables) {
        std::vector<std::vector<Cell>>& rows = content.tables[table.first];
        for (const StoredRow& row : table.second) {
            // The rowid leads each row, so a table with a rowid alias shows it twice:
            // '2'|'2'|'two'.
            std::vector<Cell> cells = {std::to_string(row.rowid)};
            cells.insert(cells.end(), row.values.begin(), row.values.end());
            rows.push_back(cells);
        }
    }
    return content;
}

std::string Differences(const ExpectedFile& expected, const ExpectedFile& actual)
{
    std::string out;
    auto objectText = [](const ExpectedObject& o) {
        return o.type + " " + o.name + " on " + o.tableName + ": " + Show(o.sql);
    };
    // Objects are matched by their full text, whatever their order, so one whose SQL changed gives
    // both a "missing" and an "unexpected" line.
    std::vector<std::string> want, got;
    for (const ExpectedObject& o : expected.objects)
        want.push_back(objectText(o));
    for (const ExpectedObject& o : actual.objects)
        got.push_back(objectText(o));
    for (const std::string& line : want)
        if (std::find(got.begin(), got.end(), line) == got.end())
            out += "missing " + line + "\n";
    for (const std::string& line : got)
        if (std::find(want.begin(), want.end(), line) == want.end())
            out += "unexpected " + line + "\n";
    for (const auto& table : expected.tables) {
        const auto found = actual.tables.find(table.first);
        if (found == actual.tables.end()) {
            out += "missing table " + table.first + "\n";
            continue;
        }
        // Rows are paired by position, so one lost row shifts those after it: expecting 1, 2, 3
        // and reading 1, 3 reports position 1 as 2 against 3, and position 2 as 3 against (none).
        const size_t count = std::max(table.second.size(), found->second.size());
        for (size_t r = 0; r < count; ++r) {
            const std::string a = r < table.second.size() ? Show(table.second[r]) : "(none)";
            const std::string b = r < found->second.size() ? Show(found->second[r]) : "(none)";
            if (a != b)
                out += "table " + table.first + " row " + std::to_string(r) + ": expected " + a + ", read " + b + "\n";
        }
    }
    // Tables on both sides were compared above; this pass finds those only the actual content has.
    for (const auto& table : actual.tables)
        if (!expected.tables.count(table.first))
            out += "unexpected table " + table.first + "\n";
    return out;
}

} // namespace v2test
