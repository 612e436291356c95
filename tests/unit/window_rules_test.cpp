/*
 * Checks four interface rules without creating a window: title text, stepping between panes, the
 * cap on undo steps and the pacing of progress reports. Titles and pane steps are single calls;
 * the undo and progress tests feed one object a sequence, since later answers depend on earlier
 * calls.
 */
#include <gtest/gtest.h>

#include "app/pane_focus.h"
#include "app/progress_pace.h"
#include "app/window_title.h"
#include "grid/undo_history.h"

TEST(WindowTitle, NamesTheFileAndWhatTheUserMustKnow)
{
    EXPECT_EQ("Tabulon : a.db", WindowTitle("a.db", "", false, false, false));
    EXPECT_EQ("Tabulon : a.db (read-only)", WindowTitle("a.db", "", true, false, false));
    EXPECT_EQ("Tabulon : a.db (transaction open)", WindowTitle("a.db", "", false, true, false));
    EXPECT_EQ("Tabulon : a.db (read-only) (transaction open)", WindowTitle("a.db", "", true, true, false));
    // Rescue and read-only share one pair of brackets, unlike read-only with an open transaction.
    EXPECT_EQ("Tabulon : a.db (rescue, read-only)", WindowTitle("a.db", "", true, false, true));
    EXPECT_EQ("Tabulon : a.db (KOI8-R) (read-only)", WindowTitle("a.db", "KOI8-R", true, false, false));
}

TEST(NextPaneIndex, GoesRoundBothWays)
{
    EXPECT_EQ(1, NextPaneIndex(0, 4, true));
    EXPECT_EQ(0, NextPaneIndex(3, 4, true));
    EXPECT_EQ(3, NextPaneIndex(0, 4, false));
    // From -1, forward enters at the first pane and backward at the last; with zero panes the
    // result is -1.
    EXPECT_EQ(0, NextPaneIndex(-1, 4, true));
    EXPECT_EQ(3, NextPaneIndex(-1, 4, false));
    EXPECT_EQ(-1, NextPaneIndex(0, 0, true));
}

TEST(UndoHistory, KeepsTheLatestSteps)
{
    dbUndoHistory history;
    // Five steps too many, numbered from 0: the newest is kMaxSteps + 4, and steps 0 to 4 must
    // have made room.
    for (size_t i = 0; i < dbUndoHistory::kMaxSteps + 5; ++i)
        history.Record({"t", "edit", "rowid", {wxString::Format("step %zu", i)}, {}});
    EXPECT_EQ(dbUndoHistory::kMaxSteps, history.Size());
    EXPECT_EQ(wxString::Format("step %zu", dbUndoHistory::kMaxSteps + 4), history.Last().m_statements[0]);
    history.DropLast();
    EXPECT_EQ(wxString::Format("step %zu", dbUndoHistory::kMaxSteps + 3), history.Last().m_statements[0]);
}

TEST(ProgressPace, ShowsAfterHalfASecondThenAtMostEvery50Milliseconds)
{
    const struct {
        int sinceStart;  // milliseconds
        bool due;
    } reports[] = {
        {0, false},   {499, false}, {500, true},  {520, false}, {549, false},
        {550, true},  {551, false}, {900, true},  {949, false}, {950, true},
    };
    // One object takes all the reports in order: 549 is 49 ms after the one due at 500, so it
    // waits; 550 is due.
    dbProgressPace pace;
    for (const auto& report : reports) {
        SCOPED_TRACE(report.sinceStart);
        EXPECT_EQ(report.due, pace.IsDue(std::chrono::milliseconds(report.sinceStart)));
    }
}
