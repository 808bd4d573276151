#include "engine/driver.h"
namespace cqcut {
void RunOptimizer(EngineState&) {}
double CriterEst(const EngineState&, std::int32_t, std::int32_t, std::int32_t) { return 0.0; }
void ClearBundle(EngineState&) {}
void ClearCurrent(EngineState&, bool, bool) {}
void SaveBundle(EngineState&) {}
void RestoreFromBundle(EngineState&) {}
void BundleQty(EngineState&) {}
void RestQty(EngineState&) {}
}  // namespace cqcut
