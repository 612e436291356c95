// One command that changes the database at a time.
//
// Statements run inside the handler that asked for them, so clicks and keys that
// arrive meanwhile wait in the window system's queue. While a command runs,
// Execute is disabled and a busy cursor shows; when it ends, that queue is
// handled before Execute is enabled again, and every command in it finds
// IsCommandRunning() true and is dropped instead of running afterwards. Saving
// the changes, when it takes long, shows its progress (see dbProgressDisplay).
#pragma once

#include <memory>

class dbProgressDisplay;
class wxBusyCursor;

class dbCommandRun {
public:
    // dropQueued false: the command runs inside a notification of a control (a
    // grid's cell change), where handling other input would be unsafe.
    explicit dbCommandRun(bool dropQueued = true);
    ~dbCommandRun();
    dbCommandRun(const dbCommandRun&) = delete;
    dbCommandRun& operator=(const dbCommandRun&) = delete;

private:
    bool m_dropQueued;
    std::unique_ptr<wxBusyCursor> m_busy;
    std::unique_ptr<dbProgressDisplay> m_saving;  // the outermost command's
};

bool IsCommandRunning();
