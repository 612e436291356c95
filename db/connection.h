// The one connection to the open database file: the database (database.h) under a lock
// of its own, its texts as wxString for the window.
#pragma once

#include <atomic>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <wx/string.h>
#include <wx/thread.h>

#include "db/database.h"

class dbConnection;

// One column of a table or view, as the table-information pragma describes it.
struct dbColumnInfo {
    wxString m_name;
    wxString m_type;          // declared type text, empty when none
    wxString m_defaultValue;  // text of the DEFAULT clause, empty when none
    bool m_hasDefault = false;
    bool m_notNull = false;
    bool m_isRowidAlias = false;  // an INTEGER PRIMARY KEY: the column is the rowid
};

// The description of a table or view that FindTable returns: its columns in
// declaration order. Owned by the connection; callers only read it.
struct dbTableInfo {
    std::vector<dbColumnInfo> m_columns;
    bool m_isView = false;
    // The name its rows are addressed by: the first of rowid, _rowid_ and oid that no
    // column takes. Empty for a view, a table whose columns take all three, and a
    // version-3 table without a rowid.
    wxString m_rowid;

    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    // True when a column is called name (ASCII letters in either case, as the engines compare names).
    bool HasColumn(const wxString& name) const;
};

// Holds the connection's lock while it exists; the only way to reach the handle and
// the database.
class dbLock {
public:
    explicit dbLock(dbConnection* connection);
    ~dbLock();
    dbLock(const dbLock&) = delete;
    dbLock& operator=(const dbLock&) = delete;

    sqlite3* GetHandle() const;
    // The database itself, for work that runs many statements under the one lock (an
    // import).
    dbDatabase& GetDatabase() const;

private:
    dbConnection* m_connection;
    wxCriticalSection* m_lock;
};

class dbConnection {
public:
    explicit dbConnection(const wxString& name);
    ~dbConnection();
    dbConnection(const dbConnection&) = delete;
    dbConnection& operator=(const dbConnection&) = delete;

    // Opens the database file at the full path name, as dbDatabase::Open does. False
    // (and GetError) when it cannot be opened.
    bool Open(const wxString& name, bool readOnly = false, bool rescue = false);
    bool Close();
    bool IsOpen() const;

    // True when nothing may be written to the file.
    bool IsReadOnly() const;

    // True for a file of the version-2 format, whose values are all texts.
    bool IsVersion2() const { return m_database.IsVersion2(); }

    // True while a transaction begun by a statement (BEGIN) is open.
    bool InTransaction();
    // How the file's text is read and typed: the values, names and SQL texts that
    // pass between the program and the file (dbResult, FindTable). The default takes
    // the bytes as they are.
    void SetEncoding(const dbEncoding& encoding);
    const dbEncoding& GetEncoding() const { return m_database.GetEncoding(); }

    // True when the open file was read for rescue.
    bool IsRescued() const { return m_database.IsRescued(); }

    // True while another thread waits for the connection's lock: work that holds it
    // in the background (a count) gives way.
    bool IsWanted() const { return m_waiting.load() > 0; }

    // The reason of the last failed Open.
    const wxString& GetError() const { return m_error; }

    // True when the last Open failed on the file's content, of which a rescue open
    // may still read some.
    bool FailedOnDamage() const { return m_database.FailedOnDamage(); }

    // What the last Open had to say about the file besides failing, such as why a
    // version-2 file opened read-only; empty when nothing.
    wxString GetWarnings() const;

    // The table or view called name (temporary schema first, letter case ignored),
    // or none. Valid until the schema changes or the connection closes.
    const dbTableInfo* FindTable(const char* name);
    const dbTableInfo* FindTable(const wxString& name);

    // Where COPY ... FROM STDIN reads from (a version-2 file's COPY); none, the
    // default: such a COPY is an error. Kept for every file opened later.
    void SetCopyInput(std::istream* input);

    // How long a statement waits for another program's lock before it fails; 5 seconds
    // unless set. Kept for every file opened later.
    void SetTimeout(int milliseconds);
    // Writes the open version-2 database as a new version-3 file at path, checked
    // afterwards; keepTexts: columns get a declared type that keeps every value's
    // text. replace: a file at path may be replaced. The open file is only read.
    // report: what was written, checked and changed. False, with the reason, when
    // the copy cannot be made (path is then left as it was).
    bool ConvertToVersion3(const wxString& path, bool keepTexts, bool replace, std::vector<wxString>& report,
                           wxString& error);

    // The SQL dump of the open database (see sql_dump.h): for a version-2 file the
    // stored CREATE texts and quoted texts that rebuild the same stored texts.
    bool Dump(std::string& out, wxString& error);

    // Who hears of long work while it is set (see db/v2/progress.h): a version-2 file's
    // tables as they are read and its write-back, and every few thousand engine steps of a
    // statement, with an empty what (the same work goes on). A false answer stops an open
    // of a version-2 file (Open fails with "interrupted") and interrupts a statement (SQLite 3
    // rolls it back); writing a version-2 file back goes on whatever the answer. Kept for
    // every file opened later; none: nothing is told.
    void SetProgress(v2::ProgressReport report);

    // Between BeginBatch and EndBatch, changes to a version-2 file are written
    // back once, by EndBatch, instead of after each SQL text, and the texts are one
    // run of the 2.8 engine (see dbDatabase::BeginBatch).
    void BeginBatch();
    bool EndBatch(wxString& error);

private:
    friend class dbLock;
    friend class dbResult;

    sqlite3* CurrentHandle() const { return m_database.Handle(); }
    bool CacheIsCurrent(sqlite3* handle);

    dbDatabase m_database;
    wxCriticalSection m_lock;
    std::atomic<int> m_waiting{0};        // threads waiting in dbLock
    wxString m_error;

    std::map<std::string, std::unique_ptr<dbTableInfo>> m_tables;
    std::string m_tablesStamp;
};
