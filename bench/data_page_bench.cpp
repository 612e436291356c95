// The data page's cost must not depend on the size of the table shown.
//
// Prints: the time to select a table of 1,000 rows and one of 1,000,000 rows with
// Max Rows 100, and their ratio; then, with Max Rows 100000 on the large table,
// the load time and the memory the grid keeps per shown cell beyond the text.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "grid/data_grid.h"
#include "schema/tables_list.h"
#include "window_bench.h"

namespace {

using windowbench::Exec;
using windowbench::Seconds;
using windowbench::Settle;

// Creates the table and fills it inside one transaction, so that a million inserts do not each pay
// for a commit. The name goes into the SQL as it stands, so it must be a plain identifier. A
// failed insert returns with the transaction still open; MakeDatabase then closes the connection,
// which rolls it back.
bool AddTable(sqlite3* db, const std::string& name, int rows)
{
    if (!Exec(db, ("CREATE TABLE " + name + "(id integer, name text, amount real)").c_str()) || !Exec(db, "BEGIN"))
        return false;
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, ("INSERT INTO " + name + " VALUES(?, ?, ?)").c_str(), -1, &insert, nullptr)
        != SQLITE_OK)
        return false;
    bool ok = true;
    for (int i = 1; i <= rows && ok; ++i) {
        const std::string text = "customer number " + std::to_string(i);
        // The chain stops at the first failure, which also ends the loop. SQLITE_TRANSIENT makes
        // SQLite copy the text, so the binding does not depend on a string that dies with this
        // pass. Row 3 gets the amount 0.75.
        ok = sqlite3_bind_int(insert, 1, i) == SQLITE_OK
            && sqlite3_bind_text(insert, 2, text.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_bind_double(insert, 3, i * 0.25) == SQLITE_OK && sqlite3_step(insert) == SQLITE_DONE
            && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    return ok && Exec(db, "COMMIT");
}

// The second table is tried only when the first succeeded. The close runs either way, since a
// failed open can still leave a handle to release.
bool MakeDatabase(const std::string& path)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK && AddTable(db, "small", 1000)
        && AddTable(db, "large", 1000000);
    sqlite3_close(db);
    return ok;
}

// Median time of selecting the table, painting included.
double SelectTime(const wxString& table, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        g_tableName = table;
        RefreshAllPages(g_tableName);
        Settle();
        times.push_back(Seconds(start));
    }
    std::sort(times.begin(), times.end());
    // With 15 runs this is element 7 of the sorted times, the middle one. At least one run is
    // needed, as an empty list has no element to return.
    return times[times.size() / 2];
}

long HeapInUse()
{
    malloc_trim(0);
    return static_cast<long>(mallinfo2().uordblks);
}

// A high-water mark that does not fall, in kilobytes on Linux: the difference of two readings
// stays 0 while a load fits under an earlier peak.
long PeakResidentKb()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int Run(const std::string& folder)
{
    const std::string path = folder + "/bench.db";
    std::printf("making %s (1,000 and 1,000,000 rows)...\n", path.c_str());
    if (!MakeDatabase(path))
        return 1;

    dbFrame* frame = new dbFrame("Tabulon", wxPoint(0, 0), wxSize(1000, 800));
    frame->Show(true);
    Settle();
    if (!frame->OpenDatabase(path))
        return 1;

    g_maxRowsText->SetValue("100");
    const int runs = 15;
    SelectTime("small", 3);  // warm the caches once
    const double small = SelectTime("small", runs);
    const double large = SelectTime("large", runs);
    std::printf("select, Max Rows 100: 1,000 rows %.2f ms, 1,000,000 rows %.2f ms, ratio %.2f (target < 2)\n",
                small * 1e3, large * 1e3, large / small);

    g_maxRowsText->SetValue("100000");
    g_dataGrid->LoadTable("");
    Settle();
    // Both baselines are read before the clock starts, and the load time is taken before the
    // closing readings, so that the heap trimming in HeapInUse is not timed.
    const long heapBefore = HeapInUse();
    const long peakBefore = PeakResidentKb();
    const auto start = std::chrono::steady_clock::now();
    g_dataGrid->LoadTable("large");
    Settle();
    const double load = Seconds(start);
    const long heapAfter = HeapInUse();
    const long peakAfter = PeakResidentKb();

    const int rows = g_dataGrid->GetNumberRows();
    const int cols = g_dataGrid->GetNumberCols();
    long textBytes = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            textBytes += static_cast<long>(g_dataGrid->GetCellValue(r, c).length());
    // Widened before the multiplication, so that the product is computed as long.
    const long cells = static_cast<long>(rows) * cols;
    std::printf("load, Max Rows 100000 on 1,000,000 rows: %.3f s (target well under 2 s), grid %d x %d\n", load,
                rows, cols);
    // The last figure is heap growth less text, spread over the cells: growth of 9,000,000 bytes
    // with 4,000,000 of text in 500,000 cells would print 10.0.
    std::printf("memory kept: %ld bytes for %ld cells holding %ld bytes of text: %.1f bytes per cell beyond the "
                "text (target < 100)\n",
                heapAfter - heapBefore, cells, textBytes,
                double(heapAfter - heapBefore - textBytes) / double(cells));
    std::printf("peak resident growth during the load: %ld kB\n", peakAfter - peakBefore);

    delete frame;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return windowbench::RunInWindow(argc, argv, Run);
}
