#include "scan/scan.h"

namespace cqcut {

void ScanGrouped(EngineState&, const CallArgs&, const ScanArrays&, const ResultArgs&, const ItemResults&) {}

}  // namespace cqcut
