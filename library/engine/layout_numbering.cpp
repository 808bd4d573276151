#include "engine/layout_numbering.h"
namespace cqcut {
void MarkWeights(EngineState&) {}
void NumberLayouts(EngineState&, const std::int16_t*, std::int16_t*, const std::int16_t*, bool, bool, std::int32_t,
                   std::int32_t, std::int32_t, std::int32_t&, std::int32_t&, const std::int32_t*, const std::int16_t*) {}
void OrderLayouts(EngineState&, const std::int16_t*, std::int16_t*, const std::int16_t*, std::int32_t, std::int32_t,
                  std::int32_t, const std::int16_t*, const std::int16_t*) {}
void OrderStocks(EngineState&, const std::int16_t*, std::int16_t*, std::int16_t*, std::int32_t, std::int32_t,
                 std::int32_t, std::int32_t&, const std::int16_t*) {}
void SortPartStocks(EngineState&, const std::int16_t*, std::int16_t*, const std::int32_t*, std::int32_t) {}
void LayoutCheck(EngineState&, const std::int16_t*, const std::int16_t*, std::int32_t, bool, std::int32_t,
                 std::int32_t, std::int32_t, std::int32_t) {}
void NumberResult(EngineState&) {}
}  // namespace cqcut
