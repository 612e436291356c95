// The program's process-wide state: the open database, the current table, the
// history, the row limit, the settings files and the main window's controls.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include "db/encoding.h"

class dbConnection;
class dbTablesList;
class dbDataGrid;
class dbFieldsGrid;
class dbIndexesGrid;
class dbTriggersGrid;
class dbSchemaText;
class dbSqlEditor;
class wxFileName;
class wxFileConfig;
class wxSplitterWindow;
class wxNotebook;
class wxTextCtrl;
class wxChoice;
class wxButton;
class wxListBox;
class wxMenu;
class wxStaticText;
class dbFilterLine;

extern dbConnection* g_connection;
extern bool g_dbOpen;
extern wxFileName* g_dbPath;
extern wxString g_tableName;
extern wxString g_gridSql;
extern wxArrayString g_history;
extern int g_maxRows;
extern wxFileConfig* g_prefsConfig;
extern wxFileConfig* g_historyConfig;

extern wxSplitterWindow* g_splitter;
extern dbTablesList* g_tablesList;
extern wxNotebook* g_detailBook;
extern dbDataGrid* g_dataGrid;
extern dbFieldsGrid* g_fieldsGrid;
extern dbIndexesGrid* g_indexesGrid;
extern dbTriggersGrid* g_triggersGrid;
extern dbSchemaText* g_schemaText;
extern wxTextCtrl* g_maxRowsText;
extern wxChoice* g_queryChoice;
extern wxButton* g_executeButton;
extern dbSqlEditor* g_sqlEditor;
extern wxNotebook* g_outputBook;
extern wxTextCtrl* g_messagesText;
extern wxListBox* g_historyList;
extern wxMenu* g_fileMenu;
// View > Encoding: how the text of every database the window opens is read and typed.
extern dbEncoding g_encoding;
extern dbFilterLine* g_filterLine;
extern wxStaticText* g_rowCountText;
