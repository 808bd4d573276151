// Pricing: the most valuable pattern for one stock type, a bounded knapsack
// solved by branch and bound, and where that does not finish soon by dynamic
// programming over the non-dominated (length, value) states. No table is
// indexed by length, so lengths up to 2e9 cost nothing by themselves; node
// and work limits and the deadline bound the time with many types.
// Internal to the pattern module.
#pragma once

#include <limits>
#include <vector>

#include "model.h"

namespace cqcut::patterns::detail {

struct Priced {
    Pattern pattern;        // the best pattern found (may be empty)
    double value = 0.0;     // sum of values of its parts
    double upper = 0.0;     // proven upper bound on the value of any pattern; equals value when exact
    bool exact = true;      // the search finished within its node limit
    long nodes = 0;
};

// The pattern of stock type `stock` that maximises sum(values[i] * counts[i])
// among the patterns that fit (Fits). Types with a value of 0 or below are
// left out. `nodeLimit` and `deadline` bound the search; when either is
// reached the best pattern so far is returned with a valid upper bound.
// With `room` >= 0 only patterns whose parts take at most `room` (lengths
// and saw gaps) count: the patterns with a reusable remnant.
// With `extra`, when the dynamic program runs, up to `extras` other patterns
// worth more than `enough` go there, the most valuable first.
Priced PriceStock(const Model& model, int stock, const std::vector<double>& values,
                  Clock::time_point deadline = Clock::time_point::max(), long nodeLimit = 2000000,
                  std::int64_t room = -1, double enough = std::numeric_limits<double>::infinity(),
                  std::vector<Pattern>* extra = nullptr, std::size_t extras = 0);

// Every maximal pattern of stock type `stock` (no further part fits) whose
// value sum(values[i] * counts[i]) is at least `least`; types with a value of
// 0 count for nothing but still fill. False (and `out` incomplete) when there
// are more than `limit`, the search grows too large or `deadline` passes.
bool MaximalPatterns(const Model& model, int stock, const std::vector<double>& values, double least,
                     std::size_t limit, std::vector<Pattern>& out, Clock::time_point deadline);

}  // namespace cqcut::patterns::detail
