/*
 * Builds the main window and routes its events to dbFrame's handlers. The constructor reads the
 * startup settings, makes the menu bar, then puts the tables list and detail pages in a splitter
 * above the tool row, SQL editor and output pages, and last loads preferences and history.
 * Controls that other code works on are kept in globals, so each must be made before the first
 * call that uses it. Closing runs from OnExit through OnClose, which settles an open transaction,
 * to the destructor, which stops the background count and saves the settings.
 */
#include "app/frame.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/fileconf.h>
#include <wx/fdrepdlg.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "app/encoding_menu.h"
#include "app/file_tools.h"
#include "app/globals.h"
#include "app/ids.h"
#include "app/pane_focus.h"
#include "app/recent_files.h"
#include "grid/data_grid.h"
#include "grid/filter_line.h"
#include "schema/detail_pages.h"
#include "schema/tables_list.h"
#include "sql/history.h"
#include "sql/sql_editor.h"

#include "res/a.xpm"

// Gives the class run-time type information but no creation by name, since the frame is made with
// constructor arguments.
wxIMPLEMENT_CLASS(dbFrame, wxFrame);

// Command events climb from a control to its parents, so those of controls deep in the notebooks
// and the splitter arrive here too. Where entries share a handler, as Find Next and Find Previous
// do, the handler tells them apart by the event's id.
wxBEGIN_EVENT_TABLE(dbFrame, wxFrame)
    EVT_MENU(ID_EXIT, dbFrame::OnExit)
    EVT_MENU(ID_PREFERENCES, dbFrame::OnPreferences)
    EVT_MENU(ID_ABOUT, dbFrame::OnAbout)
    EVT_MENU(ID_EXECUTE, dbFrame::OnExecute)
    EVT_MENU(ID_EXECUTE_STATEMENT, dbFrame::OnExecuteStatement)
    EVT_MENU(ID_NEW_DATABASE, dbFrame::OnNewDatabase)
    EVT_MENU(ID_OPEN_DATABASE, dbFrame::OnOpenDatabase)
    EVT_MENU_RANGE(wxID_FILE1, wxID_FILE9, dbFrame::OnRecentFile)
    EVT_MENU(ID_CHECK_INTEGRITY, dbFrame::OnCheckIntegrity)
    EVT_MENU(ID_CONVERT_TO_V3, dbFrame::OnConvertToVersion3)
    EVT_MENU(ID_DUMP_SQL, dbFrame::OnDumpSql)
    EVT_MENU(ID_IMPORT_CSV, dbFrame::OnImportCsv)
    EVT_MENU_RANGE(ID_ENCODING_FIRST, ID_ENCODING_LAST, dbFrame::OnEncoding)
    EVT_LIST_ITEM_SELECTED(ID_TABLES_LIST, dbFrame::OnTableSelected)
    EVT_LISTBOX(ID_HISTORY_LIST, dbFrame::OnHistorySelected)
    EVT_CHOICE(ID_QUERY_CHOICE, dbFrame::OnQueryChoice)
    EVT_BUTTON(ID_EXECUTE_BUTTON, dbFrame::OnExecute)
    EVT_BUTTON(ID_LOAD_BUTTON, dbFrame::OnLoadSql)
    EVT_BUTTON(ID_SAVE_BUTTON, dbFrame::OnSaveSql)
    EVT_MENU(ID_UNDO, dbFrame::OnUndo)
    EVT_MENU(ID_VALUE_VIEWER, dbFrame::OnValueViewer)
    EVT_MENU(ID_FIND, dbFrame::OnFind)
    EVT_MENU(ID_FIND_NEXT, dbFrame::OnFindAgain)
    EVT_MENU(ID_FIND_PREVIOUS, dbFrame::OnFindAgain)
    EVT_FIND(wxID_ANY, dbFrame::OnFindDialog)
    EVT_FIND_NEXT(wxID_ANY, dbFrame::OnFindDialog)
    EVT_FIND_CLOSE(wxID_ANY, dbFrame::OnFindDialog)
    EVT_MENU(ID_EXPORT, dbFrame::OnExport)
    EVT_TEXT_ENTER(ID_MAX_ROWS, dbFrame::OnMaxRowsEnter)
    EVT_CLOSE(dbFrame::OnClose)
    EVT_CHAR_HOOK(dbFrame::OnCharHook)
