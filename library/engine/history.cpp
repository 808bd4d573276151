#include "engine/history.h"
namespace cqcut {
void HistoryReset(EngineState&) {}
bool HistoryCheck(EngineState&) { return false; }
void CheckReportRun(EngineState&) {}
}  // namespace cqcut
