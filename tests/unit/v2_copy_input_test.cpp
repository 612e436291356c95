// How COPY cuts its input: the engine's rules, and NULL where a line lacks fields.
#include <gtest/gtest.h>

#include "db/v2/store/copy_input.h"

namespace {

std::string Show(const v2::CopyLines& lines)
{
    std::string out;
    for (const auto& line : lines) {
        out += out.empty() ? "" : " ; ";
        for (size_t i = 0; i < line.size(); ++i)
            out += (i ? "|" : "") + (line[i] ? "'" + *line[i] + "'" : std::string("NULL"));
    }
    return out;
}

TEST(V2CopyInput, LinesAndFieldsAsTheEngineCutsThem)
{
    const struct {
        const char* input;
        const char* delimiter;
        const char* lines;
    } cases[] = {
        {"1\tx\r\n2\ty\r3\tz", "\t", "'1'|'x'|NULL ; '2'|'y'|NULL ; '3'|'z'|NULL"},
        // Too few fields give NULL (the engine leaves bytes of an earlier line in the first one).
        {"aaaa\tbbbb\tcccc\nx\ty\nz\n", "\t", "'aaaa'|'bbbb'|'cccc' ; 'x'|'y'|NULL ; 'z'|NULL|NULL"},
        {"\\N\t\\N\n", "\t", "NULL|NULL|NULL"},
        {"x\t\n", "\t", "'x'|''|NULL"},
        // An escaped line end stays in the field, also as CR LF.
        {"one\\\ntwo\tb\\\r\nc\n", "\t", "'one\ntwo'|'b\r\nc'|NULL"},
        {"a\\tb\t\\\\c\\qd\t\\N\n\\Nx\n", "\t", "'a\tb'|'\\cqd'|NULL ; 'Nx'|NULL|NULL"},
        {"a\\\tb\tc\\", "\t", "'a\tb'|'c'|NULL"},
        {"1\tx\n\n2\ty\n", "\t", "'1'|'x'|NULL"},
        {"1\tx\n\\.\n2\ty\n", "\t", "'1'|'x'|NULL"},
        {"4|5||6||7||8\n", "||", "'4|5'|'6'|'7'"},
        {"a,b\n\\Nq,r\n", "", "'a,b'|NULL|NULL ; NULL|'q,r'|NULL"},
        {"", "\t", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(c.lines, Show(v2::SplitCopyInput(c.input, c.delimiter, 3)));
    }
}

} // namespace
