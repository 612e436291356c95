/*
 * Checks that a text added to the history goes to the front, and that only an exact repeat, letter
 * case and trailing blanks included, replaces its earlier entry.
 */
#include <gtest/gtest.h>

#include "sql/history.h"

TEST(AddHistoryEntry, ExactRepeatMovesToTheFrontOtherCaseAdds)
{
    wxArrayString history;
    for (const char* text : {"select 1", "select 2", "select 1", "SELECT 2", "select 2 "})
        AddHistoryEntry(history, text);
    const char* expected[] = {"select 2 ", "SELECT 2", "select 1", "select 2"};
    ASSERT_EQ(WXSIZEOF(expected), history.size());
    for (size_t i = 0; i < history.size(); ++i)
        EXPECT_EQ(expected[i], history[i]);
}
