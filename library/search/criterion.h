// The search criterion: utilization or cost ratio with its penalties.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace cqcut {

void Evaluate(EngineState& s, std::int32_t mult);
std::int32_t BundleMisfits(const EngineState& s);

}  // namespace cqcut
