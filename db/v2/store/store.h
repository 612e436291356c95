// A version-2 database file and the SQLite 3 working copy that serves it: statements
// run on the working copy, whose tables are the file's b-trees read and changed page
// by page, and changes are written in place with the file's journal and locks. The
// rest of the program reaches the format layer through this header (and the rescue
// header): it also brings the helpers for SQL text and stored CREATE texts that the
// program uses. Plain C++: no GUI code, so tests and the command-line program use it too.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "db/v2/pages/file.h"
#include "db/v2/records/master_row.h"
#include "db/v2/sql/sql_query.h"
#include "db/v2/sql/sql_tokenizer.h"
#include "db/v2/sql/table_text.h"
#include "db/v2/store/progress.h"
#include "db/v2/store/working_copy.h"
#include "db/v2/translate/catalog.h"

struct sqlite3;
struct sqlite3_stmt;

namespace v2 {

struct WriteFaults;
struct ConvertOptions;


class Store {
public:
    Store();
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens a version-2 file (a missing or 0-byte one as an empty database) and
    // loads its schema into the working copy; readOnly: the file is never written, nor made when
    // missing. rescue: a damaged file is read for rescue (see rescue_open.h), read-only,
    // its journal left alone; Warnings() then say what was kept and lost. On failure
    // returns false with the reason in error.
    bool Open(const std::string& path, std::string& error, bool readOnly = false, bool rescue = false);

    // The working copy, the same for as long as the store lives.
    sqlite3* Handle() const;

    // Moves when the schema is read anew, or another program changed what was read,
    // so that callers can drop what they derived from before.
    unsigned Generation() const;

    // True when the file cannot be written (no permission, or a stored object the
    // working copy could not create); then nothing is ever written.
    bool IsReadOnly() const;

    // Why the file opened read-only, one line per reason; empty otherwise.
    const std::vector<std::string>& Warnings() const;

    // The table or view called name as its 2.8 text describes it (temporary ones
    // first); null when there is none. Valid until the next statement runs.
    const CatalogTable* FindTable(const std::string& name);

    // Starts running a SQL text of the 2.8 dialect; NextStatement then hands out what
    // the working copy runs for it, statement by statement. continuesRun: the text goes
    // on a run of texts that counts as one call of the 2.8 engine, whose change_count()
    // counts the rows every text of it changed; else the text is a run of its own.
    void BeginText(const std::string& sql, bool continuesRun = false);

    // Prepares the next statement to run on the working copy, null when the text
    // has no more. Before each statement of the text, outside a transaction and with
    // nothing unsaved, a file that another program changed since it was read is read
    // again (a hot journal rolled back first). False, with the 2.8 engine's message,
    // when the next statement cannot run; the text then stops.
    bool NextStatement(sqlite3_stmt** statement, std::string& error);

    // Takes back a statement NextStatement handed out, once run: the store keeps one it
    // may run again (see statement_cache.h) and finalizes the others.
    void Finish(sqlite3_stmt* statement);

    // The 2.8 engine's words for what SQLite 3 reported when the statement failed.
    std::string EngineError(const std::string& message);

    // The rows the statement that ran last changed (sqlite3_changes() but for the rows
    // a conflict clause skipped in a table served by its pages).
    int64_t StatementChanges() const;

    // Whether the rows the last prepared statement changes count as the statement's changes.
    bool CountsChanges() const;

    // With each prepared statement before it runs: false (and the reason) when it
    // must not run: a change to a file that is open read-only, ANALYZE, a VACUUM
    // inside a transaction.
    bool CheckStatement(sqlite3_stmt* statement, std::string& error);

    // True when the store carries the statement out itself and it must not run on the
    // working copy: a VACUUM of the file, whose SQLite 3 form may renumber rows, becomes
    // a compacting rewrite at the next save.
    bool RunsItself(sqlite3_stmt* statement);

    // After each statement that ran (succeeded: to its end): the change counts the 2.8
    // functions report, and what the statement leaves to finish, such as a version-3
    // copy by VACUUM INTO. False, with the reason, when that fails.
    bool AfterStatement(sqlite3_stmt* statement, bool succeeded, std::string& error);

    // Writes what the statements changed in each file's pages (and what a VACUUM makes)
    // when no transaction is open: under the write lock, only if the file still holds
    // what the pages were read from, in place with a rollback journal. On failure the
    // file keeps its content, its schema is read again from it, and error holds the reason.
    bool Save(std::string& error);

    // Where COPY ... FROM STDIN reads from; none: such a COPY is an error.
    void SetCopyInput(std::istream* input);

    // How long a statement waits for another program's lock on a file before it fails
    // with "database is locked"; 5 seconds unless set. For the files opened and attached later too.
    void SetTimeout(int milliseconds);

    // sqlite_master as the file holds it once saved: the stored CREATE texts and the
    // 2.8 names of automatic indexes, in order.
    bool ReadSchema(std::vector<MasterRow>& rows, std::string& error);

    // False, with what it lacks and why, when the working copy lacks a table of the
    // file, which work over it (named in the message) would leave out. A file read for
    // rescue holds what could be read: its warnings say what it lacks.
    bool HoldsEveryTable(const std::string& work, std::string& error) const;

    // Writes the database as a new version-3 file at path (see convert_v3.h); the
    // file open here and its journal are only read. report says what was written,
    // checked and changed.
    bool ConvertToVersion3(const std::string& path, const ConvertOptions& options, std::vector<std::string>& report,
                           std::string& error);

    // Who hears of long work (see progress.h): the load of Open, which a false answer
    // stops (Open then fails with kInterrupted, the file left as it was), and the loads
    // and saves that statements cause, which go on whatever the answer.
    void SetProgress(ProgressReport report);

    // Test hook: makes a step of the following saves fail.
    void SetWriteFaults(const WriteFaults& faults);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace v2
