// The 2.8 engine's date and time functions, computed its way: a time value, then
// modifiers. A time value is 'YYYY-MM-DD' (a '-' before the year for years before 0),
// optionally followed by spaces and 'HH:MM[:SS[.fff]]', or that time alone (on
// 2000-01-01), either with a zone '+HH:MM' that the engine adds to the time (where
// SQLite 3 subtracts it); 'now'; or a Julian day number. No 'T', no 'Z'. Hours run
// to 24. The Julian day comes from the fields by the engine's formula in doubles and
// 32-bit integers, and the fields from it the same way, so that a moment prints as the
// engine printed it: the date of a time value with a zone stays as written, a day past
// the month's end too until a modifier moves the moment.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <limits>
#include <sqlite3.h>
#include <string>
#include <string_view>

#include "db/v2/records/index_key.h"
#include "db/v2/translate/value_registration.h"
#include "db/v2/translate/value_text.h"

namespace v2 {

namespace {

constexpr double kUnixEpochJulianDay = 2440587.5;  // 1970-01-01 00:00
// Beyond this the engine's 32-bit integers overflow: no answer is given there.
constexpr double kLargestJulianDay = 1e9;

// The C conversion of a double to int on the machine the engine ran on: toward zero,
// and INT_MIN for what no int holds.
int CInt(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return std::numeric_limits<int>::min();
    return int(value);
}

bool IsCDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The engine's moment: either the fields or the Julian day, or both, are valid.
struct DateTime {
    double julianDay = 0;
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0;
    int zone = 0;  // minutes
    double second = 0;
    bool validDate = false, validTime = false, validJulianDay = false, validZone = false;

