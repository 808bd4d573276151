// Solution history, targets and consistency reports.
#pragma once

#include "engine/engine_state.h"

namespace cqcut {

void HistoryReset(EngineState& s);
bool HistoryCheck(EngineState& s);   // true: target hit
void CheckReportRun(EngineState& s); // counters 1..50 -> codes 101..150

}  // namespace cqcut
