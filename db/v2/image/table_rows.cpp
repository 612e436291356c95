// The entries of one table and its indexes for a whole-image save (see table_rows.h).
#include "db/v2/image/table_rows.h"

#include <algorithm>
#include <cstring>
#include <sqlite3.h>

#include "db/v2/pages/format.h"
#include "db/v2/records/index_key.h"
#include "db/v2/records/number_text.h"
#include "db/v2/records/record_writer.h"
#include "db/v2/store/sql_query.h"
#include "db/v2/sql/sql_tokenizer.h"

namespace v2 {

namespace {

// A table's columns as the working copy holds them.
struct WorkingColumns {
    // Kept in table_info order, which is also the order of SELECT *, so a position here is a
    // cell's position in a row.
    std::vector<std::string> names;
    int rowidAlias = -1;  // SQLite 3's INTEGER PRIMARY KEY column
};

bool ReadColumns(sqlite3* db, const std::string& database, const std::string& table, WorkingColumns& columns,
                 std::string& error)
{
    int keyColumns = 0, keyColumn = -1;
    bool keyIndex = false;
    const bool read = EachRow(db, "PRAGMA " + QuoteName(database) + ".table_info(" + QuoteName(table) + ")", error, [&](sqlite3_stmt* row) {
        columns.names.push_back(ColumnText(row, 1));
        // Field 5 is the column's place in the primary key, counted from 1, and 0 outside it.
        // PRIMARY KEY(a, b) therefore counts two columns and gives no alias.
        if (sqlite3_column_int(row, 5) > 0) {
            ++keyColumns;
            keyColumn = int(columns.names.size()) - 1;
        }
        return true;
    }) && EachRow(db, "PRAGMA " + QuoteName(database) + ".index_list(" + QuoteName(table) + ")", error,
                 [&](sqlite3_stmt* row) {
        // Field 3 is the index's origin: "pk" for one made by a PRIMARY KEY, as opposed to a
        // UNIQUE clause or a CREATE INDEX.
        keyIndex = keyIndex || ColumnText(row, 3) == "pk";
        return true;
    });
    // A one-column key is the rowid exactly when SQLite 3 made no index for it.
    if (keyColumns == 1 && !keyIndex)
        columns.rowidAlias = keyColumn;
    return read;
}

// How to name the rowid of the table in SQL; empty when its columns hide every name.
std::string RowidName(const WorkingColumns& columns)
{
    // A declared column called rowid wins over the built-in name and would yield its own values,
    // so a name that a column uses is passed over.
    for (const char* candidate : {"_rowid_", "rowid", "oid"}) {
        bool taken = false;
        for (const std::string& name : columns.names)
            taken = taken || SameName(name, candidate);
        if (!taken)
            return candidate;
    }
    // With all three names taken, an INTEGER PRIMARY KEY column still reads as the rowid under its
    // own name.
    return columns.rowidAlias >= 0 ? QuoteName(columns.names[size_t(columns.rowidAlias)]) : "";
}

// Whether a cell of the working copy holds the text (NULL when none) a field stores.
bool Holds(sqlite3_value* value, const char* text, size_t size)
{
    // The type must match as well as the bytes: an integer 5 does not hold the stored text "5", so
    // its cell is written anew and a reload is asked for.
    if (sqlite3_value_type(value) != (text ? SQLITE_TEXT : SQLITE_NULL))
        return false;
    // The sizes are compared first, and an empty text skips memcmp because its data pointer may be
    // null.
    return !text
        || (size_t(sqlite3_value_bytes(value)) == size && (size == 0 || std::memcmp(sqlite3_value_text(value), text, size) == 0));
}

// Merges two streams in ascending rowid order, the file's rows and the working copy's, into the
// entries of the table and its indexes. It keeps references to the target and both flags, so these
// must outlive it. One writer serves one table and one call of Write.
class RowWriter {
public:
    RowWriter(sqlite3* db, const TableTarget& target, bool& reloadNeeded, bool& differs)
        : m_db(db), m_target(target), m_definition(*target.definition),
          m_reloadNeeded(reloadNeeded), m_differs(differs)
    {
    }

