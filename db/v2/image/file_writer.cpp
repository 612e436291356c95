// Building the new image of a file loaded whole: the working copy's schema and rows, unchanged
// rows with their stored bytes (see file_writer.h).
#include "db/v2/image/file_writer.h"

#include <sqlite3.h>

#include "db/v2/image/btree_writer.h"
#include "db/v2/records/index_key.h"
#include "db/v2/records/record_writer.h"
#include "db/v2/store/sql_query.h"
#include "db/v2/store/statement_watch.h"
#include "db/v2/image/table_rows.h"

namespace v2 {

namespace {

// Builds the image to save by merging the stored file's schema with that of the working database
// into a plan, then filling one entry list per plan position. Tables are written first, each
// together with its indexes, then sqlite_master, and finally the page image is laid out from all
// the lists. Along the way the new content is compared with the stored file. The row and schema
// steps must therefore run before WriteImage, which combines their findings with the meta values
// to decide whether the file is unchanged.
bool IsInternalName(const std::string& name)
{
    return FoldName(name.substr(0, 7)) == "sqlite_";
}

// The columns of a declared index, as positions in its table, and whether it is unique.
bool ReadIndex(sqlite3* db, const std::string& database, const PlannedObject& index, const std::string& table,
               IndexTarget& target, std::string& error)
{
    bool indexesColumns = true;
    const bool read = EachRow(db, "PRAGMA " + QuoteName(database) + ".index_info(" + QuoteName(index.workingName) + ")", error,
                              [&](sqlite3_stmt* row) {
        const int column = sqlite3_column_int(row, 1);
        // SQLite reports a negative column number for the rowid or an expression, neither of which
        // is a position in the table.
        indexesColumns = indexesColumns && column >= 0;
        target.columns.push_back(column);
        return true;
    }) && EachRow(db, "PRAGMA " + QuoteName(database) + ".index_list(" + QuoteName(table) + ")", error,
                   [&](sqlite3_stmt* row) {
        if (ColumnText(row, 1) == index.workingName)
            target.unique = sqlite3_column_int(row, 2) != 0;
        return true;
    });
    // Testing read first keeps the message of a failed query from being replaced by this one.
    if (read && (!indexesColumns || target.columns.empty())) {
        error = "index " + index.name + " cannot be stored in a version 2 database: it does not index plain columns";
        return false;
    }
    return read;
}

// An owned copy of a stored row, needed because the reader's record view is reused for the next
// row.
struct StoredEntry {
    int32_t rowid;
    std::string record;
};

// Compares position by position and byte by byte, so a changed order, rowid or encoding counts as
// a difference just as changed text does.
bool SameEntries(const std::vector<StoredEntry>& stored, const BtreeEntries& written)
{
    if (stored.size() != written.Count())
        return false;
    for (size_t i = 0; i < stored.size(); ++i) {
        std::string key;
        AppendRowKey(key, stored[i].rowid);
        if (written.Key(i) != key || written.Data(i) != stored[i].record)
            return false;
    }
    return true;
}

// Good for one Build: the plan, the entry lists and the reader's record of used pages all belong
// to a single save. The source and the result are held by reference and must outlive it.
class FileBuilder {
public:
    FileBuilder(const SaveSource& source, SavedFile& saved)
        : m_source(source), m_saved(saved), m_reader(*source.stored)
    {
    }

