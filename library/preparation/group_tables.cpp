#include "preparation/group_tables.h"
namespace cqcut {
void ExpandGroups(EngineState&, const std::int32_t*, const std::int32_t*, const std::int16_t*, const std::int32_t*,
                  const std::int32_t*, const std::int16_t*, std::int16_t*, std::int16_t*) {}
void LoadPieces(EngineState&, const std::int32_t*, const std::int32_t*, const std::int32_t*, const std::int32_t*) {}
void BuildGroups(EngineState&) {}
}  // namespace cqcut
