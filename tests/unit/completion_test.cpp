// The words the SQL editor offers to complete the one being typed.
#include <gtest/gtest.h>

#include "sql/completion.h"

namespace {

const std::vector<wxString> kKeywords = {"NATURAL", "ORDER", "SELECT", "TABLE", "WHERE"};

dbCompletionSchema Schema()
{
    dbCompletionSchema schema;
    schema.m_tables = {"order items", "orders", "people", "Tabs"};
    schema.m_columns["order items"] = {"item", "unit price"};
    schema.m_columns["orders"] = {"id", "ordered", "nation"};
    schema.m_columns["people"] = {"id", "name", "natural"};
    schema.m_columns["tabs"] = {"tab"};
    return schema;
}

} // namespace

TEST(Completion, OffersTheNamedTablesColumnsFirstAndQuotesWhatNeedsIt)
{
    const struct {
        const char* prefix;
        const char* statement;
        std::vector<wxString> words;
    } cases[] = {
        // The columns of the table named come first, then tables, other columns, keywords.
        {"na", "SELECT * FROM people WHERE na", {"name", "\"natural\"", "nation", "natural"}},
        {"na", "SELECT * FROM orders WHERE na", {"nation", "name", "\"natural\"", "natural"}},
        {"NA", "SELECT * FROM orders WHERE NA", {"nation", "name", "\"natural\"", "NATURAL"}},
        // A quoted name counts as named; names with blanks or of keywords are offered quoted.
        {"i", "select * from \"order items\" where i", {"item", "id"}},
        {"or", "select * from or", {"\"order items\"", "orders", "ordered", "order"}},
        {"un", "", {"\"unit price\""}},
        {"ta", "", {"Tabs", "tab", "table"}},
        // A quote typed first asks for names only, all quoted.
        {"\"ta", "", {"\"Tabs\"", "\"tab\""}},
        {"zz", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(c.words, CompletionWords(c.prefix, c.statement, Schema(), kKeywords));
    }
}

TEST(Completion, FindsTheWordBeingTyped)
{
    const std::string text = "select \"ord, naïve";
    EXPECT_EQ(text.find("na"), CompletionWordStart(text, text.size()));
    EXPECT_EQ(text.find("\"ord"), CompletionWordStart(text, text.find(',')));
    EXPECT_EQ(text.size() + 1, CompletionWordStart(text + " ", text.size() + 1));  // no word
    for (const char* name : {"a b", "1st", "order", "é", ""})
        EXPECT_TRUE(NeedsQuoting(name, kKeywords)) << name;
    for (const char* name : {"_a1", "Orders", "x"})
        EXPECT_FALSE(NeedsQuoting(name, kKeywords)) << name;
}
