// LIKE and GLOB as the 2.8 engine matches them: on bytes, LIKE folding ASCII case only
// and without an escape character, GLOB case-sensitive with character classes.
#include <iterator>
#include <sqlite3.h>
#include <string_view>

#include "db/v2/translate/value_registration.h"
#include "db/v2/translate/value_text.h"

namespace v2 {

namespace {

enum class Dialect { Like, Glob };

char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// How one pattern element (anything but the many-byte wildcard) fares on one byte.
struct ElementMatch {
    size_t length = 1;      // bytes of pattern the element takes
    bool matches = false;
    bool malformed = false;  // a class without its ']': nothing matches the pattern
};

// A GLOB class at pattern[pos] == '[': an optional '^', then bytes and ranges a-z up
// to the closing ']', which counts as a byte when it comes first.
ElementMatch MatchClass(std::string_view pattern, size_t pos, unsigned char byte)
{
    ElementMatch result;
    size_t i = pos + 1;
    const bool inverted = i < pattern.size() && pattern[i] == '^';
    if (inverted)
        ++i;
    bool inside = false;
    for (bool first = true; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
        const unsigned char low = static_cast<unsigned char>(pattern[i]);
        unsigned char high = low;
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            high = static_cast<unsigned char>(pattern[i + 2]);
            i += 3;
        } else {
            i += 1;
        }
        inside = inside || (byte >= low && byte <= high);
    }
    if (i >= pattern.size()) {
        result.malformed = true;
        return result;
    }
    result.length = i + 1 - pos;
    result.matches = inside != inverted;
    return result;
}

ElementMatch MatchElement(std::string_view pattern, size_t pos, char byte, Dialect dialect)
{
    ElementMatch result;
    const char p = pattern[pos];
    if (dialect == Dialect::Like)
        result.matches = p == '_' || FoldAscii(p) == FoldAscii(byte);
    else if (p == '[')
        return MatchClass(pattern, pos, static_cast<unsigned char>(byte));
    else
        result.matches = p == '?' || p == byte;
    return result;
}

// Iterative, returning only to the latest many-byte wildcard: a later one covers
// whatever an earlier one could have taken, so the time stays at most
// pattern length times text length whatever the pattern.
bool Matches(std::string_view pattern, std::string_view text, Dialect dialect)
{
    const char many = dialect == Dialect::Like ? '%' : '*';
    constexpr size_t kNone = std::string_view::npos;
    size_t p = 0;
    size_t t = 0;
    size_t resumePattern = kNone;
    size_t resumeText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == many) {
            resumePattern = ++p;
            resumeText = t;
            continue;
        }
        if (p < pattern.size()) {
            const ElementMatch element = MatchElement(pattern, p, text[t], dialect);
            if (element.malformed)
                return false;
            if (element.matches) {
                p += element.length;
                ++t;
                continue;
            }
        }
        if (resumePattern == kNone)
            return false;
        p = resumePattern;
        t = ++resumeText;
    }
    while (p < pattern.size() && pattern[p] == many)
        ++p;
    return p == pattern.size();
}

// Pattern first, as in the engine's like(P, S) and glob(P, S).
template <Dialect dialect>
void Match(sqlite3_context* context, int, sqlite3_value** argv)
{
    ValueText pattern;
    ValueText text;
    if (ReadArgumentText(context, argv[0], pattern) && ReadArgumentText(context, argv[1], text))
        sqlite3_result_int(context, Matches(pattern.View(), text.View(), dialect));
}

} // namespace

bool RegisterPatternFunctions(sqlite3* db, std::string& error)
{
    static const ScalarFunction kFunctions[] = {
        {"v2_like", 2, true, Match<Dialect::Like>},
        {"v2_glob", 2, true, Match<Dialect::Glob>},
    };
    return RegisterScalars(db, kFunctions, std::size(kFunctions), nullptr, error);
}

} // namespace v2
