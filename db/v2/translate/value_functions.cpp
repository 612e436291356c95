// Registering the 2.8 value functions on the working copy (see value_functions.h).
#include "db/v2/translate/value_functions.h"

#include <iterator>
#include <sqlite3.h>

#include "db/v2/translate/value_registration.h"
#include "db/v2/translate/value_text.h"

namespace v2 {

namespace {

// Takes four random bytes as a signed 32-bit value, so negative results are as likely as positive
// ones. Arguments are accepted and ignored.
void Random(sqlite3_context* context, int, sqlite3_value**)
{
    int32_t value = 0;
    sqlite3_randomness(int(sizeof value), &value);
    sqlite3_result_int64(context, value);
}

// The pointer is the userData given to RegisterScalars for the count functions; it is null when
// the caller supplied no counters.
const ChangeCounters* CountersOf(sqlite3_context* context)
{
    return static_cast<const ChangeCounters*>(sqlite3_user_data(context));
}

// Reads the counter at call time, so updates the caller makes between calls show without
// registering again.
void ChangeCount(sqlite3_context* context, int, sqlite3_value**)
{
    const ChangeCounters* counters = CountersOf(context);
    sqlite3_result_int64(context, counters ? counters->run : 0);
}

void LastStatementChangeCount(sqlite3_context* context, int, sqlite3_value**)
{
    const ChangeCounters* counters = CountersOf(context);
    sqlite3_result_int64(context, counters ? counters->lastStatement : 0);
}

void EngineVersion(sqlite3_context* context, int, sqlite3_value**)
{
    ResultText(context, "2.8.17");
}

// Fails the statement with the message given: what a view whose text names what
// is not there gives when it is used.
void Fail(sqlite3_context* context, int, sqlite3_value** argv)
{
    // A NULL argument yields no text, hence the empty message. SQLite copies the message, so the
    // argument's buffer need not outlive the call.
    const char* message = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    sqlite3_result_error(context, message ? message : "", -1);
}

// Orders rows of equal sort keys as they were produced.
void Sequence(sqlite3_context* context, int, sqlite3_value**)
{
    // One counter serves the whole connection: calls give 1, 2, 3 and so on, and it is not reset
    // between statements.
    int64_t* next = static_cast<int64_t*>(sqlite3_user_data(context));
    sqlite3_result_int64(context, (*next)++);
}

// Registers directly because RegisterScalars passes no destructor, and this counter has to be
// freed along with the function.
bool RegisterSequence(sqlite3* db, std::string& error)
{
    constexpr const char* kName = "v2_seq";
    int64_t* next = static_cast<int64_t*>(sqlite3_malloc64(sizeof(int64_t)));
    if (!next) {
        error = std::string("out of memory registering ") + kName;
        return false;
    }
    *next = 1;
    // The counter lives as long as the function; SQLite frees it, also on failure.
    if (sqlite3_create_function_v2(db, kName, 0, SQLITE_UTF8, next, Sequence, nullptr, nullptr, sqlite3_free) != SQLITE_OK)
        return RegistrationFailed(db, kName, error);
    return true;
}

} // namespace

// Call it right after the failing SQLite call: sqlite3_errmsg describes the most recent one on db.
bool RegistrationFailed(sqlite3* db, const char* name, std::string& error)
{
    error = std::string("cannot register ") + name + ": " + sqlite3_errmsg(db);
    return false;
}

// Stops at the first failure and leaves the functions before it registered. userData is only
// borrowed, so it must outlive them.
bool RegisterScalars(sqlite3* db, const ScalarFunction* functions, size_t count, void* userData, std::string& error)
{
    for (size_t i = 0; i < count; ++i) {
        const ScalarFunction& f = functions[i];
        // The deterministic flag lets SQLite evaluate a call with constant arguments once and
        // reuse the result, which would freeze random values and change counts.
        const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        if (sqlite3_create_function_v2(db, f.name, f.arity, flags, userData, f.call, nullptr, nullptr, nullptr) != SQLITE_OK)
            return RegistrationFailed(db, f.name, error);
    }
    return true;
}

bool RegisterValueFunctions(sqlite3* db, const ChangeCounters* counters, std::string& error)
{
    static const ScalarFunction kEngineFunctions[] = {
        {"v2_random", -1, false, Random},
        {"v2_fail", 1, false, Fail},
        {"v2_sqlite_version", 0, true, EngineVersion},
    };
    // Kept apart from the engine functions because these need the counters as user data.
    static const ScalarFunction kCountFunctions[] = {
        {"v2_change_count", 0, false, ChangeCount},
        {"v2_last_statement_change_count", 0, false, LastStatementChangeCount},
    };
    // The chain stops at the first part that fails, so error keeps that part's message. The
    // const_cast only fits SQLite's void pointer; CountersOf restores the const.
    return RegisterScalars(db, kEngineFunctions, std::size(kEngineFunctions), nullptr, error)
        && RegisterScalars(db, kCountFunctions, std::size(kCountFunctions), const_cast<ChangeCounters*>(counters), error)
        && RegisterSequence(db, error)
        && RegisterArithmeticFunctions(db, error)
        && RegisterStringFunctions(db, error)
        && RegisterPatternFunctions(db, error)
        && RegisterAggregateFunctions(db, error)
        && RegisterDateFunctions(db, error);
}

} // namespace v2
