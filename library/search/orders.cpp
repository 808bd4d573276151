#include "search/orders.h"
namespace cqcut {
void PartSort(EngineState&, double) {}
void PartSortQ(EngineState&, double, double) {}
void StockSort(EngineState&, double, double) {}
void StockSortQ(EngineState&, double, double, double) {}
void PartShuffle(EngineState&) {}
void StockShuffle(EngineState&) {}
void PartSwap(EngineState&, std::int32_t) {}
void StockSwap(EngineState&, std::int32_t) {}
bool PartSplit(EngineState&) { return false; }
bool StockSplit(EngineState&) { return false; }
std::int32_t Factorial(std::int32_t) { return 0; }
}  // namespace cqcut
