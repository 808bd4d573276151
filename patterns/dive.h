// A plan by diving: solve the relaxation, fix the patterns its solution uses
// most, and repeat on the parts still missing. Quick and usually good, but
// no proof. Internal to the quality module.
#pragma once

#include <vector>

#include "column_generation.h"
#include "model.h"

namespace cqcut::patterns::detail {

struct Dived {
    bool found = false;  // every part placed within the limits' upper ends
    std::vector<Pattern> patterns;
    std::vector<int> copies;  // per pattern
};

// Quick: every pattern that the solution uses at least once is fixed as
// often as it is used whole, in one step. Careful: only the most used one is
// fixed in a step; slower, but it runs into a dead end less often where the
// relaxation has many equally good solutions. With a `shuffle` other than 0,
// a careful step takes one of the patterns used whole at random (the
// number seeds the choice), for dives that differ from each other.
enum class DiveStep { Quick, Careful };

// `first`: the relaxation of the whole task within `limits` where it is
// solved already; the first step starts from its solution.
Dived DivePlan(const Model& model, const std::vector<Pattern>& seed, const StockLimits& limits,
               Clock::time_point deadline, DiveStep mode = DiveStep::Quick, unsigned shuffle = 0,
               const Relaxation* first = nullptr);

}  // namespace cqcut::patterns::detail
