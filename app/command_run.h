// One command that changes the database at a time, and one per action of the user.
//
// Statements run inside the handler that asked for them, so clicks and keys that
// arrive meanwhile wait in the window system's queue. While a command runs,
// Execute is disabled and a busy cursor shows; when it ends, that queue is
// handled before Execute is enabled again, and every command in it finds
// MayStartCommand false and is dropped instead of running afterwards. The same
// command asked for again by a control (a button, a menu, a key in a control) within a
// double click's time after it ended is part of the same action (the second click of a
// double click, a key that bounced) and is dropped too. Saving the changes, when it takes long, shows its progress (see
// dbProgressDisplay).
#pragma once

#include <chrono>
#include <memory>

class dbProgressDisplay;
class wxBusyCursor;
class wxEvent;

// The commands told apart.
enum class dbCommand {
    Other,
    Execute,
    CellEdit,
    AddRow,
    DeleteRows,
    SetNull,
    Undo,
    DropTables,
    Vacuum,
    Export,
};

class dbCommandRun {
public:
    // dropQueued false: the command runs inside a notification of a control (a
    // grid's cell change), where handling other input would be unsafe.
    explicit dbCommandRun(dbCommand command = dbCommand::Other, bool dropQueued = true);
    ~dbCommandRun();
    dbCommandRun(const dbCommandRun&) = delete;
    dbCommandRun& operator=(const dbCommandRun&) = delete;

private:
    dbCommand m_command;
    bool m_dropQueued;
    std::unique_ptr<wxBusyCursor> m_busy;
    std::unique_ptr<dbProgressDisplay> m_saving;  // the outermost command's
};

bool IsCommandRunning();

// False while a command runs, and, when the control that sent cause asks for command
// within a double click's time after it last ended, for that too: the user's action
// is then not run. No cause: a command no control's event asked for.
bool MayStartCommand(dbCommand command, const wxEvent* cause = nullptr);

// True when less than a double click's time has passed since then.
bool WithinDoubleClickTime(std::chrono::steady_clock::time_point then);
