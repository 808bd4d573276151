// The optimization driver: bundle multipliers, the intensity sweep, the two
// phases of a run, the best plan and the stop tests.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace cqcut {

void RunOptimizer(EngineState& s);
double CriterEst(const EngineState& s, std::int32_t k, std::int32_t bundlePieces, std::int32_t restPieces);

void ClearBundle(EngineState& s);
void ClearCurrent(EngineState& s, bool lists, bool counts);
void SaveBundle(EngineState& s);
void RestoreFromBundle(EngineState& s);
void BundleQty(EngineState& s);
void RestQty(EngineState& s);

}  // namespace cqcut
