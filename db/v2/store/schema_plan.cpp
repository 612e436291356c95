// Planning the sqlite_master a save writes (see schema_plan.h).
#include "db/v2/store/schema_plan.h"

#include <algorithm>

#include "db/v2/image/btree_writer.h"
#include "db/v2/sql/grammar.h"
#include "db/v2/sql/sql_tokenizer.h"
#include "db/v2/store/statement_watch.h"

namespace v2 {

namespace {

// Works out the rows of the sqlite_master to be written by matching the file's stored rows with
// the working copy's objects. Planner lists the objects, puts each index and trigger behind its
// owner, adds the automatic indexes, then gives out rowids and root pages and last checks the
// texts. The order of these steps matters, as rowids and roots follow the final positions.
// LoadedSchema::Note must have recorded the objects right after loading, since unchanged texts and
// renamed tables are recognised by it. The plan points into the stored rows, which must outlive
// it.
bool IsAutomaticIndex(const MasterRow& row)
{
    return row.type == "index" && !row.hasSql;
}

// Views count too, since a trigger can belong to one.
bool OwnsObjects(const PlannedObject& object)
{
    return object.type == "table" || object.type == "view";
}

// Holds references to the caller's lists, and m_byKey holds positions in the working one, so
// neither list may change while a Planner is in use.
class Planner {
public:
    Planner(const std::vector<MasterRow>& stored, const std::vector<WorkingObject>& working,
            const LoadedSchema& loaded)
        : m_stored(stored), m_working(working), m_loaded(loaded)
    {
        for (size_t i = 0; i < m_working.size(); ++i)
            m_byKey.emplace(ObjectKey(m_working[i].type, m_working[i].name), i);
    }

    bool Plan(bool compact, std::vector<PlannedObject>& plan, std::string& error)
    {
        std::vector<PlannedObject> listed = ListObjects();
        if (!Order(listed, plan, error))
            return false;
        AssignRowids(plan);
        AssignRoots(plan, compact);
        // One StoredSchema is passed through all the checks in plan order, so a table's text comes
        // before those of its indexes and triggers. Automatic indexes have no text to check.
        StoredSchema schema;
        for (const PlannedObject& object : plan)
            if (object.hasSql && !CheckStoredSql(object.sql, schema, error))
                return false;
        return true;
    }

private:
    // The stored objects the working copy still has, in stored order, then its new ones.
    std::vector<PlannedObject> ListObjects() const
    {
        // Marks the working objects already taken by a stored row; those left unmarked are the new
        // ones added at the end.
        std::vector<bool> listed(m_working.size(), false);
        std::vector<PlannedObject> objects;
        for (const MasterRow& row : m_stored) {
            if (IsAutomaticIndex(row))
                continue;  // made again after their table
            const auto found = m_byKey.find(ObjectKey(row.type, row.name));
            if (found == m_byKey.end() || listed[found->second])
                continue;  // dropped
            listed[found->second] = true;
            objects.push_back(Describe(m_working[found->second], &row));
        }
        for (size_t i = 0; i < m_working.size(); ++i)
            if (!listed[i])
                objects.push_back(Describe(m_working[i], nullptr));
        return objects;
    }

    // The stored table a new table of the working copy was loaded as, when SQLite 3
    // renamed it: same root page in the working copy, its old name gone.
    const MasterRow* RenamedFrom(const WorkingObject& table) const
    {
        const auto loaded = m_loaded.tableRoots.find(table.rootPage);
        // While the old name still exists, the table at this root is not taken for a renamed one.
        if (loaded == m_loaded.tableRoots.end() || m_byKey.count(ObjectKey("table", loaded->second)))
            return nullptr;
        for (const MasterRow& row : m_stored)
            if (row.type == "table" && SameName(row.name, loaded->second))
                return &row;
        return nullptr;
    }

