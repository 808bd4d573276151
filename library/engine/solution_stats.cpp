#include "engine/solution_stats.h"
namespace cqcut {
void ClearSummary(SolSummary&, bool) {}
void SolStats(EngineState&, SolSummary&, const std::int16_t*, const std::int16_t*, bool, bool, std::int32_t,
              std::int32_t, std::int32_t, const std::int16_t*) {}
void ClearResults(EngineState&, bool) {}
void AssembleResult(EngineState&) {}
std::int32_t BndPartItem(const EngineState&, std::int32_t) { return 0; }
std::int32_t BndStockItem(const EngineState&, std::int32_t) { return 0; }
std::int32_t RestPartItem(const EngineState&, std::int32_t) { return 0; }
std::int32_t RestStockItem(const EngineState&, std::int32_t) { return 0; }
}  // namespace cqcut