    bool Build(std::string& error)
    {
        std::vector<WorkingObject> working;
        if (!m_reader.ReadMaster(m_storedRows, error) || !ReadWorkingObjects(m_source.db, m_source.texts, working, error, m_source.database)
            || !PlanSchema(m_storedRows, working, *m_source.loaded, m_source.vacuum, m_plan, error))
            return false;
        // Sized once, before any table is written, because table targets, index targets and the
        // final image contents all hold pointers to its elements.
        m_trees.resize(m_plan.size());
        for (size_t i = 0; i < m_plan.size(); ++i) {
            if (m_plan[i].type == "index" && m_plan[i].table < 0) {
                error = "index " + m_plan[i].name + " cannot be stored: its table " + m_plan[i].tableName + " is missing";
                return false;
            }
            // Indexes are not written on their own turn; WriteTable fills their lists along with
            // their table's, wherever they stand in the plan.
            if (m_plan[i].type == "table" && !WriteTable(i, error))
                return false;
        }
        BtreeEntries master;
        if (!WriteMaster(master, error))
            return false;
        return WriteImage(master, error);
    }

private:
    bool WriteTable(size_t position, std::string& error)
    {
        const PlannedObject& table = m_plan[position];
        TableTarget target;
        target.database = m_source.database;
        target.workingName = table.workingName;
        target.definition = &table.definition;
        target.entries = &m_trees[position];
        // Declared at this level because the target keeps a pointer to it until WriteTableRows
        // returns.
        TableDef storedDefinition;
        if (table.rowsFrom) {
            std::string problem;
            if (!ParseTableDef(table.rowsFrom->sql, storedDefinition, problem)) {
                error = "table " + table.name + ": its stored text cannot be read: " + problem;
                return false;
            }
            target.storedRoot = table.rowsFrom->rootPage;
            target.storedDefinition = &storedDefinition;
            // Rows count as the stored ones only if the plan marks the table stored and unchanged
            // and it was not rebuilt. The rebuilt set is keyed by folded name, while the change
            // lookup below uses the working name as it is.
            target.sameRows = table.stored && table.unchanged
                && m_source.rebuiltTables->count(FoldName(table.workingName)) == 0;
        }
        const auto changed = m_source.changes->Rows(m_source.database).find(table.workingName);
        if (changed != m_source.changes->Rows(m_source.database).end())
            target.changedRows = &changed->second;
        // A missing change list and an empty one mean the same here: no row was touched.
        const bool rowsAsStored = target.sameRows && (!target.changedRows || target.changedRows->empty());
        for (size_t i = 0; i < m_plan.size(); ++i) {
            const PlannedObject& index = m_plan[i];
            if (index.type != "index" || index.table != int(position))
                continue;
            IndexTarget indexTarget;
            indexTarget.name = index.name;
            indexTarget.entries = &m_trees[i];
            if (index.hasSql) {
                if (!ReadIndex(m_source.db, m_source.database, index, table.workingName, indexTarget, error))
                    return false;
            } else {
                // An automatic index has no SQL text to query by, so its columns come from the
                // plan, and it is always unique.
                indexTarget.columns = index.autoColumns;
                indexTarget.unique = true;
            }
            // The uniqueness check is left out only when both the index and the rows are as
            // stored. One changed row, or a new unique index over old rows, brings it back.
            indexTarget.checkUnique = indexTarget.unique && !(index.unchanged && rowsAsStored);
            target.indexes.push_back(std::move(indexTarget));
        }
        return WriteTableRows(m_reader, m_source.db, target, m_saved.reloadNeeded, m_rowsDiffer, error);
    }

    // Writes one row per planned object, with the fields in the order MasterRowOf reads them and
    // the root page as decimal text. It then reads the stored sqlite_master again to see whether
    // the schema differs. For an empty file the stored list stays empty, so any planned object
    // counts as a change.
    bool WriteMaster(BtreeEntries& master, std::string& error)
    {
        std::string record;
        for (const PlannedObject& object : m_plan) {
            const std::string root = object.HasTree() ? std::to_string(object.root) : "0";
            const RecordField fields[kMasterColumns] = {
                RecordField::Text(object.type), RecordField::Text(object.name), RecordField::Text(object.tableName),
                RecordField::Text(root), object.hasSql ? RecordField::Text(object.sql) : RecordField::Null()};
            record.clear();
            if (!AppendRecord(record, fields, kMasterColumns, error))
                return false;
            std::string key;
            AppendRowKey(key, object.rowid);
            // Entries go in by plan order, so the plan's rowids have to ascend without repeats;
            // BuildFileImage refuses the tree otherwise.
            master.Add(key, record);
        }
        // A reader of its own: each reader takes every page once.
        std::vector<StoredEntry> stored;
        if (!m_source.stored->IsEmpty()
            && !DatabaseReader(*m_source.stored).ReadTable(kMasterRoot, "sqlite_master", kMasterColumns, [&](int32_t rowid,
                                   const RecordView& row, std::string&) {
                stored.push_back({rowid, std::string(reinterpret_cast<const char*>(row.Data()), row.Size())});
                return true;
            }, error))
            return false;
        m_saved.schemaChanged = !SameEntries(stored, master);
        return true;
    }

