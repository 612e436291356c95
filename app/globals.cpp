/*
 * Holds the definitions behind the shared state that the window's files reach through plain
 * globals. The pointers start null and g_dbOpen starts false, so code that runs early must wait
 * until they are filled; g_maxRows stays 100 unless the settings or the user replace it.
 */
#include "app/globals.h"

dbConnection* g_connection = nullptr;
bool g_dbOpen = false;
wxFileName* g_dbPath = nullptr;
wxString g_tableName;
wxString g_gridSql;
wxArrayString g_history;
int g_maxRows = 100;
wxFileConfig* g_prefsConfig = nullptr;
wxFileConfig* g_historyConfig = nullptr;

wxSplitterWindow* g_splitter = nullptr;
dbTablesList* g_tablesList = nullptr;
wxNotebook* g_detailBook = nullptr;
dbDataGrid* g_dataGrid = nullptr;
dbFieldsGrid* g_fieldsGrid = nullptr;
dbIndexesGrid* g_indexesGrid = nullptr;
dbTriggersGrid* g_triggersGrid = nullptr;
dbSchemaText* g_schemaText = nullptr;
wxTextCtrl* g_maxRowsText = nullptr;
wxChoice* g_queryChoice = nullptr;
wxButton* g_executeButton = nullptr;
dbSqlEditor* g_sqlEditor = nullptr;
wxNotebook* g_outputBook = nullptr;
wxTextCtrl* g_messagesText = nullptr;
wxListBox* g_historyList = nullptr;
wxMenu* g_fileMenu = nullptr;
dbEncoding g_encoding;
dbFilterLine* g_filterLine = nullptr;
wxStaticText* g_rowCountText = nullptr;