    // next is the first working row not yet written. With stored rows 1, 2, 4 and working rows 1,
    // 3, 4, row 1 is paired, stored 2 finds next at 3 and counts as deleted, 3 is added without a
    // stored record before 4, and 4 is paired.
    bool Write(DatabaseReader& reader, std::string& error)
    {
        if (!Prepare(error))
            return false;
        bool more = false;
        int64_t next = 0;
        if (!Advance(more, next, error))
            return false;
        // A new table has no stored root, so its rows are left to the loop at the end.
        if (m_target.storedRoot) {
            const bool read = reader.ReadTable(m_target.storedRoot, "table " + m_target.workingName,
                                               m_target.storedDefinition->columns.size(),
                                               [&](int32_t rowid, const RecordView& record, std::string& reason) {
                while (more && next < rowid)
                    if (!AddRow(next, nullptr, reason) || !Advance(more, next, reason))
                        return false;
                if (more && next == rowid)
                    return AddRow(next, &record, reason) && Advance(more, next, reason);
                m_differs = true;  // a row statements deleted
                return true;
            }, error);
            if (!read)
                return false;
        }
        // What remains lies beyond the last stored rowid, or is the whole of a new table.
        while (more)
            if (!AddRow(next, nullptr, error) || !Advance(more, next, error))
                return false;
        return Finish(error);
    }

private:
    // Must succeed before the first Advance or AddRow: it opens both queries and sizes the vectors
    // they index by column or by index.
    bool Prepare(std::string& error)
    {
        const std::string what = "table " + m_target.workingName;
        if (!ReadColumns(m_db, m_target.database, m_target.workingName, m_columns, error))
            return false;
        // Cells, definitions and index columns are matched by position alone, so a different count
        // would pair a value with the wrong column or run past the end.
        if (m_columns.names.size() != m_definition.columns.size()) {
            error = what + " cannot be written: its text declares " + std::to_string(m_definition.columns.size())
                + " columns where the working copy has " + std::to_string(m_columns.names.size());
            return false;
        }
        const std::string rowid = RowidName(m_columns);
        if (rowid.empty()) {
            error = what + " cannot be written: its columns named _rowid_, rowid and oid hide the rowid";
            return false;
        }
        // Each column of the stored record that a column written takes its bytes from.
        // By name, else (a renamed column) at the same place; a cell's stored bytes are
        // taken only where they hold its text, so a wrong guess costs nothing.
        m_storedColumn.assign(m_columns.names.size(), -1);
        if (m_target.storedRoot) {
            const std::vector<ColumnDef>& stored = m_target.storedDefinition->columns;
            std::vector<bool> taken(stored.size(), false);
            // The stored primary key column counts as taken from the start: its cell is NULL in
            // the record, the value being the rowid, so it has no bytes to offer another column.
            for (size_t s = 0; s < stored.size(); ++s)
                taken[s] = int(s) == m_target.storedDefinition->integerPrimaryKey;
            // The pass by name covers all columns before the pass by place begins, so that a guess
            // by place cannot take a column another one matches by name. Stored (a, b, c) against
            // working (a, x, c) pairs a and c by name, then x with b.
            for (size_t c = 0; c < m_columns.names.size(); ++c)
                for (size_t s = 0; s < stored.size(); ++s)
                    if (!taken[s] && m_storedColumn[c] < 0 && SameName(stored[s].name, m_columns.names[c])) {
                        m_storedColumn[c] = int(s);
                        taken[s] = true;
                    }
            for (size_t c = 0; c < m_columns.names.size() && c < stored.size(); ++c)
                if (m_storedColumn[c] < 0 && !taken[c]) {
                    m_storedColumn[c] = int(c);
                    taken[c] = true;
                }
        }
        m_texts.resize(m_columns.names.size());
        m_fields.resize(m_columns.names.size());
        m_uniqueKeys.resize(m_target.indexes.size());
        const std::string table = QuoteName(m_target.database) + "." + QuoteName(m_target.workingName);
        // The first query only lists rowids, in the ascending order the merge depends on. The
        // second fetches one row by its rowid and is run just for rows whose record has to be
        // built.
        return m_rowids.Prepare(m_db, "SELECT " + rowid + " FROM " + table + " ORDER BY " + rowid, error)
            && m_row.Prepare(m_db, "SELECT * FROM " + table + " WHERE " + rowid + " = ?1", error);
    }

    // Moves to the next working rowid. At the end it returns true with more false and leaves next
    // as it was; false means an SQLite error.
    bool Advance(bool& more, int64_t& next, std::string& error)
    {
        const int rc = sqlite3_step(m_rowids.Get());
        more = rc == SQLITE_ROW;
        if (more)
            next = sqlite3_column_int64(m_rowids.Get(), 0);
        else if (rc != SQLITE_DONE)
            error = sqlite3_errmsg(m_db);
        return more || rc == SQLITE_DONE;
    }

    // A null changedRows means that no row is known to be changed.
    bool IsChanged(int64_t rowid) const
    {
        return m_target.changedRows && m_target.changedRows->count(rowid) > 0;
    }

