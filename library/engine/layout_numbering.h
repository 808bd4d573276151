// Layout recognition by signatures, numbering, ordering and checks.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace cqcut {

void MarkWeights(EngineState& s);

// Numbers the layouts of stocks 1..nStocks into layOut; the signatures go to
// s.EntrySig. cuts is written only with countCuts.
void NumberLayouts(EngineState& s, const std::int16_t* stockGr, std::int16_t* layOut, const std::int16_t* partGr,
                   bool countCuts, bool marksCount, std::int32_t nParts, std::int32_t nStocks,
                   std::int32_t lastStock, std::int32_t& cuts, std::int32_t& layoutCount, const std::int32_t* markWgt,
                   const std::int16_t* partStock);

// Renumbers layouts inside each stock group block by remnant.
void OrderLayouts(EngineState& s, const std::int16_t* stockGr, std::int16_t* lay, const std::int16_t* partGr,
                  std::int32_t nParts, std::int32_t nStocks, std::int32_t lastStock, const std::int16_t* grQty,
                  const std::int16_t* partStock);

// Reorders stocks inside each stock group block by layout; parts and the
// last stock follow their stocks.
void OrderStocks(EngineState& s, const std::int16_t* stockGr, std::int16_t* lay, std::int16_t* partStock,
                 std::int32_t nParts, std::int32_t nStocks, std::int32_t layoutCount, std::int32_t& lastStock,
                 const std::int16_t* grQty);

// Stock numbers ascend inside runs of equal parts; unplaced parts go last.
void SortPartStocks(EngineState& s, const std::int16_t* partGr, std::int16_t* partStock, const std::int32_t* mark,
                    std::int32_t nParts);

// Consistency counters 11..16.
void LayoutCheck(EngineState& s, const std::int16_t* lay, const std::int16_t* partStock, std::int32_t lastStock,
                 bool checkParts, std::int32_t nParts, std::int32_t nStocks, std::int32_t expected,
                 std::int32_t layoutCount);

// The numbering of a new best result over the sorted items.
void NumberResult(EngineState& s);

}  // namespace cqcut
