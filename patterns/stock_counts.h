// A stronger bound from the numbers of stocks: every plan uses a whole number
// of stocks of each type, so the relaxation can be branched on those numbers
// (branch and price over the stock counts, best bound first). Where the
// relaxation's stock counts come out whole, a plan on exactly those stocks
// is looked for; when there is none (proven over every pattern such a plan
// could use), that one count vector is cut out of the search. The smallest
// open bound is a lower bound on every plan; a plan that meets it is optimal.
// Internal to the quality module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "column_generation.h"
#include "model.h"
#include "patterns.h"
#include "safe_bound.h"

namespace cqcut::patterns::detail {

struct CountSearch {
    std::int64_t bound = 0;      // proven lower bound (objective units)
    bool found = false;          // a plan better than `upper` was found
    std::vector<Pattern> patterns;
    std::vector<int> copies;     // per pattern, when found
    std::string stopped;         // why the search stopped before deciding, if it did
    int nodes = 0;
};

// Whether the search over stock counts runs for the task: not with the
// remnant credit, where the counts no longer fix a plan's cost.
bool StockCountsApply(const Model& model);

// Searches from the root relaxation `root` (solved with the task's own
// limits) for plans cheaper than `upper` (the objective of the best plan so
// far, or more than any plan costs). `pool` holds the patterns known so far
// and grows. Stops at `deadline`, or when a plan meets the bound. A count
// vector that can be neither solved nor cut out keeps the bound at most at
// its box's, and the search goes on for plans. When nothing cheaper than
// `upper` exists, the bound is `upper`.
// With `thorough`, a count vector that diving finds no plan for also gets the
// integer master over the patterns at hand before the proof. Before the
// search, a share of the time goes to the cheapest whole stock counts over
// the patterns at hand (count_mip.h), each tried by diving for a plan.
CountSearch SearchStockCounts(const Model& model, std::vector<Pattern>& pool, const Relaxation& root,
                              std::int64_t upper, Clock::time_point deadline, bool thorough = true);

// Every maximal pattern that a plan on exactly `counts` stocks of each type
// may use (a superset), found in exact arithmetic at whole `prices`: with U_k
// the most a pattern on k is worth, a plan covers the demand, so sum_p x_p
// (U_k - P.a_p) <= sum_k counts_k U_k - P.d, and no pattern it uses is worth
// less than U_k minus that room. False (with `why`) when there are too many
// or the time runs out.
bool PatternsForCounts(const Model& model, const std::vector<int>& counts, const WholePrices& prices,
                       Clock::time_point deadline, std::vector<Pattern>& all, std::string& why);

// Each part priced by its length and saw gap at the least cost per unit of
// usable stock length (model units): the prices of the material bound.
std::vector<double> MaterialPrices(const Model& model);

// More than any plan can cost.
std::int64_t BeyondAnyPlan(const Model& model);

// The bound raised by the search; no bound at all when the search proved that
// no plan places every part.
void RaiseBound(const Model& model, const CountSearch& search, Bound& bound);

}  // namespace cqcut::patterns::detail
