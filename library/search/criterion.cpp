#include "search/criterion.h"
namespace cqcut {
void Evaluate(EngineState&, std::int32_t) {}
std::int32_t BundleMisfits(const EngineState&) { return 0; }
}  // namespace cqcut
