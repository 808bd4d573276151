// The linear relaxation by column generation, shared by the bound, the exact
// mode and the engine. Internal to the pattern module.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "model.h"
#include "patterns.h"

namespace cqcut::patterns::detail {

struct Relaxation {
    bool decided = false;    // phase one ended: we know whether the parts fit fractionally
    bool feasible = false;   // all placeable parts fit the stocks fractionally
    bool converged = false;  // no pattern with a negative reduced cost is left
    double lp = 0.0;         // objective of the restricted master at the end (model units)
    double lagrangian = 0.0; // best proven lower bound seen (model units)
    std::vector<double> prices;  // the part prices (duals) that gave it
    // When the parts do not fit: the prices of the phase without stock costs
    // that showed it (see ProvesMisfit).
    std::vector<double> misfitPrices;
    int iterations = 0;
    std::vector<Pattern> patterns;  // all patterns generated, seeds first
    std::vector<double> x;          // the master's solution at the end, per pattern
    std::vector<double> stocks;     // stocks of each type in that solution
};

// How many stocks of each type a plan may use: lower[k] <= used <= upper[k].
struct StockLimits {
    std::vector<int> lower, upper;
};

// The task's limits: 0 up to the quantity.
StockLimits Quantities(const Model& model);

// The Lagrangian bound for prices pi >= 0 (model units): pi.d plus, per stock
// type, the cheapest use of its limits at reduced cost c_k - max pi.a.
// `most[k]` is max pi.a over the patterns of k (or an upper bound on it).
double LagrangianBound(const Model& model, const StockLimits& limits, const std::vector<double>& pi,
                       const std::vector<double>& most, bool phaseOne);

// Phase one finds whether all placeable parts fit (artificial columns for
// missing parts) within the stock limits; phase two minimises the objective
// (skipped with `feasibilityOnly`). When the parts do not fit, a penalised
// phase (with `penalise`) generates patterns that place as many as possible. `seed` patterns
// start the master. Stops at `deadline` with what it has.
struct RelaxationMode {
    bool feasibilityOnly = false;  // stop once phase one has decided
    bool penalise = false;         // run the penalised phase when the parts do not fit
    // The seed holds every part within the limits (it is a plan's patterns):
    // phase one is skipped.
    bool seedHoldsAll = false;
    // Stop the objective phase once the bound, rounded to the objective's
    // multiple, meets the master's objective rounded the same way (no more
    // rounds can raise it: every round's master is above the relaxation's
    // optimum), or reaches `enough` (a plan's objective: proven then). The
    // relaxation is not converged then; its solution is the master's.
    bool stopAtRoundedBound = false;
    std::int64_t enough = std::numeric_limits<std::int64_t>::max();
};

Relaxation SolveRelaxation(const Model& model, const std::vector<Pattern>& seed, Clock::time_point deadline,
                           const StockLimits& limits, RelaxationMode mode = {});

// A bound in model units as a whole objective value: rounded up to a multiple
// of the divisor, with a margin for the floating-point prices. A guide for
// the search only: what is reported or proven comes from safe_bound.h.
std::int64_t RoundedBound(const Model& model, double bound);

// The Bound record from a relaxation solved within the task's own limits
// (rounding, notes): the value is the exact Lagrangian bound of its prices.
Bound MakeBound(const Model& model, const Relaxation& r);

}  // namespace cqcut::patterns::detail
