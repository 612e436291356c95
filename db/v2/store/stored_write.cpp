// The one writer of a row of a stored table: every INSERT, UPDATE and DELETE of a
// version-2 file goes through here, with the 2.8 engine's rules for NOT NULL, UNIQUE,
// the INTEGER PRIMARY KEY, defaults and conflict clauses, and its triggers fired
// around the change (see stored_module.h).
#include "db/v2/store/stored_module.h"

#include <algorithm>
#include <vector>

#include "db/v2/btree/btree_edit.h"
#include "db/v2/records/number_text.h"
#include "db/v2/records/record_writer.h"
#include "db/v2/store/stored_rows.h"
#include "db/v2/store/stored_triggers.h"

namespace v2 {
namespace stored {

namespace {

// A value given to the table as the text the file stores; none for NULL.
bool StoredText(sqlite3_value* value, std::optional<std::string>& text, std::string& error)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        text.reset();
        return true;
    case SQLITE_INTEGER:
        text = IntegerText(sqlite3_value_int64(value));
        return true;
    case SQLITE_FLOAT:
        text = RealText(sqlite3_value_double(value));
        return true;
    default: {
        const char* bytes = static_cast<const char*>(sqlite3_value_blob(value));
        text = std::string(bytes ? bytes : "", size_t(sqlite3_value_bytes(value)));
        return CheckValue(*text, error);
    }
    }
}

// What a failed constraint does: the statement's clause when it names one, else the
// constraint's own, else ABORT.
Conflict Resolution(sqlite3* db, const StoredTables& tables, Conflict own)
{
    // Inside a trigger, the clause of the statement that fired it overrides the step's.
    if (tables.triggers && tables.triggers->Depth() > 0 && tables.triggers->OuterConflict() != Conflict::None)
        return tables.triggers->OuterConflict();
    switch (sqlite3_vtab_on_conflict(db)) {
    case SQLITE_ROLLBACK: return Conflict::Rollback;
    case SQLITE_FAIL: return Conflict::Fail;
    case SQLITE_IGNORE: return Conflict::Ignore;
    case SQLITE_REPLACE: return Conflict::Replace;
    default: break;
    }
    return tables.explicitConflict || own == Conflict::None ? Conflict::Abort : own;
}

// A row's fields as triggers see them.
TriggerRow TriggerRowOf(const TableDef& table, int64_t rowid, const RowFields& fields)
{
    TriggerRow row;
    row.rowid = rowid;
    row.rowidColumn = table.integerPrimaryKey;
    row.values.resize(table.columns.size());
    for (size_t c = 0; c < fields.size() && c < row.values.size(); ++c)
        if (!fields[c].empty() && int(c) != table.integerPrimaryKey)
            row.values[c] = fields[c].substr(0, fields[c].size() - 1);
    return row;
}

// The page the statement's scan found the row on, while it is still a page of the table.
uint32_t NotedPage(const Table& table, Pager& pager, int64_t rowid)
{
    const auto& pages = table.rowPages;
    if (pages.empty() || table.rowPagesReshapes != pager.ReshapeCount())
        return 0;
    const auto found = std::lower_bound(pages.begin(), pages.end(), std::make_pair(int32_t(rowid), uint32_t(0)));
    return found != pages.end() && found->first == rowid ? found->second : 0;
}

} // namespace

