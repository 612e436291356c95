// The 2.8 engine's built-in scalar functions on texts: every argument arrives as text
// and every result is a text, except length's.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <sqlite3.h>
#include <string>

#include "db/v2/records/index_key.h"
#include "db/v2/records/number_text.h"
#include "db/v2/records/text_order.h"
#include "db/v2/translate/value_registration.h"
#include "db/v2/translate/value_text.h"

namespace v2 {

namespace {

constexpr int kMaxRoundDigits = 30;

void Text(sqlite3_context* context, int, sqlite3_value** argv)
{
    ValueText x;
    if (ReadArgumentText(context, argv[0], x))
        ResultText(context, x.View());
}

// In bytes: the engine knew no character encoding.
void Length(sqlite3_context* context, int, sqlite3_value** argv)
{
    ValueText x;
    if (ReadArgumentText(context, argv[0], x))
        sqlite3_result_int64(context, int64_t(x.View().size()));
}

// Start 1 is the first byte, 0 counts as 1, a negative start counts from the end; the
// part of the range before the first byte is lost.
void Substring(sqlite3_context* context, int, sqlite3_value** argv)
{
    ValueText x;
    ValueText startText;
    ValueText countText;
    if (!ReadArgumentText(context, argv[0], x) || !ReadArgumentText(context, argv[1], startText)
        || !ReadArgumentText(context, argv[2], countText))
        return;
    const std::string_view bytes = x.View();
    const int64_t size = int64_t(bytes.size());
    int64_t start = CLibraryAtoi(startText.View());
    int64_t count = CLibraryAtoi(countText.View());
    if (start < 0) {
        start += size;
        if (start < 0) {
            count += start;
            start = 0;
        }
    } else if (start > 0) {
        --start;
    }
    if (start + count > size)
        count = size - start;
    ResultText(context, count > 0 ? bytes.substr(size_t(start), size_t(count)) : std::string_view());
}

// Textual: drops a leading '-' before a digit, so '-2.50' gives '2.50'.
void Absolute(sqlite3_context* context, int, sqlite3_value** argv)
{
    ValueText x;
    if (!ReadArgumentText(context, argv[0], x))
        return;
    std::string_view text = x.View();
    if (text.size() >= 2 && text[0] == '-' && text[1] >= '0' && text[1] <= '9')
        text.remove_prefix(1);
    ResultText(context, text);
}

// The C library's "%.Nf" of the text's value; to_chars rounds exactly as it does and
// never uses a decimal comma.
void Round(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    ValueText x;
    if (!ReadArgumentText(context, argv[0], x))
        return;
    int digits = 0;
    if (argc == 2) {
        ValueText digitsText;
        if (!ReadArgumentText(context, argv[1], digitsText))
            return;
        digits = std::clamp(CLibraryAtoi(digitsText.View()), 0, kMaxRoundDigits);
    }
    char buffer[400];  // 309 integer digits, a sign, a point and 30 decimals at most
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, TextToNumber(x.View()), std::chars_format::fixed, digits);
    ResultText(context, std::string_view(buffer, size_t(result.ptr - buffer)));
}

// ASCII letters only; other bytes stay as they are.
template <bool toUpper>
void ChangeCase(sqlite3_context* context, int, sqlite3_value** argv)
{
    ValueText x;
    if (!ReadArgumentText(context, argv[0], x))
        return;
    std::string text(x.View());
    const char from = toUpper ? 'a' : 'A';
    for (char& c : text)
        if (c >= from && c <= from + 25)
            c = char(c - from + (toUpper ? 'A' : 'a'));
    ResultText(context, text);
}

// A number unchanged, anything else as a string literal, NULL as the word.
void Quote(sqlite3_context* context, int, sqlite3_value** argv)
{
    ValueText x;
    if (!x.Read(context, argv[0]))
        return;
    if (x.IsNull() || LooksLikeNumber(x.View())) {
        ResultText(context, x.IsNull() ? "NULL" : x.View());
        return;
    }
    std::string quoted = "'";
    for (char c : x.View()) {
        quoted += c;
        if (c == '\'')
            quoted += c;
    }
    quoted += '\'';
    ResultText(context, quoted);
}

// Equality here is always the numeric comparison, even of two texts.
void NullIf(sqlite3_context* context, int, sqlite3_value** argv)
{
    ValueText x;
    ValueText y;
    if (!ReadArgumentText(context, argv[0], x) || !y.Read(context, argv[1]))
        return;
    if (!y.IsNull() && CompareNumericTexts(x.View(), y.View()) == 0)
        sqlite3_result_null(context);
    else
        ResultText(context, x.View());
}

// A comparison of two values by the numeric rule (third argument 1) or as bytes:
// below, equal or above 0, NULL if either is NULL.
void Compare(sqlite3_context* context, int, sqlite3_value** argv)
{
    ValueText x;
    ValueText y;
    if (!ReadArgumentText(context, argv[0], x) || !ReadArgumentText(context, argv[1], y))
        return;
    const int order = sqlite3_value_int(argv[2]) ? CompareNumericTexts(x.View(), y.View())
                                                 : CompareBytes(x.View(), y.View());
    sqlite3_result_int(context, order < 0 ? -1 : order > 0 ? 1 : 0);
}

// Arguments: whether to compare numerically, then the values; NULL if any is NULL.
template <bool forMax>
void Extreme(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc < 2) {
        sqlite3_result_error(context, "v2_min and v2_max take a comparison flag and values", -1);
        return;
    }
    const bool numeric = sqlite3_value_int(argv[0]) != 0;
    ValueText best;
    if (!ReadArgumentText(context, argv[1], best))
        return;
    for (int i = 2; i < argc; ++i) {
        ValueText candidate;
        if (!ReadArgumentText(context, argv[i], candidate))
            return;
        if (ReplacesExtreme(forMax, numeric, candidate.View(), best.View()))
            best = std::move(candidate);
    }
    ResultText(context, best.View());
}

