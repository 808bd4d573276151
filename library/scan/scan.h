// The stock-range scan: one grouped solve per candidate stock size, a
// ranking of the candidates, refinement at rising intensity, a final solve.
#pragma once

#include <cstdint>

#include "interface/pack_call.h"

namespace cqcut {

struct ScanArrays {
    std::int32_t* StockGrLth = nullptr;
    std::int32_t* StockGrCst = nullptr;
    std::int16_t* StockGrQty = nullptr;
    const std::int32_t* PartGrLth = nullptr;
    const std::int32_t* PartGrMrkID = nullptr;
    const std::int16_t* PartGrQty = nullptr;
    std::int16_t* StockGrNo = nullptr;
    std::int16_t* PartGrNo = nullptr;
};

void ScanGrouped(EngineState& s, const CallArgs& c, const ScanArrays& a, const ResultArgs& r,
                 const ItemResults& items);

}  // namespace cqcut
