// How long work of the format layer tells whoever shows it how far it is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace v2 {

// What long work tells whoever shows it: what it is doing, how far (done of total, total 0 when unknown).
// Returning false asks it to stop; work that cannot stop safely ignores the answer.
using ProgressReport = std::function<bool(const std::string& what, uint64_t done, uint64_t total)>;

// The total of a report from work that from then on cannot stop (a file being written):
// whoever shows it should say so, as its answer is ignored until a report of other work.
constexpr uint64_t kCannotStop = UINT64_MAX;

// The error of work stopped by its report.
extern const char kInterrupted[];

} // namespace v2