    void ClearFields() { validDate = validTime = validZone = false; }
};

// Fixed-width numbers, each checked against its range and followed by its separator
// (none for the last): how many were read.
struct DigitsField {
    int width, low, high;
    char next;  // '\0': no separator checked
    int* value;
};

template <size_t count>
size_t ReadDigits(const char* text, const DigitsField (&fields)[count])
{
    size_t read = 0;
    for (const DigitsField& field : fields) {
        int value = 0;
        for (int i = 0; i < field.width; ++i, ++text) {
            if (!IsCDigit(*text))
                return read;
            value = value * 10 + (*text - '0');
        }
        if (value < field.low || value > field.high || (field.next != '\0' && field.next != *text))
            return read;
        *field.value = value;
        ++text;
        ++read;
    }
    return read;
}

// The engine's reading of a number: sign, digits, a point and digits, an exponent;
// the end of what it read in end.
double ReadNumber(const char* text, const char** end)
{
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    long double value = 0;
    while (IsCDigit(*text))
        value = value * 10 + (*text++ - '0');
    if (*text == '.') {
        long double divisor = 1;
        ++text;
        while (IsCDigit(*text)) {
            value = value * 10 + (*text++ - '0');
            divisor *= 10;
        }
        value /= divisor;
    }
    if (*text == 'e' || *text == 'E') {
        ++text;
        bool negativeExponent = false;
        if (*text == '-' || *text == '+')
            negativeExponent = *text++ == '-';
        int exponent = 0;
        while (IsCDigit(*text)) {
            exponent = exponent < 100000 ? exponent * 10 + (*text - '0') : exponent;
            ++text;
        }
        long double scale = 1;
        for (; exponent >= 64; exponent -= 64)
            scale *= 1e64L;
        for (; exponent >= 16; exponent -= 16)
            scale *= 1e16L;
        for (; exponent >= 4; exponent -= 4)
            scale *= 1e4L;
        for (; exponent >= 1; exponent -= 1)
            scale *= 10;
        value = negativeExponent ? value / scale : value * scale;
    }
    *end = text;
    return double(negative ? -value : value);
}

// '+HH:MM' or '-HH:MM' after a time, then nothing but white space; nothing at all is
// no zone. False for anything else.
bool ParseZone(const char* text, DateTime& m)
{
    while (IsCSpace(*text))
        ++text;
    m.zone = 0;
    int sign = 0;
    if (*text == '-')
        sign = -1;
    else if (*text == '+')
        sign = 1;
    else
        return *text == '\0';
    ++text;
    int hours = 0, minutes = 0;
    if (ReadDigits(text, {{2, 0, 14, ':', &hours}, {2, 0, 59, '\0', &minutes}}) != 2)
        return false;
    text += 5;
    m.zone = sign * (minutes + hours * 60);
    while (IsCSpace(*text))
        ++text;
    return *text == '\0';
}

// HH:MM, HH:MM:SS or HH:MM:SS.fff, then a zone.
bool ParseTime(const char* text, DateTime& m)
{
    int hour = 0, minute = 0, second = 0;
    if (ReadDigits(text, {{2, 0, 24, ':', &hour}, {2, 0, 59, '\0', &minute}}) != 2)
        return false;
    text += 5;
    double fraction = 0;
    if (*text == ':') {
        ++text;
        if (ReadDigits(text, {{2, 0, 59, '\0', &second}}) != 1)
            return false;
        text += 2;
        if (*text == '.' && IsCDigit(text[1])) {
            double scale = 1;
            ++text;
            for (; IsCDigit(*text); ++text) {
                fraction = fraction * 10 + (*text - '0');
                scale *= 10;
            }
            fraction /= scale;
        }
    }
    m.validJulianDay = false;
    m.validTime = true;
    m.hour = hour;
    m.minute = minute;
    m.second = second + fraction;
    if (!ParseZone(text, m))
        return false;
    m.validZone = m.zone != 0;
    return true;
}

// The Julian day of the fields (2000-01-01 without a date), by the engine's formula.
void ComputeJulianDay(DateTime& m)
{
    if (m.validJulianDay)
        return;
    int y = m.validDate ? m.year : 2000;
    int mo = m.validDate ? m.month : 1;
    const int d = m.validDate ? m.day : 1;
    if (mo <= 2) {
        --y;
        mo += 12;
    }
    const int a = y / 100;
    const int b = 2 - a + a / 4;
    const int x1 = CInt(365.25 * (y + 4716));
    const int x2 = CInt(30.6001 * (mo + 1));
    m.julianDay = x1 + x2 + d + b - 1524.5;
    m.validJulianDay = true;
    if (m.validTime) {
        m.julianDay += (m.hour * 3600.0 + m.minute * 60.0 + m.second) / 86400.0;
        if (m.validZone) {
            m.julianDay += m.zone * 60 / 86400.0;
            m.validTime = false;
            m.validZone = false;
        }
    }
}

bool ParseDate(const char* text, DateTime& m)
{
    const bool negative = *text == '-';
    if (negative)
        ++text;
    int year = 0, month = 0, day = 0;
    if (ReadDigits(text, {{4, 0, 9999, '-', &year}, {2, 1, 12, '-', &month}, {2, 1, 31, '\0', &day}}) != 3)
        return false;
    text += 10;
    while (IsCSpace(*text))
        ++text;
    if (!ParseTime(text, m)) {
        if (*text != '\0')
            return false;
        m.validTime = false;
    }
    m.validJulianDay = false;
    m.validDate = true;
    m.year = negative ? -year : year;
    m.month = month;
    m.day = day;
    if (m.validZone)
        ComputeJulianDay(m);
    return true;
}

// False when the Julian day is too far out for the engine's integers.
bool ComputeDate(DateTime& m)
{
    if (m.validDate)
        return true;
    if (!m.validJulianDay) {
        m.year = 2000;
        m.month = 1;
        m.day = 1;
    } else {
        if (!(std::fabs(m.julianDay) < kLargestJulianDay))
            return false;
        const int z = CInt(m.julianDay + 0.5);
        int a = CInt((z - 1867216.25) / 36524.25);
        a = z + 1 + a - a / 4;
        const int b = a + 1524;
        const int c = CInt((b - 122.1) / 365.25);
        const int d = CInt(365.25 * c);
        const int e = CInt((b - d) / 30.6001);
        const int x1 = CInt(30.6001 * e);
        m.day = b - d - x1;
        m.month = e < 14 ? e - 1 : e - 13;
        m.year = m.month > 2 ? c - 4716 : c - 4715;
    }
    m.validDate = true;
    return true;
}

bool ComputeTime(DateTime& m)
{
    if (m.validTime)
        return true;
    ComputeJulianDay(m);
    if (!(std::fabs(m.julianDay) < kLargestJulianDay))
        return false;
    const int z = CInt(m.julianDay + 0.5);
    int s = CInt((m.julianDay + 0.5 - z) * 86400000.0 + 0.5);
    m.second = 0.001 * s;
    s = CInt(m.second);
    m.second -= s;
    m.hour = s / 3600;
    s -= m.hour * 3600;
    m.minute = s / 60;
    m.second += s - m.minute * 60;
    m.validTime = true;
    return true;
}

bool ComputeFields(DateTime& m)
{
    return ComputeDate(m) && ComputeTime(m);
}

bool ParseTimeValue(const char* text, DateTime& m)
{
    m = DateTime();
    if (ParseDate(text, m))
        return true;
    m = DateTime();
    if (ParseTime(text, m))
        return true;
    m = DateTime();
    if (sqlite3_stricmp(text, "now") == 0) {
        // The engine's clock counts whole seconds.
        m.julianDay = double(std::time(nullptr)) / 86400.0 + kUnixEpochJulianDay;
        m.validJulianDay = true;
        return true;
    }
    if (LooksLikeNumber(text)) {
        const char* end = nullptr;
        m.julianDay = ReadNumber(text, &end);
        m.validJulianDay = true;
        return true;
    }
    return false;
}

// Days the local clock is ahead of UTC at the moment, as the engine reckoned it: on
// 2000-01-01 for a moment outside 1971-2037.
bool LocalOffset(const DateTime& moment, double& offset)
{
    DateTime x = moment;
    if (!ComputeFields(x))
        return false;
    if (x.year < 1971 || x.year >= 2038) {
        x.year = 2000;
        x.month = 1;
        x.day = 1;
        x.hour = 0;
        x.minute = 0;
        x.second = 0;
    } else {
        x.second = CInt(x.second + 0.5);
    }
    x.zone = 0;
    x.validJulianDay = false;
    ComputeJulianDay(x);
    const std::time_t t = std::time_t(CInt((x.julianDay - kUnixEpochJulianDay) * 86400.0 + 0.5));
    std::tm local{};
    if (!localtime_r(&t, &local))
        return false;
    DateTime y;
    y.year = local.tm_year + 1900;
    y.month = local.tm_mon + 1;
    y.day = local.tm_mday;
    y.hour = local.tm_hour;
    y.minute = local.tm_min;
    y.second = local.tm_sec;
    y.validDate = true;
    y.validTime = true;
    ComputeJulianDay(y);
    offset = y.julianDay - x.julianDay;
    return true;
}

bool ApplyModifier(const char* modifier, DateTime& m)
{
    // The engine looks at the first 29 characters, in lower case.
    std::string lower;
    for (size_t i = 0; i < 29 && modifier[i]; ++i)
        lower += modifier[i] >= 'A' && modifier[i] <= 'Z' ? char(modifier[i] - 'A' + 'a') : modifier[i];
    const char* z = lower.c_str();
    if (lower == "localtime" || lower == "utc") {
        ComputeJulianDay(m);
        double offset = 0;
        if (!LocalOffset(m, offset))
            return false;
        if (lower == "localtime") {
            m.julianDay += offset;
        } else {
            m.julianDay -= offset;
            m.ClearFields();
            double again = 0;
            if (!LocalOffset(m, again))
                return false;
            m.julianDay += offset - again;
        }
        m.ClearFields();
        return true;
    }
    if (lower == "unixepoch") {
        if (!m.validJulianDay)
            return false;
        m.julianDay = m.julianDay / 86400.0 + kUnixEpochJulianDay;
        m.ClearFields();
        return true;
    }
    if (lower.compare(0, 8, "weekday ") == 0) {
        const char* end = nullptr;
        const double r = ReadNumber(z + 8, &end);
        const int n = CInt(r);
        if (end == z + 8 || n != r || n < 0 || r >= 7)
            return false;
        if (!ComputeFields(m))
            return false;
        m.validZone = false;
        m.validJulianDay = false;
        ComputeJulianDay(m);
        int day = CInt(m.julianDay + 1.5) % 7;
        if (day > n)
            day -= 7;
        m.julianDay += n - day;
        m.ClearFields();
        return true;
    }
    if (lower.compare(0, 9, "start of ") == 0) {
        const std::string unit = lower.substr(9);
        if (unit != "month" && unit != "year" && unit != "day")
            return false;
        if (!ComputeDate(m))
            return false;
        m.validTime = true;
        m.hour = m.minute = 0;
        m.second = 0;
        m.validZone = false;
        m.validJulianDay = false;
        if (unit != "day")
            m.day = 1;
        if (unit == "year")
            m.month = 1;
        return true;
    }
    if (!(z[0] == '+' || z[0] == '-' || IsCDigit(z[0])))
        return false;
    const char* end = nullptr;
    const double r = ReadNumber(z, &end);
    const size_t n = size_t(end - z);
    if (n == 0)
        return false;
    if (z[n] == ':') {
        // (+|-)HH:MM[:SS[.fff]]: that much time added or taken away.
        DateTime span;
        if (!ParseTime(IsCDigit(z[0]) ? z : z + 1, span))
            return false;
        ComputeJulianDay(span);
        span.julianDay -= 0.5;
        span.julianDay -= CInt(span.julianDay);
        if (z[0] == '-')
            span.julianDay = -span.julianDay;
        ComputeJulianDay(m);
        m.ClearFields();
        m.julianDay += span.julianDay;
        return true;
    }
    std::string unit = z + n;
    unit.erase(0, unit.find_first_not_of(" \t\n\v\f\r"));
    if (unit.size() > 10 || unit.size() < 3)
        return false;
    if (unit.back() == 's')
        unit.pop_back();
    ComputeJulianDay(m);
    bool known = true;
    if (unit == "day") {
        m.julianDay += r;
    } else if (unit == "hour") {
        m.julianDay += r / 24.0;
    } else if (unit == "minute") {
        m.julianDay += r / (24.0 * 60.0);
    } else if (unit == "second") {
        m.julianDay += r / (24.0 * 60.0 * 60.0);
    } else if (unit == "month" || unit == "year") {
        if (!(std::fabs(r) < 1e7) || !ComputeFields(m))
            return false;
        if (unit == "month") {
            // A whole number of months by the calendar, a fraction as 30 days.
            m.month = CInt(m.month + r);
            const int years = m.month > 0 ? (m.month - 1) / 12 : (m.month - 12) / 12;
            m.year += years;
            m.month -= years * 12;
            m.validJulianDay = false;
            ComputeJulianDay(m);
            const int whole = CInt(r);
            if (whole != r)
                m.julianDay += (r - whole) * 30.0;
        } else {
            // Whole years only: the engine drops a fraction.
            m.year = CInt(m.year + r);
            m.validJulianDay = false;
            ComputeJulianDay(m);
        }
    } else {
        known = false;
    }
    m.ClearFields();
    return known;
}

// The time value and modifiers of argv. False when the call is answered already:
// NULL for a NULL or invalid argument, or a read error.
bool ReadMoment(sqlite3_context* context, int argc, sqlite3_value** argv, DateTime& m)
{
    bool valid = argc > 0;
    for (int i = 0; valid && i < argc; ++i) {
        ValueText text;
        if (!ReadArgumentText(context, argv[i], text))
            return false;
        const std::string argument(text.View());
        valid = i == 0 ? ParseTimeValue(argument.c_str(), m) : ApplyModifier(argument.c_str(), m);
    }
    if (!valid)
        sqlite3_result_null(context);
    return valid;
}

template <typename... Arguments>
std::string Printed(const char* format, Arguments... arguments)
{
    char buffer[64];
    const int size = std::snprintf(buffer, sizeof buffer, format, arguments...);
    return size > 0 ? std::string(buffer, size_t(std::min(size, int(sizeof buffer) - 1))) : std::string();
}

void JulianDay(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    DateTime m;
    if (!ReadMoment(context, argc, argv, m))
        return;
    ComputeJulianDay(m);
    ResultReal(context, m.julianDay);
}

template <bool withDate, bool withTime>
void DateAndTime(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    DateTime m;
    if (!ReadMoment(context, argc, argv, m))
        return;
    if ((withDate && !ComputeDate(m)) || (withTime && !ComputeTime(m))) {
        sqlite3_result_null(context);
        return;
    }
    std::string out;
    if (withDate)
        out = Printed("%04d-%02d-%02d", m.year, m.month, m.day);
    if (withDate && withTime)
        out += ' ';
    if (withTime)
        out += Printed("%02d:%02d:%02d", m.hour, m.minute, CInt(m.second));
    ResultText(context, out);
}

bool KnownConversion(char c)
{
    return std::string_view("dfHjJmMsSwWY%").find(c) != std::string_view::npos && c != '\0';
}

void FormatTime(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    ValueText format;
    DateTime m;
    if (argc < 1) {
        sqlite3_result_null(context);
        return;
    }
    if (!ReadArgumentText(context, argv[0], format) || !ReadMoment(context, argc - 1, argv + 1, m))
        return;
    const std::string_view pattern = format.View();
    // An unknown conversion anywhere, or a % at the end, makes the result NULL.
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && (i + 1 == pattern.size() || !KnownConversion(pattern[++i]))) {
            sqlite3_result_null(context);
            return;
        }
    }
    ComputeJulianDay(m);
    if (!ComputeFields(m)) {
        sqlite3_result_null(context);
        return;
    }
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        switch (pattern[++i]) {
        case 'd': out += Printed("%02d", m.day); break;
        case 'f': out += Printed("%06.3f", m.second); break;
        case 'H': out += Printed("%02d", m.hour); break;
        case 'W':
        case 'j': {
            // Days since the first of the year, at the same time of day.
            DateTime first = m;
            first.validJulianDay = false;
            first.month = 1;
            first.day = 1;
            ComputeJulianDay(first);
            const int days = CInt(m.julianDay - first.julianDay);
            if (pattern[i] == 'W') {
                const int weekday = CInt(m.julianDay + 0.5) % 7;  // 0: Monday
                out += Printed("%02d", (days + 7 - weekday) / 7);
            } else {
                out += Printed("%03d", days + 1);
            }
            break;
        }
        case 'J': out += Printed("%.16g", m.julianDay); break;
        case 'm': out += Printed("%02d", m.month); break;
        case 'M': out += Printed("%02d", m.minute); break;
        case 's': out += Printed("%d", CInt((m.julianDay - kUnixEpochJulianDay) * 86400.0 + 0.5)); break;
        case 'S': out += Printed("%02d", CInt(m.second + 0.5)); break;
        case 'w': out += char('0' + CInt(m.julianDay + 1.5) % 7); break;
        case 'Y': out += Printed("%04d", m.year); break;
        default: out += '%'; break;
        }
    }
    ResultText(context, out);
}

} // namespace

bool RegisterDateFunctions(sqlite3* db, std::string& error)
{
    // Not deterministic: 'now' and 'localtime' depend on when and where they run.
    static const ScalarFunction kFunctions[] = {
        {"v2_julianday", -1, false, JulianDay},
        {"v2_date", -1, false, DateAndTime<true, false>},
        {"v2_time", -1, false, DateAndTime<false, true>},
        {"v2_datetime", -1, false, DateAndTime<true, true>},
        {"v2_strftime", -1, false, FormatTime},
    };
    return RegisterScalars(db, kFunctions, std::size(kFunctions), nullptr, error);
}

} // namespace v2
