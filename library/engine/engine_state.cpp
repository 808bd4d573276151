#include "engine/engine_state.h"

namespace cqcut {

EngineState& Engine() {
    static EngineState state;
    return state;
}

}  // namespace cqcut