    PlannedObject Describe(const WorkingObject& working, const MasterRow* stored) const
    {
        PlannedObject object;
        object.type = working.type;
        object.workingName = working.name;
        object.stored = stored;
        // A table that the file has under its own name is its own source of rows; a new one that
        // was not renamed has none.
        if (object.type == "table")
            object.rowsFrom = stored ? stored : RenamedFrom(working);
        const auto loaded = m_loaded.sql.find(ObjectKey(working.type, working.name));
        // Compares with the text noted after loading, not with the file's text, because the
        // working copy may hold the same object in other words.
        object.unchanged = stored && loaded != m_loaded.sql.end() && loaded->second == working.sql;
        if (object.unchanged) {
            object.name = stored->name;
            object.tableName = stored->tableName;
            object.sql = stored->sql;
            return object;
        }
        object.name = working.name;
        object.sql = working.sql;
        if (OwnsObjects(object))
            object.tableName = working.name;
        else if (object.type == "trigger")
            object.tableName = TriggerTableName(working.sql);
        // Serves indexes, and triggers in whose text no table name was found.
        if (object.tableName.empty())
            object.tableName = working.tableName;
        return object;
    }

    // Every index and trigger after its table or view; each table's automatic indexes
    // right after it.
    bool Order(std::vector<PlannedObject>& listed, std::vector<PlannedObject>& plan, std::string& error) const
    {
        std::map<std::string, size_t> owners;
        for (size_t i = 0; i < listed.size(); ++i)
            if (OwnsObjects(listed[i]))
                owners.emplace(FoldName(listed[i].name), i);
        // Holds back objects listed before their owner. For an index i listed ahead of its table
        // t, the plan becomes t, the automatic indexes of t, then i.
        std::map<size_t, std::vector<size_t>> waiting;  // by the position of their owner
        std::map<std::string, int> placedTables;        // plan positions of tables
        plan.clear();
        auto place = [&](size_t i) -> bool {
            PlannedObject& object = listed[i];
            if (object.type == "index") {
                const auto table = placedTables.find(FoldName(object.tableName));
                // Stays -1 when no table of that name has been placed yet.
                object.table = table == placedTables.end() ? -1 : table->second;
            }
            // The entry is moved out of listed here, so the lines below read plan.back() instead
            // of object.
            plan.push_back(std::move(object));
            if (plan.back().type == "table") {
                placedTables[FoldName(plan.back().name)] = int(plan.size()) - 1;
                if (!AddAutomaticIndexes(plan, error))
                    return false;
            }
            return true;
        };
        for (size_t i = 0; i < listed.size(); ++i) {
            if (!OwnsObjects(listed[i])) {
                const auto owner = owners.find(FoldName(listed[i].tableName));
                // An object whose owner came earlier, or has no owner in the list, is placed where
                // it stands.
                if (owner != owners.end() && owner->second > i) {
                    waiting[owner->second].push_back(i);
                    continue;
                }
            }
            if (!place(i))
                return false;
            for (size_t later : waiting[i])
                if (!place(later))
                    return false;
        }
        return true;
    }

    // Expects the table as the last entry of the plan, and fills in its definition as well as
    // adding its indexes.
    bool AddAutomaticIndexes(std::vector<PlannedObject>& plan, std::string& error) const
    {
        const int tablePosition = int(plan.size()) - 1;
        PlannedObject& table = plan.back();
        std::string problem;
        if (!ParseTableDef(table.sql, table.definition, problem)) {
            // The recogniser's message names the construct where it knows it.
            if (CheckStoredSql(table.sql, error))
                error = "table " + table.name + " cannot be stored in a version 2 database: " + problem;
            return false;
        }
        // Copied before the loop: push_back can move the plan's entries to new memory, after which
        // the reference table is no longer valid.
        const std::vector<std::vector<int>> autoIndexes = table.definition.autoIndexes;
        const std::string tableName = table.name;
        for (size_t n = 0; n < autoIndexes.size(); ++n) {
            PlannedObject index;
            index.type = "index";
            // Numbers start at 1: a table t with two such indexes gets (t autoindex 1) and (t
            // autoindex 2). As the name contains the table's, those of a renamed table find no
            // stored row and count as new.
            index.name = "(" + tableName + " autoindex " + std::to_string(n + 1) + ")";
            index.tableName = tableName;
            index.hasSql = false;
            index.table = tablePosition;
            index.autoColumns = autoIndexes[n];
            for (const MasterRow& row : m_stored)
                if (IsAutomaticIndex(row) && row.name == index.name)
                    index.stored = &row;
            index.unchanged = index.stored != nullptr;
            plan.push_back(std::move(index));
        }
        return true;
    }

