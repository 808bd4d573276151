// The linear relaxation by column generation, shared by the bound and the
// exact mode. Internal to the quality module.
#pragma once

#include <vector>

#include "model.h"
#include "quality.h"

namespace cqcut::quality::detail {

struct Relaxation {
    bool decided = false;    // phase one ended: we know whether the parts fit fractionally
    bool feasible = false;   // all placeable parts fit the stocks fractionally
    bool converged = false;  // no pattern with a negative reduced cost is left
    double lp = 0.0;         // objective of the restricted master at the end (model units)
    double lagrangian = 0.0; // best proven lower bound seen (model units)
    int iterations = 0;
    std::vector<Pattern> patterns;  // all patterns generated, seeds first
};

// Phase one finds whether all placeable parts fit (artificial columns for
// missing parts); phase two minimises the objective. `seed` patterns start
// the master. Stops at `deadline` with what it has.
Relaxation SolveRelaxation(const Model& model, const std::vector<Pattern>& seed, Clock::time_point deadline);

// The Bound record from a relaxation (rounding, notes).
Bound MakeBound(const Model& model, const Relaxation& r);

}  // namespace cqcut::quality::detail
