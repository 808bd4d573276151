#include "search/budget.h"
namespace cqcut {
void LevelBudget(EngineState&, std::int32_t) {}
void EntryExchange(EngineState&) {}
LastStockCandidate LastCandidate(const EngineState&) { return {}; }
void DropFromTotals(EngineState&, const LastStockCandidate&) {}
std::int32_t ReusSum(const EngineState&) { return 0; }
std::int32_t MaxPieceLth(const EngineState&, std::int32_t) { return 0; }
void EntryCheck(EngineState&, std::int32_t) {}
void ClosingCheck(EngineState&, bool) {}
}  // namespace cqcut