    // Meta values come from the source if it supplies them, else from the stored file, else they
    // are zero. The cookie is raised after the comparison, so the raise itself never makes a file
    // look changed, and it is added as unsigned so that the largest value wraps instead of
    // overflowing.
    bool WriteImage(const BtreeEntries& master, std::string& error)
    {
        const FileImage& stored = *m_source.stored;
        ImageContents contents;
        contents.order = stored.IsEmpty() ? ByteOrder::Little : stored.Order();
        for (int i = 0; i < kMetaCount; ++i)
            contents.meta[i] = m_source.meta ? m_source.meta[i] : stored.IsEmpty() ? 0 : stored.Meta(i);
        // Set before the comparison, so a stored file with an older format number counts as
        // changed.
        contents.meta[1] = kFileFormat;
        bool sameMeta = !stored.IsEmpty();
        for (int i = 0; i < kMetaCount; ++i)
            sameMeta = sameMeta && contents.meta[i] == stored.Meta(i);
        // An empty file stays empty until something is made in it.
        m_saved.unchanged = stored.IsEmpty() ? m_plan.empty() && !m_source.meta && !m_source.vacuum
                                             : sameMeta && !m_saved.schemaChanged && !m_rowsDiffer && !m_source.vacuum;
        // Other programs reload their schema when the cookie moves; the 2.8 engine's VACUUM adds 1.
        if (m_saved.schemaChanged || m_source.vacuum)
            contents.meta[0] = int32_t(uint32_t(contents.meta[0]) + 1);
        // Non-root pages are numbered in the order of this list, so sqlite_master's come first,
        // then those of the tables and indexes in plan order.
        contents.trees.push_back({kMasterRoot, &master});
        for (size_t i = 0; i < m_plan.size(); ++i)
            if (m_plan[i].HasTree())
                contents.trees.push_back({m_plan[i].root, &m_trees[i]});
        // The image is built even when the file was found unchanged; the flag in m_saved is what
        // tells the two cases apart.
        return BuildFileImage(contents, m_saved.image, error);
    }

    const SaveSource& m_source;
    SavedFile& m_saved;
    bool m_rowsDiffer = false;  // some table's rows are not its stored ones
    // Opened without a damage log, so the first damage in the stored file makes the save fail
    // rather than drop rows.
    DatabaseReader m_reader;
    std::vector<MasterRow> m_storedRows;
    std::vector<PlannedObject> m_plan;  // points into m_storedRows
    std::vector<BtreeEntries> m_trees;  // by plan position
};

} // namespace

bool ReadWorkingObjects(sqlite3* db, const SchemaTexts* texts, std::vector<WorkingObject>& objects,
                        std::string& error, const std::string& database)
{
    objects.clear();
    // The temp schema has its own table name. Ordering by rowid gives the objects in the order
    // they were created.
    const std::string query = "SELECT type, name, tbl_name, sql, rootpage FROM "
        + (database == "temp" ? std::string("temp.sqlite_temp_master") : QuoteName(database) + ".sqlite_master")
        + " ORDER BY rowid";
    return EachRow(db, query, error, [&](sqlite3_stmt* row) {
        WorkingObject object{ColumnText(row, 0), ColumnText(row, 1), ColumnText(row, 2), ColumnText(row, 3),
                             sqlite3_column_int64(row, 4)};
        if (texts) {
            // The map leads from the SQL text in the working database to the text to use in its
            // place; SQL without an entry is kept as it is.
            const auto stored = texts->find(object.sql);
            if (stored != texts->end())
                object.sql = stored->second;
        }
        const bool known = object.type == "table" || object.type == "index" || object.type == "view"
            || object.type == "trigger";
        // Automatic indexes have NULL for their SQL and are left out here, as are SQLite's own
        // objects such as sqlite_sequence.
        if (known && sqlite3_column_type(row, 3) != SQLITE_NULL && !IsInternalName(object.name))
            objects.push_back(std::move(object));
        return true;
    });
}

bool BuildSavedFile(const SaveSource& source, SavedFile& saved, std::string& error)
{
    // Clears flags and image bytes of an earlier save, since the builder sets some fields only on
    // certain paths.
    saved = SavedFile();
    return FileBuilder(source, saved).Build(error);
}

} // namespace v2
