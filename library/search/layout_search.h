// The layout search: repeated randomized construction over passes, levels,
// strategies and orders; leaves the best plan of the phase in the current
// solution.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace cqcut {

void LayoutSearch(EngineState& s, std::int32_t mult);
void SaveSearchBest(EngineState& s);
void RestoreSearchBest(EngineState& s);

}  // namespace cqcut
