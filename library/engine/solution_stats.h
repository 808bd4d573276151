// Solution statistics and result assembly.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace cqcut {

void ClearSummary(SolSummary& sum, bool all);

// Fills sum (all but Crit, LastStock, Patterns, Layouts, Cuts) from an
// assignment: per stock its stock group, per part its part group and stock.
void SolStats(EngineState& s, SolSummary& sum, const std::int16_t* stockGr, const std::int16_t* partGr,
              bool countGroups, bool writeResult, std::int32_t nParts, std::int32_t nStocks,
              std::int32_t lastStock, const std::int16_t* partStock);

// full: the task reset of a pack call; otherwise only the result tables.
void ClearResults(EngineState& s, bool full);

// Converts the best run (bundle and current solution) into item terms.
void AssembleResult(EngineState& s);

std::int32_t BndPartItem(const EngineState& s, std::int32_t p);
std::int32_t BndStockItem(const EngineState& s, std::int32_t e);
std::int32_t RestPartItem(const EngineState& s, std::int32_t p);
std::int32_t RestStockItem(const EngineState& s, std::int32_t e);

}  // namespace cqcut