int Update(sqlite3_vtab* base, int argc, sqlite3_value** argv, sqlite3_int64* outRowid)
{
    Table& owner = *TableOf(base);
    StoredTables& tables = *owner.tables;
    Pager& pager = tables.Pages();
    const StoredTable* stored = Stored(base);
    if (!stored)
        return SQLITE_ERROR;
    const TableDef& table = stored->definition;
    std::string error;
    const bool isDelete = argc == 1;
    const bool isUpdate = !isDelete && sqlite3_value_type(argv[0]) != SQLITE_NULL;
    const TriggerEvent event = isDelete ? TriggerEvent::Delete : isUpdate ? TriggerEvent::Update : TriggerEvent::Insert;
    StoredTriggers* triggers = tables.triggers;
    const bool watched = triggers && triggers->Watches(tables.database, stored->name, event);
    // A DELETE that fires no trigger leaves its rows' index entries to go at its end;
    // any other change finds the trees whole.
    const bool deferred = isDelete && !watched && (!triggers || triggers->Depth() == 0);
    if (!deferred && !tables.RemoveWaiting(error))
        return Fail(base, error);
    // A row the statement leaves alone: SQLite 3 counted it as changed.
    auto skip = [&]() {
        if (!triggers || triggers->Depth() == 0)
            ++tables.skippedRows;
        *outRowid = sqlite3_last_insert_rowid(owner.db);
        return SQLITE_OK;
    };
    auto failed = [&](TriggerFailure failure) {
        if (failure == TriggerFailure::Rollback)
            tables.rollbackWanted = true;
        else if (failure == TriggerFailure::Fail)
            tables.keepStatement = !sqlite3_get_autocommit(owner.db);
        return Fail(base, error);
    };

    // The row being changed as it is now. One that is gone (a REPLACE or a trigger of
    // the same statement removed it) is passed over, as the 2.8 engine does.
    int64_t oldRowid = 0;
    RowFields oldFields;
    std::string oldRecord;
    EntryPlace oldPlace;  // of its entry in the table's tree
    if (isDelete || isUpdate) {
        bool found = false;
        if (!RowidOf(argv[0], oldRowid) || oldRowid < INT32_MIN || oldRowid > INT32_MAX)
            return skip();
        if (!ReadFields(pager, *stored, int32_t(oldRowid), found, oldFields, error, &oldRecord, &oldPlace,
                        NotedPage(owner, pager, oldRowid)))
            return Fail(base, error);
        if (!found)
            return skip();
    }
    std::vector<std::optional<std::string>> values(isDelete ? 0 : table.columns.size());
    std::vector<bool> changed(values.size(), true);
    for (size_t c = 0; c < values.size(); ++c) {
        // A column the UPDATE does not set keeps what the row holds.
        if (isUpdate && sqlite3_value_nochange(argv[2 + c])) {
            changed[c] = false;
            if (!oldFields[c].empty() && int(c) != table.integerPrimaryKey)
                values[c] = oldFields[c].substr(0, oldFields[c].size() - 1);
        } else if (!StoredText(argv[2 + c], values[c], error)) {
            return Fail(base, error);
        }
    }

    // The rowid: the INTEGER PRIMARY KEY's value, the rowid given, the old one, or a new one.
    const int alias = table.integerPrimaryKey;
    int64_t rowid = 0;
    bool chosen = false;
    if (isDelete) {
        rowid = oldRowid;
    } else if (alias >= 0 && changed[size_t(alias)] && values[size_t(alias)]) {
        if (!RowidOf(argv[2 + alias], rowid) || sqlite3_value_numeric_type(argv[2 + alias]) != SQLITE_INTEGER)
            return Fail(base, "datatype mismatch", SQLITE_MISMATCH);
    } else if (sqlite3_value_type(argv[1]) != SQLITE_NULL) {
        if (!RowidOf(argv[1], rowid))
            return Fail(base, "datatype mismatch", SQLITE_MISMATCH);
    } else if (isUpdate) {
        rowid = oldRowid;
    } else {
        chosen = true;  // after the BEFORE triggers, which may insert rows themselves
    }
    if (!chosen && !CheckRowid(rowid, error))
        return Fail(base, error, SQLITE_MISMATCH);

    if (watched) {
        const TriggerRow oldRow = TriggerRowOf(table, oldRowid, oldFields);
        TriggerRow newRow;
        newRow.rowid = chosen ? -1 : rowid;
        newRow.rowidColumn = alias;
        newRow.values = values;
        TriggerFailure failure = TriggerFailure::Abort;
        switch (triggers->Fire(owner.db, tables.database, stored->name, event, true, event == TriggerEvent::Insert ? nullptr : &oldRow,
                               isDelete ? nullptr : &newRow, changed, error, failure)) {
        case TriggerOutcome::Ignore:
            return skip();
        case TriggerOutcome::Failed:
            return failed(failure);
        case TriggerOutcome::Go:
            break;
        }
        // The triggers may have changed or removed the row.
        if (isDelete || isUpdate) {
            bool found = false;
            if (!ReadFields(pager, *stored, int32_t(oldRowid), found, oldFields, error, &oldRecord, &oldPlace))
                return Fail(base, error);
            if (!found)
                return skip();
            for (size_t c = 0; c < values.size(); ++c)
                if (!changed[c])
                    values[c] = oldFields[c].empty() || int(c) == alias
                        ? std::nullopt : std::optional<std::string>(oldFields[c].substr(0, oldFields[c].size() - 1));
        }
    }
    auto after = [&](const std::vector<std::optional<std::string>>& written) {
        if (!watched)
            return SQLITE_OK;
        const TriggerRow oldRow = TriggerRowOf(table, oldRowid, oldFields);
        TriggerRow newRow;
        newRow.rowid = rowid;
        newRow.rowidColumn = alias;
        newRow.values = written;
        TriggerFailure failure = TriggerFailure::Abort;
        const TriggerOutcome outcome = triggers->Fire(owner.db, tables.database, stored->name, event, false,
                                                      event == TriggerEvent::Insert ? nullptr : &oldRow,
                                                      isDelete ? nullptr : &newRow, changed, error, failure);
        return outcome == TriggerOutcome::Failed ? failed(failure) : SQLITE_OK;
    };

    if (isDelete) {
        if (!DeleteRow(pager, *stored, int32_t(oldRowid), error, &oldFields, &oldPlace, deferred ? &tables : nullptr))
            return Fail(base, error);
        return after({});
    }
    if (chosen) {
        int32_t fresh = 0;
        if (!NewRowid(pager, *stored, fresh, error))
            return Fail(base, error);
        rowid = fresh;
    }

    // Every check first, then the changes: a failed check changes nothing.
    bool ignore = false;
    std::vector<int32_t> replaced;
    auto resolve = [&](Conflict own, const std::string& message) {
        switch (Resolution(owner.db, tables, own)) {
        case Conflict::Ignore:
            ignore = true;
            return true;
        case Conflict::Replace:
            return true;
        case Conflict::Rollback:
            tables.rollbackWanted = true;
            break;
        case Conflict::Fail:
            tables.keepStatement = !sqlite3_get_autocommit(owner.db);
            break;
        default:
            break;
        }
        Fail(base, message, SQLITE_CONSTRAINT);
        return false;
    };
    for (size_t c = 0; c < values.size(); ++c) {
        const ColumnDef& column = table.columns[c];
        if (int(c) == alias || values[c] || !column.notNull)
            continue;
        const std::string message = stored->name + "." + column.name + " may not be NULL";
        // REPLACE puts the default in; without one it fails as ABORT does.
        if (Resolution(owner.db, tables, column.notNullConflict) == Conflict::Replace) {
            if (!column.hasDefault || column.defaultIsNull)
                return Fail(base, message, SQLITE_CONSTRAINT);
            values[c] = column.defaultValue;
            continue;
        }
        if (!resolve(column.notNullConflict, message))
            return SQLITE_CONSTRAINT;
    }
    if (!ignore && !chosen && (!isUpdate || rowid != oldRowid)) {
        RowFields ignored;
        bool taken = false;
        if (!ReadFields(pager, *stored, int32_t(rowid), taken, ignored, error))
            return Fail(base, error);
        if (taken) {
            if (!resolve(table.integerPrimaryKeyConflict, "PRIMARY KEY must be unique"))
                return SQLITE_CONSTRAINT;
            replaced.push_back(int32_t(rowid));
        }
    }
    RowFields fields(values.size());
    for (size_t c = 0; c < values.size(); ++c)
        if (values[c] && int(c) != alias)
            fields[c] = *values[c] + '\0';
    for (const StoredIndex& index : stored->indexes) {
        if (ignore || !index.unique)
            continue;
        bool hasNull = false;
        const std::string prefix = EntryKey(table, index, fields, int32_t(rowid), &hasNull, false);
        if (hasNull)
            continue;  // NULLs never make two keys the same
        std::vector<int32_t> holders;
        if (!Holders(pager, prefix, index, int32_t(rowid), isUpdate ? int32_t(oldRowid) : int32_t(rowid), holders,
                     error))
            return Fail(base, error);
        if (holders.empty())
            continue;
        if (!resolve(index.conflict, NotUnique(table, index)))
            return SQLITE_CONSTRAINT;
        replaced.insert(replaced.end(), holders.begin(), holders.end());
    }
    if (ignore)
        return skip();

    std::vector<RecordField> record(values.size());
    for (size_t c = 0; c < values.size(); ++c)
        record[c] = values[c] && int(c) != alias ? RecordField::Text(*values[c]) : RecordField::Null();
    std::string data;
    if (!AppendRecord(data, record.data(), record.size(), error))
        return Fail(base, error);
    *outRowid = rowid;
    // A row set to what it holds stays as it is: what changes nothing writes nothing.
    if (isUpdate && rowid == oldRowid && replaced.empty() && oldRecord == data)
        return after(values);
    // An updated row keeps the index entries whose keys stay the same; its record is
    // replaced where it is when its rowid stays.
    std::vector<bool> keptEntries(stored->indexes.size(), false);
    if (isUpdate) {
        for (size_t i = 0; i < stored->indexes.size(); ++i) {
            const StoredIndex& index = stored->indexes[i];
            // Columns stored as they were make the same key; others may too ("7" and "7.0").
            keptEntries[i] = rowid == oldRowid
                && std::all_of(index.columns.begin(), index.columns.end(),
                               [&](int c) { return fields[size_t(c)] == oldFields[size_t(c)]; });
            if (keptEntries[i])
                continue;
            const std::string oldKey = EntryKey(table, index, oldFields, int32_t(oldRowid));
            keptEntries[i] = oldKey == EntryKey(table, index, fields, int32_t(rowid));
            bool removed = false;
            if (!keptEntries[i] && !BtreeDelete(pager, index.root, oldKey, removed, error))
                return Fail(base, error);
        }
        bool removed = false;
        if (rowid != oldRowid && !BtreeDelete(pager, stored->root, RowKey(int32_t(oldRowid)), removed, error))
            return Fail(base, error);
    }
    for (int32_t other : replaced)
        if (!DeleteRow(pager, *stored, other, error))
            return Fail(base, error);
    if (!BtreeInsert(pager, stored->root, RowKey(int32_t(rowid)), data, error,
                     isUpdate && rowid == oldRowid ? &oldPlace : nullptr))
        return Fail(base, error);
    for (size_t i = 0; i < stored->indexes.size(); ++i)
        if (!keptEntries[i]
            && !BtreeInsert(pager, stored->indexes[i].root, EntryKey(table, stored->indexes[i], fields, int32_t(rowid)),
                            "", error))
            return Fail(base, error);
    return after(values);
}

} // namespace stored
} // namespace v2
