// File > Execute and the Execute button.
#include "sql/execute.h"

#include <wx/notebook.h>
#include <wx/textctrl.h>

#include "app/command_run.h"
#include "app/frame.h"
#include "app/pane_focus.h"
#include "app/globals.h"
#include "app/progress_display.h"
#include "db/connection.h"
#include "db/result.h"
#include "db/text.h"
#include "grid/data_grid.h"
#include "grid/undo_history.h"
#include "schema/detail_pages.h"
#include "schema/tables_list.h"
#include "sql/history.h"
#include "sql/sql_editor.h"
#include "sql/statements.h"

namespace {

wxString ErrorReport(const wxString& error)
{
    return "Error: " + error;
}

void AddLine(wxString& report, const wxString& line)
{
    report += (report.empty() ? "" : "\n") + line;
}

wxString Capitalised(const wxString& word)
{
    return word.Left(1).Upper() + word.Mid(1);
}

// What a statement that ran did: the object it made or dropped, or how many rows it changed.
wxString StatementReport(const dbSchemaChange& change, bool schemaChanged, int changes)
{
    if (change.m_kind.empty())
        return wxString::Format("%d rows effected.", changes);
    const wxString object = Capitalised(change.m_kind) + " '" + change.m_name + "'";
    if (!schemaChanged)
        return object + (change.m_creates ? " was there already." : " was not there.");
    return object + (change.m_creates ? " created." : " dropped.");
}

// statement: the one the run was cancelled at, from 1; interrupted: while it ran.
wxString CancelReport(size_t statement, size_t count, bool interrupted, bool endedTransaction)
{
    if (!interrupted)
        return statement == count ? wxString::Format("Cancelled: statement %zu of %zu did not run.", statement, count)
                                  : wxString::Format("Cancelled: statements %zu to %zu did not run.", statement, count);
    wxString text = wxString::Format("Cancelled: statement %zu of %zu was interrupted and rolled back", statement, count);
    text += statement == count ? "." : "; the ones after it did not run.";
    // SQLite 3 rolls back the whole transaction of an interrupted change.
    if (endedTransaction)
        text += " The open transaction was rolled back with it.";
    return text;
}

} // namespace

std::string SchemaStamp(dbConnection* connection)
{
    dbResult result(connection);
    if (!result.Query("SELECT type,name,tbl_name,sql FROM sqlite_master ORDER BY type,name"))
        return dbBytes("Error: " + result.GetError());
    // The stored bytes, each value ended by a separator no CREATE text holds.
    std::string stamp;
    for (int r = 0; r < result.GetRowCount(); ++r)
        for (int c = 0; c < result.GetColumnCount(); ++c) {
            const char* cell = result.GetCell(r, c);
            stamp += cell ? std::string(cell) + '\x1f' : std::string("\x1e");
        }
    return stamp;
}

