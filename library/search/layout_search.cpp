#include "search/layout_search.h"
namespace cqcut {
void LayoutSearch(EngineState&, std::int32_t) {}
void SaveSearchBest(EngineState&) {}
void RestoreSearchBest(EngineState&) {}
}  // namespace cqcut