    // The row of the working copy, and the stored record of the same rowid if the file has one.
    bool AddRow(int64_t rowid, const RecordView* stored, std::string& error)
    {
        int64_t key = rowid;
        m_record.clear();
        // A record is copied whole only if the file has the row, the table's rows still line up
        // and no statement touched this one. Otherwise it is built and compared, so an update that
        // ends in the same bytes does not set m_differs.
        if (stored && m_target.sameRows && !IsChanged(rowid))
            m_record.assign(reinterpret_cast<const char*>(stored->Data()), stored->Size());
        else if (!BuildRecord(rowid, stored, key, error))
            return false;
        else if (!stored || m_record.size() != stored->Size()
                 || std::memcmp(m_record.data(), stored->Data(), stored->Size()) != 0)
            m_differs = true;
        // This has to come before the casts to int32_t below, which would cut a larger key down to
        // some other row's number.
        if (!CheckRowid(key, error)) {
            error = "table " + m_target.workingName + ": " + error;
            return false;
        }
        // The key changes only where the 2.8 primary key is an ordinary column to SQLite 3. A row
        // with rowid 1 and the value 7 in that column goes under key 7, which may break the
        // ascending order, so Finish sorts again.
        if (key != rowid) {
            m_differs = true;
            m_moved = true;
            m_reloadNeeded = true;  // the working copy is to hold the row under its key
        }
        std::string rowKey;
        AppendRowKey(rowKey, int32_t(key));
        m_target.entries->Add(rowKey, m_record);
        // Index keys are taken from the finished record, so copied and newly built rows go the
        // same way.
        AddIndexKeys(int32_t(key));
        return true;
    }

    // Fetches the row and encodes its cells into m_record. key comes in as the rowid, and
    // BuildField may replace it.
    bool BuildRecord(int64_t rowid, const RecordView* stored, int64_t& key, std::string& error)
    {
        sqlite3_stmt* row = m_row.Get();
        const int rc = sqlite3_bind_int64(row, 1, rowid) == SQLITE_OK ? sqlite3_step(row) : SQLITE_MISUSE;
        bool ok = rc == SQLITE_ROW;
        if (!ok)
            error = rc == SQLITE_DONE ? "table " + m_target.workingName + ": row " + std::to_string(rowid) + " went missing"
                                      : std::string(sqlite3_errmsg(m_db));
        for (size_t c = 0; ok && c < m_fields.size(); ++c)
            ok = BuildField(row, c, stored, key, error);
        ok = ok && AppendRecord(m_record, m_fields.data(), m_fields.size(), error);
        // Done on failure too, since SQLite refuses to bind a parameter of a statement that has
        // been stepped and not reset.
        sqlite3_reset(row);
        return ok;
    }

    // Tries three sources in turn: the rowid for the primary key column, the stored bytes if they
    // still hold the value, and last a new text.
    bool BuildField(sqlite3_stmt* row, size_t c, const RecordView* stored, int64_t& key, std::string& error)
    {
        sqlite3_value* value = sqlite3_column_value(row, int(c));
        const int type = sqlite3_value_type(value);
        if (int(c) == m_definition.integerPrimaryKey) {
            // The 2.8 engine's rowid alias is stored NULL; where SQLite 3 holds it as a
            // column of its own, its value is the rowid.
            m_fields[c] = RecordField::Null();
            // Here the value is the rowid itself, which key already holds.
            if (int(c) == m_columns.rowidAlias)
                return true;
            if (type == SQLITE_INTEGER) {
                key = sqlite3_value_int64(value);
                return true;
            }
            if (type == SQLITE_NULL) {
                m_reloadNeeded = true;  // the file gives it the rowid
                return true;
            }
            error = "datatype mismatch";
            return false;
        }
        const int storedColumn = m_storedColumn[c];
        if (stored && storedColumn >= 0) {
            const StoredField& field = stored->Field(size_t(storedColumn));
            const char* text = field.IsNull() ? nullptr : stored->Text(size_t(storedColumn));
            const size_t size = field.IsNull() ? 0 : stored->TextSize(size_t(storedColumn));
            // Equal content keeps the file's own bytes for the cell, even in a row where other
            // cells changed.
            if (Holds(value, text, size)) {
                m_fields[c] = field.IsNull() ? RecordField::Null()
                    : RecordField::Stored({reinterpret_cast<const char*>(stored->Raw(size_t(storedColumn))), field.size});
                return true;
            }
        }
        std::string& text = m_texts[c];
        switch (type) {
        case SQLITE_NULL:
            m_fields[c] = RecordField::Null();
            return true;
        case SQLITE_INTEGER:
            text = IntegerText(sqlite3_value_int64(value));
            break;
        case SQLITE_FLOAT:
            text = RealText(sqlite3_value_double(value));
            break;
        // Text and blobs are both taken byte for byte. SQLite returns a null pointer for an empty
        // blob, hence the fallback to "".
        default: {
            const int bytes = sqlite3_value_bytes(value);
            const char* data = static_cast<const char*>(sqlite3_value_blob(value));
            text.assign(data ? data : "", size_t(bytes));
            break;
        }
        }
        m_fields[c] = RecordField::Text(text);
        // A number or blob a statement of another dialect stored: the working copy
        // holds it as the text written once the file is read again.
        if (type != SQLITE_TEXT)
            m_reloadNeeded = true;
        return true;
    }