dbRunReport RunStatements(dbConnection* connection, const wxString& text, int rowLimit, const dbRunProgress& progress)
{
    dbRunReport report;
    const std::vector<dbStatement> statements = SplitStatementsAt(text);
    const size_t count = statements.size();
    const std::string schemaBefore = SchemaStamp(connection);
    wxString writing = "Writing the changes";
    connection->BeginBatch();
    for (size_t i = 0; i < count; ++i) {
        const std::string doing = dbBytes(wxString::Format("Running statement %zu of %zu", i + 1, count));
        auto goOn = [&] { return !progress.m_report || progress.m_report(doing, i, count); };
        if (!goOn()) {
            report.m_failed = true;
            AddLine(report.m_messages, CancelReport(i + 1, count, false, false));
            break;
        }
        const wxString& statement = statements[i].m_text;
        const dbStatementClass marks = ClassifyStatement(statement);
        report.m_clearsTable |= marks.m_clearsTable;
        report.m_schemaChanged |= marks.m_schemaChanged;
        report.m_recognised |= marks.m_recognised;
        report.m_changesData |= !IsPlainQuery(statement);
        const bool last = i + 1 == count;

        // Only the rows of a last query are wanted. Any other statement keeps
        // none: a query stops reading at its first row, a statement that changes
        // data still runs to its end. A failure is judged by the outcome, so one
        // without a message still counts.
        auto result = std::make_unique<dbResult>(connection);
        const bool inTransaction = connection->InTransaction();
        const dbSchemaChange change = SchemaChangeOf(statement);
        const std::string schemaBeforeStatement = change.m_kind.empty() ? std::string() : SchemaStamp(connection);
        const bool ran = result->Query(statements[i].RunText(), last && marks.m_isQuery ? rowLimit : 0);
        // A statement that failed once the run was cancelled was interrupted.
        if (!ran && !goOn()) {
            report.m_failed = true;
            report.m_failedAt = long(statements[i].m_start);
            AddLine(report.m_messages, CancelReport(i + 1, count, true, inTransaction && !connection->InTransaction()));
            break;
        }
        if (!ran) {
            if (!report.m_failed)
                report.m_failedAt = long(statements[i].m_start);
            report.m_failed = true;
            AddLine(report.m_messages, ErrorReport(result->GetError()));
        } else if (!marks.m_isQuery) {
            const bool schemaChanged = !change.m_kind.empty() && SchemaStamp(connection) != schemaBeforeStatement;
            AddLine(report.m_messages, StatementReport(change, schemaChanged, result->GetChanges()));
            if (schemaChanged && change.m_creates)
                writing = "Writing " + change.m_kind + " " + change.m_name;
        }
        if (last) {
            report.m_lastStatement = statement;
            report.m_lastIsQuery = marks.m_isQuery;
            if (marks.m_isQuery)
                report.m_lastRows = std::move(result);
        }
    }
    if (progress.m_beforeWriteBack && connection->IsVersion2() && report.m_changesData)
        progress.m_beforeWriteBack(writing);
    wxString error;
    if (!connection->EndBatch(error)) {
        report.m_failed = true;
        AddLine(report.m_messages, ErrorReport(error));
    }
    report.m_schemaChanged |= SchemaStamp(connection) != schemaBefore;
    return report;
}

void dbFrame::OnExecute(wxCommandEvent& event)
{
    ExecuteText(g_sqlEditor->GetText(), 0, &event);
}

void dbFrame::ExecuteText(const wxString& text, int textStart, const wxEvent* cause)
{
    // The words offered were for the text as it was typed, not for what comes after the run.
    g_sqlEditor->AutoCompCancel();
    // A second Execute that arrived while one ran, or with the same click, is dropped.
    if (!g_dbOpen || !MayStartCommand(dbCommand::Execute, cause))
        return;
    g_messagesText->SetValue("");
    ShowPage(g_outputBook, 0);
    if (text.empty())
        return;

    dbCommandRun run(dbCommand::Execute);
    // The run's own display, with Cancel, takes the connection's reports over from the command's.
    dbProgressDisplay progress(this, "Execute", "Running the statements", true);
    progress.Watch(g_connection);
    const dbRunReport report =
        RunStatements(g_connection, text, ReadRowLimit(),
                      {progress.Reporter(), [&](const wxString& writing) { progress.EndStopping(writing); }});
    if (report.m_clearsTable)
        g_tableName = "";
    // Statements may have changed what the grid's changes would be undone to.
    if (report.m_changesData)
        g_undoHistory.Clear();
    UpdateTitle();

    if (report.m_schemaChanged) {
        // Also after a failed run: what ran before the failure stays done.
        if (!g_tableName.empty() && !g_connection->FindTable(g_tableName))
            g_tableName = "";
        g_tablesList->FillTablesList();
    }
    if (!report.m_failed) {
        RecordInHistory(text);
        if (report.m_lastIsQuery) {
            g_dataGrid->ShowQueryResult(report.m_lastStatement, *report.m_lastRows);
            g_fieldsGrid->ClearRows();
            g_indexesGrid->ClearRows();
            g_triggersGrid->ClearRows();
            g_schemaText->ClearSchema();
            for (long item = 0; item < g_tablesList->GetItemCount(); ++item)
                g_tablesList->Select(item, false);
        } else if (report.m_recognised || report.m_schemaChanged) {
            // A list filled again has lost its selection; selecting the entry
            // again reloads the pages.
            if (!(report.m_schemaChanged && g_tablesList->SelectEntry(g_tableName)))
                RefreshAllPages(g_tableName);
        }
    }
    g_messagesText->SetValue(report.m_messages);
    ShowPage(g_detailBook, 0);
    // The user goes on in the editor, at the statement that failed if one did.
    g_sqlEditor->SetFocus();
    if (report.m_failedAt >= 0)
        g_sqlEditor->GotoPos(g_sqlEditor->PositionRelative(textStart, int(report.m_failedAt)));
}