// DISTINCT prints a value that looks like a number as its double: '1.50' is '1.5'.
void DistinctValue(sqlite3_context* context, int, sqlite3_value** argv)
{
    ValueText x;
    if (!ReadArgumentText(context, argv[0], x))
        return;
    if (LooksLikeNumber(x.View()))
        ResultText(context, RealText(TextToNumber(x.View())));
    else
        ResultText(context, x.View());
}

// A computed number as a numeric GROUP BY term: the value its 2.8 text stands for,
// which SQLite 3 compares as the numeric collation compares the text (numbers by value
// before other texts, those by bytes) but without a call for each comparison. A whole
// number a double holds exactly is that value already.
void GroupKey(sqlite3_context* context, int, sqlite3_value** argv)
{
    constexpr int64_t kExact = int64_t(1) << 53;
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        const int64_t whole = sqlite3_value_int64(argv[0]);
        if (whole >= -kExact && whole <= kExact) {
            sqlite3_result_int64(context, whole);
            return;
        }
    }
    ValueText x;
    if (!ReadArgumentText(context, argv[0], x))
        return;
    // A text that reads as no number (a real's "Inf", say) stays a text. Only a text
    // such as "0e5000" reads as NaN, which no computed number prints as.
    const double number = LooksLikeNumber(x.View()) ? TextToNumber(x.View()) : std::nan("");
    if (std::isnan(number))
        ResultText(context, x.View());
    else
        sqlite3_result_double(context, number);
}

} // namespace

bool RegisterStringFunctions(sqlite3* db, std::string& error)
{
    static const ScalarFunction kFunctions[] = {
        {"v2_text", 1, true, Text},
        {"v2_length", 1, true, Length},
        {"v2_substr", 3, true, Substring},
        {"v2_abs", 1, true, Absolute},
        {"v2_round", 1, true, Round},
        {"v2_round", 2, true, Round},
        {"v2_upper", 1, true, ChangeCase<true>},
        {"v2_lower", 1, true, ChangeCase<false>},
        {"v2_quote", 1, true, Quote},
        {"v2_nullif", 2, true, NullIf},
        {"v2_compare", 3, true, Compare},
        {"v2_min", -1, true, Extreme<false>},
        {"v2_max", -1, true, Extreme<true>},
        {"v2_distinct_value", 1, true, DistinctValue},
        {"v2_group_key", 1, true, GroupKey},
    };
    return RegisterScalars(db, kFunctions, std::size(kFunctions), nullptr, error);
}

} // namespace v2