    // Builds one key per index: its columns in index order, then the rowid, which keeps entries
    // with equal columns apart.
    void AddIndexKeys(int32_t rowid)
    {
        for (size_t i = 0; i < m_target.indexes.size(); ++i) {
            const IndexTarget& index = m_target.indexes[i];
            m_key.clear();
            bool hasNull = false;
            for (int column : index.columns) {
                // The record holds NULL for this column, so the number comes from the rowid. It
                // also does not count as a NULL in the uniqueness check.
                if (column == m_definition.integerPrimaryKey) {
                    AppendIndexKeyNumber(m_key, double(rowid));
                    continue;
                }
                const std::string_view field = RecordFieldBytes(m_record, m_fields.size(), size_t(column));
                hasNull = hasNull || field.empty();
                AppendIndexKeyField(m_key, field, m_definition.columns[size_t(column)].isText);
            }
            // NULLs never make two keys the same.
            if (index.checkUnique && !hasNull)
                m_uniqueKeys[i].push_back(m_key);
            // Added only after the copy for the uniqueness check was made; with the rowid in it,
            // no two of those copies could be equal.
            AppendRowKey(m_key, rowid);
            index.entries->Add(m_key);
        }
    }

    bool Finish(std::string& error)
    {
        // Rows were added in order of their working rowids, so sorting is needed only if one got
        // another key. Two rows that both hold 7 in the primary key column then have equal keys
        // and fail the strict order.
        if (m_moved) {
            m_target.entries->Sort();
            if (!m_target.entries->IsStrictlyAscending()) {
                error = "PRIMARY KEY must be unique";
                return false;
            }
        }
        for (size_t i = 0; i < m_target.indexes.size(); ++i) {
            const IndexTarget& index = m_target.indexes[i];
            // Index entries arrive in rowid order, not key order, so they need sorting in any
            // case.
            index.entries->Sort();
            std::vector<std::string>& keys = m_uniqueKeys[i];
            std::sort(keys.begin(), keys.end());
            // Sorting has put equal keys next to each other, so comparing neighbours finds every
            // duplicate.
            if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) {
                error = NotUnique(index);
                return false;
            }
        }
        return true;
    }

    // An index on a and b gives "columns a, b are not unique", one on a alone "column a is not
    // unique", each followed by the reason.
    std::string NotUnique(const IndexTarget& index) const
    {
        std::string names;
        for (int column : index.columns)
            names += (names.empty() ? "" : ", ") + m_definition.columns[size_t(column)].name;
        return std::string(index.columns.size() > 1 ? "columns " : "column ") + names
            + (index.columns.size() > 1 ? " are" : " is")
            + " not unique: a version 2 database takes numbers of equal value, such as 100 and 1e2, for one key";
    }

    sqlite3* m_db;
    const TableTarget& m_target;
    const TableDef& m_definition;
    // This flag and the next are only ever set to true here, never cleared, so the caller chooses
    // their starting value and can gather several tables in one pair.
    bool& m_reloadNeeded;
    bool& m_differs;

    WorkingColumns m_columns;
    // For each working column, the position of its source in the stored record, or -1 if it has
    // none.
    std::vector<int> m_storedColumn;
    PreparedQuery m_rowids;
    PreparedQuery m_row;
    // One buffer per column, so that each new text stays in place until the whole record is
    // encoded.
    std::vector<std::string> m_texts;
    std::vector<RecordField> m_fields;
    std::string m_record;
    std::string m_key;
    // For each index, the keys without rowids; filled only where checkUnique is set, and without
    // keys that contain a NULL.
    std::vector<std::vector<std::string>> m_uniqueKeys;
    bool m_moved = false;  // a row's key is not its working-copy rowid
};

} // namespace

bool WriteTableRows(DatabaseReader& reader, sqlite3* db, const TableTarget& target, bool& reloadNeeded,
                    bool& differs, std::string& error)
{
    return RowWriter(db, target, reloadNeeded, differs).Write(reader, error);
}

} // namespace v2
