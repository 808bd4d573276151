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

Dived DivePlan(const Model& model, const std::vector<Pattern>& seed, const StockLimits& limits,
               Clock::time_point deadline);

}  // namespace cqcut::patterns::detail
