// The 2.8 engine's aggregates sum, avg, min and max (count needs nothing of its own).
#include <cstring>
#include <sqlite3.h>

#include "db/v2/records/index_key.h"
#include "db/v2/records/text_order.h"
#include "db/v2/translate/value_registration.h"
#include "db/v2/translate/value_text.h"

namespace v2 {

namespace {

struct Sum {
    double total;
    int64_t count;
};

// Adds the value of the argument's text; NULL is skipped.
void SumStep(sqlite3_context* context, int, sqlite3_value** argv)
{
    ValueText text;
    if (!text.Read(context, argv[0]) || text.IsNull())
        return;
    Sum* sum = static_cast<Sum*>(sqlite3_aggregate_context(context, int(sizeof(Sum))));
    if (!sum) {
        sqlite3_result_error_nomem(context);
        return;
    }
    sum->total += TextToNumber(text.View());
    ++sum->count;
}

// Peeks at the state without making one: no rows leave none.
const Sum* SumOf(sqlite3_context* context)
{
    return static_cast<const Sum*>(sqlite3_aggregate_context(context, 0));
}

// A double even for integers, and 0 for no values at all.
void SumFinal(sqlite3_context* context)
{
    const Sum* sum = SumOf(context);
    ResultReal(context, sum ? sum->total : 0.0);
}

void AverageFinal(sqlite3_context* context)
{
    const Sum* sum = SumOf(context);
    if (sum && sum->count > 0)
        ResultReal(context, sum->total / double(sum->count));
    else
        sqlite3_result_null(context);
}

// The text chosen so far, in memory of SQLite's; the result takes it over.
struct Extreme {
    char* bytes;
    size_t size;
    bool found;
};

template <bool forMax>
void ExtremeStep(sqlite3_context* context, int, sqlite3_value** argv)
{
    ValueText text;
    if (!text.Read(context, argv[1]) || text.IsNull())
        return;
    Extreme* extreme = static_cast<Extreme*>(sqlite3_aggregate_context(context, int(sizeof(Extreme))));
    if (!extreme) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const bool numeric = sqlite3_value_int(argv[0]) != 0;
    const std::string_view candidate = text.View();
    if (extreme->found && !ReplacesExtreme(forMax, numeric, candidate, std::string_view(extreme->bytes, extreme->size)))
        return;
    // One byte more, so that an empty text has memory too.
    char* bytes = static_cast<char*>(sqlite3_realloc64(extreme->bytes, candidate.size() + 1));
    if (!bytes) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (!candidate.empty())
        std::memcpy(bytes, candidate.data(), candidate.size());
    extreme->bytes = bytes;
    extreme->size = candidate.size();
    extreme->found = true;
}

void ExtremeFinal(sqlite3_context* context)
{
    Extreme* extreme = static_cast<Extreme*>(sqlite3_aggregate_context(context, 0));
    if (!extreme || !extreme->found) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_text64(context, extreme->bytes, extreme->size, sqlite3_free, SQLITE_UTF8);
    extreme->bytes = nullptr;
}

struct Aggregate {
    const char* name;
    int arity;
    void (*step)(sqlite3_context*, int, sqlite3_value**);
    void (*final)(sqlite3_context*);
};

} // namespace

bool RegisterAggregateFunctions(sqlite3* db, std::string& error)
{
    // min and max take a first argument telling whether to compare numerically.
    static const Aggregate kAggregates[] = {
        {"v2_sum", 1, SumStep, SumFinal},
        {"v2_avg", 1, SumStep, AverageFinal},
        {"v2_min_agg", 2, ExtremeStep<false>, ExtremeFinal},
        {"v2_max_agg", 2, ExtremeStep<true>, ExtremeFinal},
    };
    for (const Aggregate& a : kAggregates)
        if (sqlite3_create_function_v2(db, a.name, a.arity, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                       a.step, a.final, nullptr) != SQLITE_OK)
            return RegistrationFailed(db, a.name, error);
    return true;
}

} // namespace v2
