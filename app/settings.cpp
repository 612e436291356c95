// The "prefs" and "history" settings files.
#include <wx/colour.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "db/connection.h"
#include "grid/data_grid.h"
#include "schema/detail_pages.h"
#include "schema/tables_list.h"
#include "sql/sql_editor.h"

int dbFrame::ReadStartupSettings()
{
    return 100;
}

void dbFrame::LoadPreferences()
{
    g_maxRowsText->SetValue(wxString::Format("%d", g_maxRows));
    for (dbGrid* grid : std::initializer_list<dbGrid*>{g_dataGrid, g_fieldsGrid, g_indexesGrid, g_triggersGrid}) {
        grid->SetBorderColour(wxColour(110, 110, 220));
        grid->SetBorderTextColour(wxColour(0, 0, 0));
    }
    g_tableName = "";
    RefreshAllPages(g_tableName);
    g_sqlEditor->SetKeywordsColour(wxColour(0, 0, 255));
    g_sqlEditor->SetNumbersColour(wxColour(128, 0, 255));
    g_sqlEditor->SetStringsColour(wxColour(255, 0, 0));
    g_sqlEditor->SetPunctuationColour(wxColour(0, 0, 0));
    g_sqlEditor->SetNamesColour(wxColour(0, 0, 0));
}

void dbFrame::LoadHistory()
{
    g_history.Clear();
}

void dbFrame::SaveSettings()
{
    if (g_dbOpen) {
        delete g_connection;
        g_connection = nullptr;
        g_dbOpen = false;
    }
    SavePreferences();
}

void dbFrame::SavePreferences() {}
