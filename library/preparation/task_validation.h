// Task validation: the task as a whole, its statistics and the capacities.
#pragma once

#include "engine/engine_state.h"

namespace cqcut {

void ValidateTask(EngineState& s);
void CheckCapacity(EngineState& s);

}  // namespace cqcut
