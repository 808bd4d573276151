// The cheapest whole stock counts that hold the parts fractionally over
// known patterns: a mixed program with the number of stocks of each type
// whole and the patterns' copies fractional, solved by Cbc. Only the stock
// counts branch, so it ends fast; its counts are a guide to the count vector
// of a cheap plan (over every pattern the fractional fill may need others).
// Internal to the pattern module.
#pragma once

#include <cstdint>
#include <vector>

#include "column_generation.h"
#include "model.h"

namespace cqcut::patterns::detail {

// Counts within `limits` of objective from `least` up to below `below`
// (objective units) where the parts fit fractionally on `patterns`: the
// least such by objective, or one within 1 divisor (or the share `near`) of
// `least`, or the best Cbc met within its nodes and by `deadline`; false
// when it met none.
bool CheapestCounts(const Model& model, const std::vector<Pattern>& patterns, const StockLimits& limits,
                    std::int64_t least, std::int64_t below, Clock::time_point deadline, std::vector<int>& counts,
                    double near = 0.0);

}  // namespace cqcut::patterns::detail
