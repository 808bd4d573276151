#include "engine/run_preparation.h"
namespace cqcut {
bool PrepareRun(EngineState&) { return false; }
std::int32_t StockNeed(const std::int32_t*, const std::int16_t*, std::int32_t, double, std::int32_t, std::int32_t,
                       std::int32_t, std::int32_t) { return 0; }
std::int64_t NeedCap(std::int64_t, std::int64_t, std::int64_t) { return 1; }
void GapInflate(EngineState&) {}
void GapDeflate(EngineState&) {}
}  // namespace cqcut
