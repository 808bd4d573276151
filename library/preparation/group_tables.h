// Group tables: the caller's groups or pieces become sorted items and the
// engine's own groups.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace cqcut {

void ExpandGroups(EngineState& s, const std::int32_t* StockGrLth, const std::int32_t* StockGrCst,
                  const std::int16_t* StockGrQty, const std::int32_t* PartGrLth, const std::int32_t* PartGrMrkID,
                  const std::int16_t* PartGrQty, std::int16_t* StockGrNo, std::int16_t* PartGrNo);
void LoadPieces(EngineState& s, const std::int32_t* StockLength, const std::int32_t* StockCost,
                const std::int32_t* PartLength, const std::int32_t* PartMarkID);
void BuildGroups(EngineState& s);

}  // namespace cqcut
