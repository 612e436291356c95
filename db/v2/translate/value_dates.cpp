// The 2.8 engine's date and time functions: a time value, then modifiers, in the
// proleptic Gregorian calendar. A time value is 'YYYY-MM-DD', optionally followed by
// ' HH:MM[:SS[.fff]]' (or 'T' instead of the space), 'HH:MM[:SS[.fff]]' alone (on
// 2000-01-01), either with a zone 'Z' or '+HH:MM', 'now', or a Julian day number.
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iterator>
#include <sqlite3.h>
#include <string>
#include <string_view>

#include "db/v2/records/index_key.h"
#include "db/v2/records/number_text.h"
#include "db/v2/translate/value_registration.h"
#include "db/v2/translate/value_text.h"

namespace v2 {

namespace {

constexpr double kUnixEpochJulianDay = 2440587.5;  // 1970-01-01 00:00
constexpr int64_t kUnixEpochDayNumber = 2440588;  // the Julian day starting at its noon
constexpr int64_t kMsPerDay = 86400000;
constexpr double kSecondsPerDay = 86400;
// The moments a four-digit year can show: 0000-01-01 up to the end of 9999.
constexpr double kFirstJulianDay = 1721059.5;
constexpr double kEndJulianDay = 5373484.5;
// Further than this in months or years is far beyond the years that print.
constexpr double kMaxCalendarStep = 1000000;
// The engine printed a Julian day for %J with one more digit than other reals.
constexpr int kJulianDayDigits = 16;

int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01; a day past the month's end runs on into the next month.
int64_t DaysFromCivil(int64_t year, int month, int day)
{
    // Years counted from March, so that the leap day comes last.
    const int64_t y = year - (month <= 2 ? 1 : 0);
    const int64_t era = FloorDiv(y, 400);
    const int64_t yearOfEra = y - era * 400;
    const int64_t monthFromMarch = (month + 9) % 12;
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day)
{
    const int64_t shifted = days + 719468;
    const int64_t era = FloorDiv(shifted, 146097);
    const int64_t dayOfEra = shifted - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    month = int(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// Sunday is 0.
int WeekdayOfDays(int64_t days)
{
    return int(days + 4 - FloorDiv(days + 4, 7) * 7);  // 1970-01-01 was a Thursday
}

// Either the calendar fields or the Julian day is the truth, the other derived on
// demand. Fields stay as written until a modifier moves the moment, so that a day
// past the month's end ('2004-06-31') prints as given.
struct Moment {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    double second = 0;
    bool fieldsValid = false;
    double julianDay = 0;
    bool julianDayValid = false;
    bool bareNumber = false;  // the time value was a number, which 'unixepoch' reads

    void SetJulianDay(double value)
    {
        julianDay = value;
        julianDayValid = true;
        fieldsValid = false;
    }

    void SetFields()
    {
        fieldsValid = true;
        julianDayValid = false;
    }
};

double JulianDayOf(Moment& m)
{
    if (!m.julianDayValid) {
        m.julianDay = double(DaysFromCivil(m.year, m.month, m.day)) + kUnixEpochJulianDay
            + (m.hour * 3600.0 + m.minute * 60.0 + m.second) / kSecondsPerDay;
        m.julianDayValid = true;
    }
    return m.julianDay;
}

// False when the moment is outside the years that print.
bool ComputeFields(Moment& m)
{
    if (m.fieldsValid)
        return true;
    const double julianDay = m.julianDay;
    if (!(julianDay >= kFirstJulianDay && julianDay < kEndJulianDay))
        return false;
    // Whole milliseconds; a Julian day starts at noon.
    const int64_t ms = std::llround(julianDay * double(kMsPerDay)) + kMsPerDay / 2;
    const int64_t dayNumber = FloorDiv(ms, kMsPerDay);
    const int64_t msOfDay = ms - dayNumber * kMsPerDay;
    CivilFromDays(dayNumber - kUnixEpochDayNumber, m.year, m.month, m.day);
    m.hour = int(msOfDay / 3600000);
    m.minute = int(msOfDay / 60000 % 60);
    m.second = double(msOfDay % 60000) / 1000.0;
    m.fieldsValid = true;
    return true;
}

class Cursor {
public:
    explicit Cursor(std::string_view text) : m_text(text) {}

    bool AtEnd() const { return m_pos == m_text.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    size_t Position() const { return m_pos; }
    std::string_view From(size_t start) const { return m_text.substr(start, m_pos - start); }

    bool Take(char c)
    {
        if (Peek() != c)
            return false;
        ++m_pos;
        return true;
    }

    size_t SkipSpaces()
    {
        const size_t start = m_pos;
        while (Peek() == ' ')
            ++m_pos;
        return m_pos - start;
    }

    size_t SkipDigits()
    {
        const size_t start = m_pos;
        while (Peek() >= '0' && Peek() <= '9')
            ++m_pos;
        return m_pos - start;
    }

    // Exactly count digits forming a number from low to high.
    bool Number(size_t count, int low, int high, int& value)
    {
        const size_t start = m_pos;
        if (SkipDigits() != count) {
            m_pos = start;
            return false;
        }
        value = 0;
        for (char c : From(start))
            value = value * 10 + (c - '0');
        return value >= low && value <= high;
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

bool ParseDate(Cursor& in, Moment& m)
{
    return in.Number(4, 0, 9999, m.year) && in.Take('-') && in.Number(2, 1, 12, m.month) && in.Take('-')
        && in.Number(2, 1, 31, m.day);
}

bool ParseTimeOfDay(Cursor& in, Moment& m)
{
    if (!in.Number(2, 0, 23, m.hour) || !in.Take(':') || !in.Number(2, 0, 59, m.minute))
        return false;
    m.second = 0;
    if (!in.Take(':'))
        return true;
    const size_t start = in.Position();
    int whole = 0;
    if (!in.Number(2, 0, 59, whole))
        return false;
    if (in.Take('.') && in.SkipDigits() == 0)
        return false;
    m.second = TextToNumber(in.From(start));
    return true;
}

// 'Z' or '+HH:MM' / '-HH:MM' after a time: the fields were in that zone.
bool ParseZone(Cursor& in, Moment& m)
{
    in.SkipSpaces();
    if (in.Take('Z') || in.Take('z') || in.AtEnd())
        return true;
    const bool ahead = in.Peek() == '+';
    if (!in.Take('+') && !in.Take('-'))
        return false;
    int hours = 0;
    int minutes = 0;
    if (!in.Number(2, 0, 14, hours) || !in.Take(':') || !in.Number(2, 0, 59, minutes))
        return false;
    const double offsetDays = (hours * 60 + minutes) / 1440.0;
    m.SetJulianDay(JulianDayOf(m) - (ahead ? offsetDays : -offsetDays));
    return true;
}

double Now()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    return double(ms) / double(kMsPerDay) + kUnixEpochJulianDay;
}

bool EqualsAsciiFolded(std::string_view text, std::string_view lowerWord)
{
    if (text.size() != lowerWord.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        if (c != lowerWord[i])
            return false;
    }
    return true;
}

std::string_view TrimSpaces(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

bool ParseTimeValue(std::string_view text, Moment& m)
{
    text = TrimSpaces(text);
    if (EqualsAsciiFolded(text, "now")) {
        m.SetJulianDay(Now());
        return true;
    }
    if (LooksLikeNumber(text)) {
        m.SetJulianDay(TextToNumber(text));
        m.bareNumber = true;
        return true;
    }
    Cursor in(text);
    m.SetFields();
    if (ParseDate(in, m)) {
        if (in.AtEnd())
            return true;
        if (!in.Take('T') && in.SkipSpaces() == 0)
            return false;
    } else {
        // A time of day alone.
        in = Cursor(text);
        m = Moment();
        m.SetFields();
    }
    return ParseTimeOfDay(in, m) && ParseZone(in, m) && in.AtEnd();
}

// Seconds the local clock is ahead of UTC at the instant t (seconds since 1970).
bool LocalOffset(int64_t t, int64_t& offset)
{
    const std::time_t instant = std::time_t(t);
    std::tm local{};
    if (!localtime_r(&instant, &local))
        return false;
    const int64_t localSeconds = DaysFromCivil(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday) * 86400
        + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    offset = localSeconds - t;
    return true;
}

// toLocal: the moment is UTC and becomes local time; otherwise the other way round.
bool ShiftZone(Moment& m, bool toLocal)
{
    const double julianDay = JulianDayOf(m);
    if (!(julianDay >= kFirstJulianDay && julianDay < kEndJulianDay))
        return false;
    const int64_t seconds = int64_t(std::floor((julianDay - kUnixEpochJulianDay) * kSecondsPerDay));
    int64_t offset = 0;
    if (!LocalOffset(seconds, offset))
        return false;
    // Local to UTC: the offset that applies is the one at the UTC instant.
    if (!toLocal && !LocalOffset(seconds - offset, offset))
        return false;
    m.SetJulianDay(julianDay + double(toLocal ? offset : -offset) / kSecondsPerDay);
    return true;
}

// Calendar months from the fields, so that the day stays (and then runs over into
// the next month when the new month is shorter); a fraction counts 30 days.
bool AddMonths(Moment& m, double months)
{
    if (!(std::fabs(months) <= kMaxCalendarStep) || !ComputeFields(m))
        return false;
    const double whole = std::trunc(months);
    const int64_t total = int64_t(m.year) * 12 + (m.month - 1) + int64_t(whole);
    m.year = int(FloorDiv(total, 12));
    m.month = int(total - int64_t(m.year) * 12 + 1);
    m.SetFields();
    m.SetJulianDay(JulianDayOf(m) + (months - whole) * 30);
    return true;
}

// '+N days', '-1.5 hours', '3 months', ...: the unit may be singular.
bool ApplyStep(std::string_view modifier, Moment& m)
{
    Cursor in(modifier);
    const size_t start = in.Position();
    if (!in.Take('+'))
        in.Take('-');
    if (in.SkipDigits() == 0 || (in.Take('.') && in.SkipDigits() == 0))
        return false;
    const double amount = TextToNumber(in.From(start));
    if (in.SkipSpaces() == 0)
        return false;
    std::string_view unit = modifier.substr(in.Position());
    if (!unit.empty() && unit.back() == 's')
        unit.remove_suffix(1);
    const struct {
        const char* name;
        double days;
    } kDayUnits[] = {{"day", 1}, {"hour", 1 / 24.0}, {"minute", 1 / 1440.0}, {"second", 1 / kSecondsPerDay}};
    for (const auto& u : kDayUnits)
        if (EqualsAsciiFolded(unit, u.name)) {
            m.SetJulianDay(JulianDayOf(m) + amount * u.days);
            return true;
        }
    if (EqualsAsciiFolded(unit, "month"))
        return AddMonths(m, amount);
    if (EqualsAsciiFolded(unit, "year")) {
        // Whole years as twelve months, a fraction as days of a common year.
        const double whole = std::trunc(amount);
        if (!AddMonths(m, whole * 12))
            return false;
        m.SetJulianDay(JulianDayOf(m) + (amount - whole) * 365);
        return true;
    }
    return false;
}

// 'weekday N': forward to the next day (this one included) that is weekday N.
bool ApplyWeekday(std::string_view number, Moment& m)
{
    int weekday = 0;
    Cursor in(TrimSpaces(number));
    if (!in.Number(1, 0, 6, weekday) || !in.AtEnd())
        return false;
    const double julianDay = JulianDayOf(m);
    if (!(julianDay >= kFirstJulianDay && julianDay < kEndJulianDay))
        return false;
    const int64_t days = int64_t(std::floor(julianDay + 0.5)) - kUnixEpochDayNumber;
    m.SetJulianDay(julianDay + double((weekday - WeekdayOfDays(days) + 7) % 7));
    return true;
}

enum class Start { Day, Month, Year };

bool ApplyStart(Start start, Moment& m)
{
    if (!ComputeFields(m))
        return false;
    m.hour = 0;
    m.minute = 0;
    m.second = 0;
    if (start != Start::Day)
        m.day = 1;
    if (start == Start::Year)
        m.month = 1;
    m.SetFields();
    return true;
}

bool ApplyModifier(std::string_view modifier, bool first, Moment& m)
{
    modifier = TrimSpaces(modifier);
    if (EqualsAsciiFolded(modifier, "localtime"))
        return ShiftZone(m, true);
    if (EqualsAsciiFolded(modifier, "utc"))
        return ShiftZone(m, false);
    if (EqualsAsciiFolded(modifier, "unixepoch")) {
        // Only straight after a number, which then counts seconds since 1970.
        if (!first || !m.bareNumber)
            return false;
        m.SetJulianDay(m.julianDay / kSecondsPerDay + kUnixEpochJulianDay);
        return true;
    }
    if (EqualsAsciiFolded(modifier, "start of day"))
        return ApplyStart(Start::Day, m);
    if (EqualsAsciiFolded(modifier, "start of month"))
        return ApplyStart(Start::Month, m);
    if (EqualsAsciiFolded(modifier, "start of year"))
        return ApplyStart(Start::Year, m);
    constexpr std::string_view kWeekday = "weekday ";
    if (modifier.size() > kWeekday.size() && EqualsAsciiFolded(modifier.substr(0, kWeekday.size()), kWeekday))
        return ApplyWeekday(modifier.substr(kWeekday.size()), m);
    return ApplyStep(modifier, m);
}

// The time value and modifiers of argv. False when the call is answered already:
// NULL for a NULL or invalid argument, or a read error.
bool ReadMoment(sqlite3_context* context, int argc, sqlite3_value** argv, Moment& m)
{
    ValueText text;
    if (argc < 1) {
        sqlite3_result_null(context);
        return false;
    }
    if (!ReadArgumentText(context, argv[0], text))
        return false;
    bool valid = ParseTimeValue(text.View(), m);
    for (int i = 1; valid && i < argc; ++i) {
        ValueText modifier;
        if (!ReadArgumentText(context, argv[i], modifier))
            return false;
        valid = ApplyModifier(modifier.View(), i == 1, m);
    }
    if (!valid)
        sqlite3_result_null(context);
    return valid;
}

void AppendNumber(std::string& out, int64_t value, int width)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const size_t size = size_t(result.ptr - buffer);
    if (size < size_t(width))
        out.append(size_t(width) - size, '0');
    out.append(buffer, size);
}

void AppendDate(std::string& out, const Moment& m)
{
    AppendNumber(out, m.year, 4);
    out += '-';
    AppendNumber(out, m.month, 2);
    out += '-';
    AppendNumber(out, m.day, 2);
}

// Whole seconds: the fraction is cut off.
void AppendTime(std::string& out, const Moment& m)
{
    AppendNumber(out, m.hour, 2);
    out += ':';
    AppendNumber(out, m.minute, 2);
    out += ':';
    AppendNumber(out, int64_t(m.second), 2);
}

void JulianDay(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    Moment m;
    if (ReadMoment(context, argc, argv, m))
        ResultReal(context, JulianDayOf(m));
}

template <bool withDate, bool withTime>
void DateTime(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    Moment m;
    if (!ReadMoment(context, argc, argv, m))
        return;
    if (!ComputeFields(m)) {
        sqlite3_result_null(context);
        return;
    }
    std::string out;
    if (withDate)
        AppendDate(out, m);
    if (withDate && withTime)
        out += ' ';
    if (withTime)
        AppendTime(out, m);
    ResultText(context, out);
}

// False for an unknown conversion, which makes the result NULL.
bool AppendConversion(std::string& out, char conversion, Moment& m)
{
    const int64_t days = DaysFromCivil(m.year, m.month, m.day);
    const int64_t dayOfYear = days - DaysFromCivil(m.year, 1, 1);
    const int weekday = WeekdayOfDays(days);
    switch (conversion) {
    case 'd':
        AppendNumber(out, m.day, 2);
        return true;
    case 'f': {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, m.second, std::chars_format::fixed, 3);
        const size_t size = size_t(result.ptr - buffer);
        if (size < 6)
            out.append(6 - size, '0');
        out.append(buffer, size);
        return true;
    }
    case 'H':
        AppendNumber(out, m.hour, 2);
        return true;
    case 'j':
        AppendNumber(out, dayOfYear + 1, 3);
        return true;
    case 'J':
        out += RealText(JulianDayOf(m), kJulianDayDigits);
        return true;
    case 'm':
        AppendNumber(out, m.month, 2);
        return true;
    case 'M':
        AppendNumber(out, m.minute, 2);
        return true;
    case 's':
        // Rounded to the nearest second, as the engine did.
        AppendNumber(out, int64_t(std::floor((JulianDayOf(m) - kUnixEpochJulianDay) * kSecondsPerDay + 0.5)), 1);
        return true;
    case 'S':
        AppendNumber(out, int64_t(m.second), 2);
        return true;
    case 'w':
        AppendNumber(out, weekday, 1);
        return true;
    case 'W':
        // Weeks start on Monday; days before the year's first Monday are week 00.
        AppendNumber(out, (dayOfYear + 7 - (weekday + 6) % 7) / 7, 2);
        return true;
    case 'Y':
        AppendNumber(out, m.year, 4);
        return true;
    case '%':
        out += '%';
        return true;
    default:
        return false;
    }
}

void FormatTime(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    ValueText format;
    Moment m;
    if (argc < 1) {
        sqlite3_result_null(context);
        return;
    }
    if (!ReadArgumentText(context, argv[0], format) || !ReadMoment(context, argc - 1, argv + 1, m))
        return;
    if (!ComputeFields(m)) {
        sqlite3_result_null(context);
        return;
    }
    const std::string_view pattern = format.View();
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (++i == pattern.size() || !AppendConversion(out, pattern[i], m)) {
            sqlite3_result_null(context);
            return;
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
        {"v2_date", -1, false, DateTime<true, false>},
        {"v2_time", -1, false, DateTime<false, true>},
        {"v2_datetime", -1, false, DateTime<true, true>},
        {"v2_strftime", -1, false, FormatTime},
    };
    return RegisterScalars(db, kFunctions, std::size(kFunctions), nullptr, error);
}

} // namespace v2