    // Stored rows keep their rowids while those still ascend; the others get new ones
    // above every stored rowid.
    void AssignRowids(std::vector<PlannedObject>& plan) const
    {
        int64_t next = 1;
        for (const MasterRow& row : m_stored)
            next = std::max<int64_t>(next, int64_t(row.rowid) + 1);
        int64_t last = INT64_MIN;
        for (PlannedObject& object : plan) {
            // Stored rowids 1, 5, 3 in plan order become 1, 5, 6. A new rowid lies above every
            // stored one, so once one is given out, all entries after it get new ones too.
            if (object.stored && object.stored->rowid > last)
                object.rowid = object.stored->rowid;
            else
                object.rowid = int32_t(next++);
            last = object.rowid;
        }
    }

    static void AssignRoots(std::vector<PlannedObject>& plan, bool compact)
    {
        // The first entry stands for sqlite_master itself, and 0 asks for a new root page. With
        // compact, every tree but sqlite_master asks for one.
        std::vector<uint32_t> kept = {kMasterRoot};
        for (const PlannedObject& object : plan)
            if (object.HasTree())
                kept.push_back(!compact && object.stored ? object.stored->rootPage : 0);
        const std::vector<uint32_t> roots = AssignRootPages(kept);
        // Starts at 1 to step over sqlite_master. This loop must pick the same objects in the same
        // order as the one that filled kept, or roots would go to the wrong trees.
        size_t next = 1;
        for (PlannedObject& object : plan)
            if (object.HasTree())
                object.root = roots[next++];
    }

    const std::vector<MasterRow>& m_stored;
    const std::vector<WorkingObject>& m_working;
    const LoadedSchema& m_loaded;
    std::map<std::string, size_t> m_byKey;  // the working copy's objects by ObjectKey
};

// Keywords and quoted strings are accepted as names as well as plain identifiers.
bool IsName(const Token& token)
{
    return token.type == TokenType::Id || token.type == TokenType::String || token.type == TokenType::Keyword;
}

} // namespace

// The type is part of the key so that, say, a table and a trigger of one name stay apart; names
// that fold alike share a key.
std::string ObjectKey(const std::string& type, const std::string& name)
{
    return type + " " + FoldName(name);
}

std::string TriggerTableName(const std::string& sql)
{
    std::vector<Token> tokens;
    // Spaces and comments go first, so that the tests below can look at direct neighbours.
    for (const Token& token : Tokenize(sql))
        if (token.type != TokenType::Space && token.type != TokenType::Comment)
            tokens.push_back(token);
    // The first ON followed by a name decides: ON t and ON main.t both give t. Writing i + 1 on
    // the left keeps the test right for an empty list.
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].keyword != Keyword::On || !IsName(tokens[i + 1]))
            continue;
        // ON table, or ON database.table
        if (i + 3 < tokens.size() && tokens[i + 2].type == TokenType::Dot && IsName(tokens[i + 3]))
            return TokenValue(sql, tokens[i + 3]);
        return TokenValue(sql, tokens[i + 1]);
    }
    return "";
}

void LoadedSchema::Note(const std::vector<WorkingObject>& objects)
{
    // Cleared first, so that nothing from an earlier load can pass for unchanged or renamed.
    sql.clear();
    tableRoots.clear();
    for (const WorkingObject& object : objects) {
        sql[ObjectKey(object.type, object.name)] = object.sql;
        if (object.type == "table")
            tableRoots[object.rootPage] = object.name;
    }
}

bool PlanSchema(const std::vector<MasterRow>& stored, const std::vector<WorkingObject>& working,
                const LoadedSchema& loaded, bool compact, std::vector<PlannedObject>& plan, std::string& error)
{
    return Planner(stored, working, loaded).Plan(compact, plan, error);
}

} // namespace v2
