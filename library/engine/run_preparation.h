// Run preparation: pieces and stock entries of one phase, trimming of surplus
// stocks, phase statistics, the gap transform and the stock-need estimate.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace cqcut {

// Builds the phase lists from SubBoxQty/SubCntQty. False: no piece or no
// available entry (the run is abandoned, no error). True: ready, or an error
// was reported (check ErrorCode).
bool PrepareRun(EngineState& s);

// Estimate of how many stocks of stockLength the part groups 1..groups need,
// times factor, rounded (halves to even).
std::int32_t StockNeed(const std::int32_t* partLth, const std::int16_t* partQty, std::int32_t groups, double factor,
                       std::int32_t grip, std::int32_t endGap, std::int32_t sawGap, std::int32_t stockLength);

// Parts of size class j per stock for usable length L (64-bit arithmetic).
std::int64_t NeedCap(std::int64_t j, std::int64_t grip, std::int64_t L);

// n parts fit into a stock when sum(length + saw gap) <= stock length + saw gap - end gap.
void GapInflate(EngineState& s);
void GapDeflate(EngineState& s);

}  // namespace cqcut