wxEND_EVENT_TABLE()

namespace {

// The version macro has to be a string literal, because the compiler joins it with the text on
// both sides.
const char kAboutText[] =
    "Tabulon v" TABULON_VERSION "\n"
    "Copyright (c) 2026 the Tabulon developers. Free to use, copy and change.";

// Adds a notebook page: a panel, selected on adding, whose one control (made by
// make with the panel as parent) fills it less 5 pixels on every side.
template <typename Make>
auto AddPage(wxNotebook* book, const wxString& label, Make make)
{
    wxPanel* panel = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    panel->SetAutoLayout(true);
    // The return type follows what make returns, so each caller gets its own grid or text class
    // back without a cast.
    auto* control = make(panel);
    book->AddPage(panel, label, true);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    // Proportion 1 with wxEXPAND makes the control take all the room the page gets when the window
    // is resized.
    sizer->Add(control, 1, wxEXPAND | wxALL, 5);
    panel->SetSizer(sizer);
    return control;
}

// The Data page: the filter line, the grid, and the line that counts its rows, in
// this order for Tab too.
dbDataGrid* AddDataPage(wxNotebook* book)
{
    wxPanel* panel = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                                 "panel");
    panel->SetAutoLayout(true);
    // The filter line and the count line go to globals here; only the grid is returned, for the
    // constructor to store in g_dataGrid.
    g_filterLine = new dbFilterLine(panel, ID_FILTER_LINE);
    dbDataGrid* grid = new dbDataGrid(panel, ID_PAGE_CONTROL);
    // Without wxST_NO_AUTORESIZE the label would resize itself to each new text instead of keeping
    // the width the sizer gave it.
    g_rowCountText = new wxStaticText(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                      wxST_NO_AUTORESIZE, "message");
    book->AddPage(panel, "Data", true);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    // No border below: the grid's own 5 pixels make the gap, which would be 10 if both had one.
    // The count line leaves out its top border for the same reason.
    sizer->Add(g_filterLine, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    sizer->Add(grid, 1, wxEXPAND | wxALL, 5);
    sizer->Add(g_rowCountText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    panel->SetSizer(sizer);
    return grid;
}

wxMenuBar* BuildMenuBar()
{
    // Kept in a global because EnableExecute and EnableDatabaseCommands switch its items later.
    // The other menus are needed only here.
    g_fileMenu = new wxMenu(wxEmptyString, wxMENU_TEAROFF);
    g_fileMenu->Append(ID_NEW_DATABASE, _("&New DB\tCtrl-N"), _("Create new database"));
    g_fileMenu->Append(ID_OPEN_DATABASE, _("&Open DB\tCtrl-O"), _("Open new database"));
    // Dereferences g_prefsConfig, which must therefore be set before the menu bar is built.
    g_fileMenu->AppendSubMenu(BuildRecentFilesMenu(*g_prefsConfig), _("Open &Recent"),
                              _("Open one of the databases opened last"));
    g_fileMenu->AppendSeparator();
    g_fileMenu->Append(ID_EXECUTE, _("&Execute\tCtrl-E"), _("Execute SQL"));
    // Ctrl+Enter runs it from the editor alone: in a grid's cell it ends the edit.
    g_fileMenu->Append(ID_EXECUTE_STATEMENT, _("Execute &Statement"),
                       _("Execute the statement under the editor's caret, or the text selected (Ctrl+Enter in the editor)"));
    g_fileMenu->Append(ID_EXPORT, _("Ex&port..."), _("Export the rows of the Data page to a CSV or JSON file"));
    g_fileMenu->Append(ID_IMPORT_CSV, _("I&mport CSV..."), _("Read the rows of a CSV file into a table"));
    g_fileMenu->AppendSeparator();
    g_fileMenu->Append(ID_CHECK_INTEGRITY, _("Check &Integrity"), _("Check the database file for damage"));
    g_fileMenu->Append(ID_CONVERT_TO_V3, _("&Convert to Version 3..."), _("Write the database as a new version-3 file"));
    g_fileMenu->Append(ID_DUMP_SQL, _("&Dump SQL..."), _("Write the SQL that rebuilds the database to a file"));
    g_fileMenu->AppendSeparator();
    g_fileMenu->Append(ID_EXIT, _("E&xit\tAlt-X"), _("Quit this program"));

    wxMenu* editMenu = new wxMenu(wxEmptyString, wxMENU_TEAROFF);
    editMenu->Append(ID_UNDO, _("&Undo\tCtrl-Z"), _("Take back the last change made in the grid"));
    // The text after the tab is the shortcut; the menu registers it as well as showing it, so a
    // key must not be given to two items.
    editMenu->Append(ID_VALUE_VIEWER, _("&Value...\tShift+F2"),
                     _("See and edit the whole value under the grid's cursor, as text and as bytes"));
    editMenu->AppendSeparator();
    editMenu->Append(ID_FIND, _("&Find...\tCtrl-F"), _("Find a text in the rows of the Data page"));
    editMenu->Append(ID_FIND_NEXT, _("Find &Next\tF3"), _("Find the text again, further on"));
    editMenu->Append(ID_FIND_PREVIOUS, _("Find &Previous\tShift-F3"), _("Find the text again, further back"));
    wxMenu* viewMenu = new wxMenu(wxEmptyString, wxMENU_TEAROFF);
    // The submenu's ids must stay within ID_ENCODING_FIRST to ID_ENCODING_LAST, the range the
    // event table sends to OnEncoding.
    viewMenu->AppendSubMenu(BuildEncodingMenu(), _("&Encoding"), _("How the file's text is read and typed"));

    wxMenu* helpMenu = new wxMenu(wxEmptyString, wxMENU_TEAROFF);
    helpMenu->Append(ID_PREFERENCES, _("&Preferences..."), _("Preferences"));
    helpMenu->AppendSeparator();
    helpMenu->Append(ID_ABOUT, _("&About..."), _("About this program"));

    // The bar owns the menus appended to it, and the frame owns the bar after SetMenuBar, so none
    // of them is deleted by hand.
    wxMenuBar* menuBar = new wxMenuBar;
    menuBar->Append(g_fileMenu, _("&File"));
    menuBar->Append(editMenu, _("&Edit"));
    menuBar->Append(viewMenu, _("&View"));
    menuBar->Append(helpMenu, _("&Help"));
    return menuBar;
}

// Makes the controls as children of parent but only returns their sizer; the caller must add it to
// a layout, or they stay unplaced.
wxSizer* BuildToolRow(wxWindow* parent)
{
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    const int centred = wxALIGN_CENTER_VERTICAL;

    row->Add(new wxStaticText(parent, ID_LABEL, "Max Rows", wxDefaultPosition, wxDefaultSize, 0, "message"),
             0, centred | wxALL, 2);

    // wxTE_PROCESS_ENTER is what makes Enter send the event that OnMaxRowsEnter handles. The
    // validator refuses typed characters that are not part of a number.
    g_maxRowsText = new wxTextCtrl(parent, ID_MAX_ROWS, wxString::Format("%d", g_maxRows), wxDefaultPosition,
                                   wxDefaultSize, wxTE_PROCESS_ENTER, wxTextValidator(wxFILTER_NUMERIC), "text");
    // Seven digits in the font in use, whatever its size.
    g_maxRowsText->SetInitialSize(g_maxRowsText->GetSizeFromTextSize(g_maxRowsText->GetTextExtent("0000000")));
    g_maxRowsText->SetToolTip("The maximum rows to return from a SQL call");
    row->Add(g_maxRowsText, 0, centred | wxALL, 2);

    row->Add(new wxStaticText(parent, ID_LABEL, "Query", wxDefaultPosition, wxDefaultSize, 0, "message"),
             0, centred | wxLEFT, 20);

    // The empty first entry lets the user go back to no template.
    const wxString templates[] = {"", "Select", "Update", "Insert", "Delete", "Drop", "Create"};
    g_queryChoice = new wxChoice(parent, ID_QUERY_CHOICE, wxDefaultPosition, wxSize(120, -1),
                                 WXSIZEOF(templates), templates, 0, wxDefaultValidator, "choice");
    row->Add(g_queryChoice, 0, centred | wxALL, 3);

    g_executeButton = new wxButton(parent, ID_EXECUTE_BUTTON, "Execute", wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "button");
    // A new button is enabled, so it is switched off until OpenDatabase enables it.
    if (!g_dbOpen)
        g_executeButton->Enable(false);
    g_executeButton->SetToolTip("Execute the SQL command");
    row->Add(g_executeButton, 0, centred | wxALL, 2);

    wxButton* load = new wxButton(parent, ID_LOAD_BUTTON, "Load", wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "button");
    load->SetToolTip("Load a saved SQL command file");
    row->Add(load, 0, centred | wxALL, 2);

    // The constructor finds this button again by its id to put the editor after it in the Tab
    // order, so it should stay the last control of the row.
    wxButton* save = new wxButton(parent, ID_SAVE_BUTTON, "Save", wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "button");
    save->SetToolTip("Save the current SQL command to a file");
    row->Add(save, 0, centred | wxALL, 2);
    return row;
}

} // namespace

dbFrame::dbFrame(const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, wxDEFAULT_FRAME_STYLE, "frame")
{
    // Comes before the menu bar and the tool row, which read g_prefsConfig and g_maxRows while
    // they are built.
    const int sash = ReadStartupSettings();

    SetIcon(wxICON(a));

    SetMenuBar(BuildMenuBar());
    AcceptDroppedDatabases(this, this);
    // Has to follow SetMenuBar, since it switches items of g_fileMenu.
    if (!g_dbOpen)
        EnableDatabaseCommands(false);

    wxBoxSizer* mainColumn = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* topRow = new wxBoxSizer(wxHORIZONTAL);

    g_splitter = new wxSplitterWindow(this, ID_SPLITTER, wxDefaultPosition, wxDefaultSize, wxSP_3D, "splitter");
    // With a minimum of 0 the user could drag the sash to the edge and lose a pane; 1 pixel keeps
    // the window split.
    g_splitter->SetMinimumPaneSize(1);

    g_tablesList = new dbTablesList(g_splitter);

    g_detailBook = new wxNotebook(g_splitter, ID_NOTEBOOK, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    g_dataGrid = AddDataPage(g_detailBook);
    g_fieldsGrid = AddPage(g_detailBook, "Fields", [](wxPanel* p) { return new dbFieldsGrid(p, ID_PAGE_CONTROL); });
    g_indexesGrid = AddPage(g_detailBook, "Indexes", [](wxPanel* p) { return new dbIndexesGrid(p, ID_PAGE_CONTROL); });
    g_triggersGrid =
        AddPage(g_detailBook, "Triggers", [](wxPanel* p) { return new dbTriggersGrid(p, ID_PAGE_CONTROL); });
    g_schemaText = AddPage(g_detailBook, "Schema", [](wxPanel* p) { return new dbSchemaText(p, ID_PAGE_CONTROL); });
    // Each page was selected as it was added, which leaves Schema in front; this brings the Data
    // page back.
    g_detailBook->SetSelection(0);

    // Made between the splitter and the output pages because Tab follows the order of creation.
    // The row gets its place on screen only when it joins sqlColumn.
    wxSizer* toolRow = BuildToolRow(this);

    g_outputBook = new wxNotebook(this, ID_NOTEBOOK, wxDefaultPosition, wxDefaultSize, wxNB_BOTTOM, "notebook");
    g_messagesText = AddPage(g_outputBook, "Messages", [](wxPanel* p) {
        return new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY,
                              wxDefaultValidator, "text");
    });
    g_historyList = AddPage(g_outputBook, "History", [](wxPanel* p) {
        return new wxListBox(p, ID_HISTORY_LIST, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_HSCROLL,
                             wxDefaultValidator, "listBox");
    });
    WatchHistoryGestures();
    // History was added last and so is in front; Messages is the page to start with.
    g_outputBook->SetSelection(0);

    g_splitter->SplitVertically(g_tablesList, g_detailBook, sash);
    topRow->Add(g_splitter, 1, wxEXPAND, 0);

    wxBoxSizer* sqlColumn = new wxBoxSizer(wxVERTICAL);
    sqlColumn->Add(toolRow, 0, wxEXPAND | wxALL, 2);
    g_sqlEditor = new dbSqlEditor(this, ID_SQL_EDITOR, wxDefaultPosition, wxSize(400, 200), 0);
    AcceptDroppedDatabasesAndText(this, g_sqlEditor);
    // Text fields of their own would take a file dropped on them for text typed.
    for (wxWindow* field : std::initializer_list<wxWindow*>{g_filterLine, g_maxRowsText, g_messagesText})
        AcceptDroppedDatabases(this, field);
    // The sizers share the height out by proportion only when no control asks
    // for more than its share: the editor's start size would otherwise be a
    // minimum that squeezes the grid above it.
    g_sqlEditor->SetMinSize(wxSize(1, 1));
    g_outputBook->SetMinSize(wxSize(1, 1));
    g_splitter->SetMinSize(wxSize(1, 1));
    // Tab goes from the tool row to the editor below it.
    g_sqlEditor->MoveAfterInTabOrder(FindWindow(ID_SAVE_BUTTON));
    // The editor and the output pages share equally what the tool row leaves: of 300 pixels with a
    // row of 40, each gets 130, borders aside.
    sqlColumn->Add(g_sqlEditor, 1, wxEXPAND | wxALL, 2);
    sqlColumn->Add(g_outputBook, 1, wxEXPAND | wxALL, 2);

    // Placed after the grids, the editor and the output pages are made, so their global pointers
    // are set by now.
    LoadPreferences();

    // Both halves have proportion 1, so the splitter gets as much height as the tool row, editor
    // and output pages together.
    mainColumn->Add(topRow, 1, wxEXPAND | wxALL, 2);
    mainColumn->Add(sqlColumn, 1, wxEXPAND | wxALL, 2);

    SetAutoLayout(true);
    SetSizer(mainColumn);
    // The window cannot be made smaller than 750 by 550 pixels.
    SetSizeHints(750, 550);

    LoadHistory();

    g_splitter->SetSashPosition(300, true);
    // The user starts by choosing a table, not in the read-only Messages page the
    // toolkit would give the focus to.
    g_tablesList->SetFocus();
}

dbFrame::~dbFrame()
{
    // A count running in the background must be over before the connection goes.
    g_dataGrid->StopCounting();
    // The child controls still exist here, as the base class destroys them only after this body
    // has run.
    SaveSettings();
}

void dbFrame::OnExit(wxCommandEvent&)
{
    // Not forced: an open transaction may still keep the window.
    Close(false);
}

// CanVeto is false when the close is forced, and the question then has no Cancel. When the close
// can be refused, both Cancel and a COMMIT or ROLLBACK that fails keep the window open; in a
// forced close such a failure does not hold it.
void dbFrame::OnClose(wxCloseEvent& event)
{
    if (!SettleTransaction(event.CanVeto())) {
        event.Veto();
        return;
    }
    // The frame is deleted later, once its pending events are handled, not inside this call.
    Destroy();
}

// Sees a key before the control that has the focus does. A return without Skip uses the key up.
void dbFrame::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    // Compares the whole set of modifiers, so F6 moves forward and Shift+F6 back, while Ctrl+F6
    // passes on to the control.
    if (key == WXK_F6 && (modifiers == wxMOD_NONE || modifiers == wxMOD_SHIFT)) {
        MovePaneFocus(modifiers == wxMOD_NONE);
        return;
    }
    // The Messages/History notebook keeps these keys for its own pages.
    const bool inOutputBook = g_outputBook->IsDescendant(wxWindow::FindFocus());
    if ((key == WXK_PAGEUP || key == WXK_PAGEDOWN) && modifiers == wxMOD_CONTROL && !inOutputBook) {
        // Goes round at the ends: Ctrl+Page Down on Schema, the last page, shows Data again.
        g_detailBook->AdvanceSelection(key == WXK_PAGEDOWN);
        return;
    }
    // Needed for ordinary typing: without it no other key would reach the controls.
    event.Skip();
}

// Loads the table shown once more after Enter in the Max Rows box. When the grid names no table,
// nothing is loaded.
void dbFrame::OnMaxRowsEnter(wxCommandEvent&)
{
    if (!g_dataGrid->GetShownTable().empty())
        g_dataGrid->LoadTable(g_dataGrid->GetShownTable());
}

void dbFrame::OnAbout(wxCommandEvent&)
{
    // Looks the text up at run time; with no translation it comes back unchanged.
    const wxString message = wxGetTranslation(kAboutText);
    wxMessageBox(message, _("About this program"), wxOK | wxICON_INFORMATION, this);
}
