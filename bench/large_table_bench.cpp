// Sorting, filtering and paging a table of 1,000,000 rows on the Data page, for a
// version-3 file and a version-2 file (the latter read whole when it opens).
//
// Prints, for each file: the open; showing the table (Max Rows 100); sorting by an
// indexed column and showing 100 rows (target < 0.2 s); a filter showing the first
// 100 matches (target < 0.5 s) and the count of its matches in the background;
// "more..." at row 100 and at row 900,000 against the first page (target: at most 2x).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/frame.h"
#include "app/globals.h"
#include "db/result.h"
#include "grid/data_grid.h"
#include "schema/tables_list.h"
#include "v2_big_file.h"
#include "window_bench.h"

namespace {

using windowbench::Exec;
using windowbench::Seconds;
using windowbench::Settle;

constexpr int kRows = 1000000;
// Grid columns of people: rowid, id, name, city, age, note.
constexpr int kAgeColumn = 4;

using Clock = std::chrono::steady_clock;

// The same rows as the version-2 file, in a version-3 file.
bool MakeVersion3File(const std::string& path)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK && Exec(db, bigfile::kPeopleSql) && Exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO people VALUES(?, ?, ?, ?, ?)", -1, &insert, nullptr) == SQLITE_OK;
    for (int i = 1; i <= kRows && ok; ++i) {
        const bigfile::Row row = bigfile::MakeRow(i);
        ok = sqlite3_bind_int(insert, 1, i) == SQLITE_OK
            && sqlite3_bind_text(insert, 2, row.name.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_bind_text(insert, 3, row.city.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_bind_int(insert, 4, std::atoi(row.age.c_str())) == SQLITE_OK
            && sqlite3_bind_text(insert, 5, row.note.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    ok = ok && Exec(db, "COMMIT") && Exec(db, bigfile::kCityIndexSql) && Exec(db, bigfile::kAgeIndexSql);
    sqlite3_close(db);
    return ok;
}

// Shows the first page of the table, unsorted and unfiltered.
void ShowPlainTable()
{
    g_dataGrid->LoadTable("");
    g_dataGrid->LoadTable("people");
}

// Median of runs of what, each from a fresh first page of the table.
template <typename What>
double Median(int runs, What what)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        ShowPlainTable();
        Settle();
        g_dataGrid->StopCounting();
        const auto start = Clock::now();
        what();
        Settle();
        times.push_back(Seconds(start));
        g_dataGrid->StopCounting();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double CountTime()
{
    const auto start = Clock::now();
    for (int i = 0; i < 60000 && g_rowCountText->GetLabel().Contains("counting"); ++i) {
        wxMilliSleep(1);
        Settle();
    }
    return Seconds(start);
}

bool Measure(dbFrame* frame, const std::string& path, const char* kind)
{
    g_maxRowsText->SetValue("100");
    const auto openStart = Clock::now();
    if (!frame->OpenDatabase(path))
        return false;
    const double open = Seconds(openStart);
    std::printf("%s file of %d rows: open %.3f s\n", kind, kRows, open);

    const int runs = 7;
    const double first = Median(runs, [] { ShowPlainTable(); });
    std::printf("  show the table, Max Rows 100: %.2f ms\n", first * 1e3);

    const double sorted = Median(runs, [] { g_dataGrid->SortBy(kAgeColumn); });
    std::printf("  sort by the indexed column age, 100 rows: %.2f ms (target < 200 ms)\n", sorted * 1e3);
    const double sortedDescending = Median(runs, [] {
        g_dataGrid->SortBy(kAgeColumn);
        g_dataGrid->SortBy(kAgeColumn);
    });
    std::printf("  the same ascending then descending: %.2f ms\n", sortedDescending * 1e3);

    const double filtered = Median(runs, [] { g_dataGrid->SetFilter("city: City 12"); });
    std::printf("  filter city: City 12, first 100 matches: %.2f ms (target < 500 ms)\n", filtered * 1e3);
    const double anyColumn = Median(runs, [] { g_dataGrid->SetFilter("person 99"); });
    std::printf("  filter on any column, person 99, first 100 matches: %.2f ms (target < 500 ms)\n", anyColumn * 1e3);
    ShowPlainTable();
    g_dataGrid->SetFilter("city: City 12");
    const double counted = CountTime();
    std::printf("  count of its matches in the background: %.3f s, %s\n", counted,
                static_cast<const char*>(g_rowCountText->GetLabel().utf8_str()));

    const double moreAt100 = Median(runs, [] { g_dataGrid->ShowMoreRows(); });
    // Grow the grid to 900,000 rows in big steps, then take one step of 100.
    g_maxRowsText->SetValue("100000");
    ShowPlainTable();
    while (g_dataGrid->GetNumberRows() - 2 < 900000 && g_dataGrid->ShowMoreRows())
        Settle();
    g_maxRowsText->SetValue("100");
    const int shown = g_dataGrid->GetNumberRows() - 2;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        g_dataGrid->ShowMoreRows();
        Settle();
        times.push_back(Seconds(start));
    }
    std::sort(times.begin(), times.end());
    const double moreAt900k = times[times.size() / 2];
    std::printf("  \"more...\" at row 100: %.2f ms, at row %d: %.2f ms; %.2fx the first page (target <= 2x), "
                "%.2fx the first \"more...\"\n",
                moreAt100 * 1e3, shown, moreAt900k * 1e3, moreAt900k / first, moreAt900k / moreAt100);

    // Sorted by a column the next rows are counted off by OFFSET.
    ShowPlainTable();
    g_dataGrid->SortBy(kAgeColumn);
    dbResult offsetPage(g_connection);
    dbDataView view = g_dataGrid->CurrentView();
    const auto offsetStart = Clock::now();
    const bool read = offsetPage.Query(PageSql(view, 100, 900000, ""), 100);
    std::printf("  sorted by age, the 100 rows at row 900,000 (OFFSET): %.2f ms%s\n", Seconds(offsetStart) * 1e3,
                read ? "" : " (failed)");
    g_dataGrid->LoadTable("");
    Settle();
    return true;
}

int Run(const std::string& folder)
{
    const std::string v3 = folder + "/three.db";
    const std::string v2 = folder + "/two.db";
    std::printf("making %s and %s (%d rows each)...\n", v3.c_str(), v2.c_str(), kRows);
    if (!MakeVersion3File(v3))
        return 1;
    bigfile::MakeFile(v2, kRows);

    dbFrame* frame = new dbFrame("Tabulon", wxPoint(0, 0), wxSize(1000, 800));
    frame->Show(true);
    Settle();
    const bool ok = Measure(frame, v3, "version-3") && Measure(frame, v2, "version-2");
    delete frame;
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    return windowbench::RunInWindow(argc, argv, Run);
}
