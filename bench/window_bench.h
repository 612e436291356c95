// What the benchmarks that drive the real window share: the application, the wait for
// the window to finish its work, SQL on a file being made, and starting and ending the
// window system around the measurements in a scratch folder.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>

#include "app/globals.h"
#include "grid/data_grid.h"

namespace windowbench {

class dbBenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

inline double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Lets the window handle what is pending and paint the grid.
inline void Settle()
{
    wxTheApp->ProcessPendingEvents();
    g_dataGrid->Update();
}

inline bool Exec(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s: %s\n", sql, message ? message : "failed");
    sqlite3_free(message);
    return false;
}

// Starts the window system, runs the measurements in a new scratch folder (where the
// window's settings files land) and removes it; run's result is the exit status.
inline int RunInWindow(int argc, char** argv, const std::function<int(const std::string& folder)>& run)
{
    char pattern[] = "/tmp/tabulon-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    if (chdir(folder.c_str()) != 0)
        return 1;
    wxApp::SetInstance(new dbBenchApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start the window system (is DISPLAY set?)\n");
        return 1;
    }
    const int rc = run(folder);
    wxTheApp->OnExit();
    wxEntryCleanup();
    std::system(("rm -rf '" + folder + "'").c_str());
    return rc;
}

} // namespace windowbench
