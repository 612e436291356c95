// One open database file, in bytes: a version-3 file through SQLite 3 itself, any other
// through the version-2 format layer. Runs SQL texts statement by statement and hands
// each statement's rows on as they are read, so that a result of any size passes in
// little memory. Texts pass in UTF-8 and are read and typed in the file's encoding.
//
// It takes no lock and needs nothing of wx: dbConnection adds its lock and wxString for
// the window; tabulon-sql uses it as it is, and so starts without loading wx.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "db/encoding.h"
#include "db/v2/store/store.h"

struct sqlite3;
struct sqlite3_stmt;
namespace v2 { class Store; }

// One row of a statement, valid while the sink takes it: per column the cell's bytes
// (none for NULL), each followed by a zero byte that is no part of it: a text in UTF-8,
// a BLOB's bytes as stored; with each cell's length in bytes and whether it is a BLOB
// (only a version-3 file holds them: every value of a version-2 file is a text).
struct dbRow {
    std::vector<const char*> m_cells;
    std::vector<size_t> m_lengths;
    std::vector<bool> m_blobs;
};

// Takes the rows of a SQL text while its statements run.
class dbRowSink {
public:
    enum class Answer {
        More,    // the next row, please
        Enough,  // no more rows of this statement: a query stops, a statement that
                 // writes runs to its end without handing them
        Fail,    // the text fails, with the error given
    };

    virtual ~dbRowSink() = default;

    // A statement that returns rows is about to be stepped: its column names.
    virtual void Columns(const std::vector<std::string>& names) = 0;

    // One row of it.
    virtual Answer Row(const dbRow& row, std::string& error) = 0;
};

class dbDatabase {
public:
    dbDatabase();
    ~dbDatabase();
    dbDatabase(const dbDatabase&) = delete;
    dbDatabase& operator=(const dbDatabase&) = delete;

    // Opens the database file at path; any file open before is closed first. Version-3
    // files are opened directly, everything else through the version-2 format layer.
    // readOnly: nothing is ever written to the file (and a missing one is not made).
    // rescue: a damaged version-2 file is read for rescue, read-only, keeping what can be
    // read (GetWarnings says what is lost); a version-3 file is opened read-only. False
    // (and GetError) when it cannot be opened.
    bool Open(const std::string& path, bool readOnly = false, bool rescue = false);
    void Close();

    bool IsOpen() const;
    bool IsReadOnly() const;
    bool IsVersion2() const { return m_v2 != nullptr; }
    bool IsRescued() const { return m_rescued; }
    bool InTransaction() const;

    // The reason of the last failed Open, and whether it, or a statement since, failed
    // on the file's content (a version-2 file is read as statements reach its pages).
    const std::string& GetError() const { return m_error; }
    bool FailedOnDamage() const { return m_failedOnDamage; }
    // What the last Open had to say about the file besides failing, a line each.
    std::string GetWarnings() const;

    void SetEncoding(const dbEncoding& encoding) { m_encoding = encoding; }
    const dbEncoding& GetEncoding() const { return m_encoding; }
    // Where COPY ... FROM STDIN reads from (none: such a COPY is an error), how long a
    // statement waits for another program's lock (5 seconds unless set), and who hears
    // of long work (db/v2/store/progress.h; also every few thousand engine steps of a
    // statement, whose false answer interrupts it): kept for every file opened later.
    void SetCopyInput(std::istream* input);
    void SetTimeout(int milliseconds);
    void SetProgress(v2::ProgressReport report);

    bool ConvertToVersion3(const std::string& path, bool keepTexts, bool replace, std::vector<std::string>& report,
                           std::string& error);
    bool Dump(std::string& out, std::string& error);

    // Between BeginBatch and EndBatch, changes to a version-2 file are written back
    // once, by EndBatch, instead of after each SQL text; and the texts run are one
    // run, as one call of the 2.8 engine: change_count() counts the rows all of them changed.
    void BeginBatch();
    bool EndBatch(std::string& error);

    // Runs every statement of sql in order, handing each one's rows to sink; false at
    // the first that fails (or that sink fails), with the engine's message in error.
    bool Run(const std::string& sql, dbRowSink& sink, std::string& error);

    // Rows inserted, changed or deleted by the last text Run.
    int GetChanges() const { return m_lastChanges; }

    // The SQLite 3 handle statements run on: the file's own, or the version-2 working
    // copy's (which a statement may replace). None while closed.
    sqlite3* Handle() const;
    v2::Store* Version2() const { return m_v2.get(); }

private:
    bool OpenFile(const std::string& path, bool readOnly, bool rescue);
    bool RunStored(const std::string& sql, dbRowSink& sink, std::string& error);
    bool NextStatement(const char*& tail, sqlite3_stmt** statement, std::string& error);
    void Finish(sqlite3_stmt* statement);
    std::string StatementError(sqlite3* handle);
    void NoteDamage(const std::string& error);
    bool CountsChanges() const;
    int64_t StatementChanges() const;
    bool CheckStatement(sqlite3_stmt* statement, std::string& error);
    bool RunsItself(sqlite3_stmt* statement);
    bool AfterStatement(sqlite3_stmt* statement, bool succeeded, std::string& error);
    bool AfterText(std::string& error);
    void WatchSteps();
    static int OnSteps(void* self);
    bool SaveVersion2(std::string& error);

    sqlite3* m_handle = nullptr;          // a version-3 file opened directly
    std::unique_ptr<v2::Store> m_v2;      // a version-2 file and its working copy
    std::string m_error;
    bool m_failedOnDamage = false;
    std::string m_remark;                 // about the open file, besides the format layer's warnings
    int m_batchDepth = 0;
    int m_batchTexts = 0;                 // texts run since the outermost BeginBatch
    int m_lastChanges = 0;
    std::istream* m_copyInput = nullptr;
    int m_timeout = 5000;
    bool m_rescued = false;
    dbEncoding m_encoding;
    v2::ProgressReport m_progress;
    bool m_writingBack = false;           // a version-2 file is written: no answer stops it
};
