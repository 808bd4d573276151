#include "preparation/task_validation.h"
namespace cqcut {
void ValidateTask(EngineState&) {}
void CheckCapacity(EngineState&) {}
}  // namespace cqcut
