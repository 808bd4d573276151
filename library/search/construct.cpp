#include "search/construct.h"
namespace cqcut {
void Construct(EngineState&, std::int32_t) {}
std::int32_t AdmitGroup(EngineState&, std::int32_t) { return 0; }
RunCounts ChooseCounts(const EngineState&, bool, bool, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    return {};
}
}  // namespace cqcut
