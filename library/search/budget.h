// Level budget, small repairs of a construction and the search's checks.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace cqcut {

void LevelBudget(EngineState& s, std::int32_t level);

void EntryExchange(EngineState& s);

// The used entry with the most remaining length (0 when not unique), with the
// values that the construction loads from it.
struct LastStockCandidate {
    std::int32_t entry = 0;
    std::int32_t group = 0;
    std::int32_t pieces = 0;
    std::int32_t length = 0;
    std::int32_t remaining = 0;
    std::int32_t cost = 0;
    std::int32_t used = 0;
};
LastStockCandidate LastCandidate(const EngineState& s);
void DropFromTotals(EngineState& s, const LastStockCandidate& c);

std::int32_t ReusSum(const EngineState& s);
std::int32_t MaxPieceLth(const EngineState& s, std::int32_t entry);
void EntryCheck(EngineState& s, std::int32_t entry);
void ClosingCheck(EngineState& s, bool bundle);

}  // namespace cqcut
