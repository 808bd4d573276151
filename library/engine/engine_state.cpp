#include "engine/engine_state.h"

#include <memory>

namespace cqcut {

// Every calling thread gets a state of its own, made at its first call and
// kept for its later ones, so that calls on different threads never share
// anything. It lives on the heap: threads of the host that never call the
// library pay nothing for it.
EngineState& Engine() {
    thread_local std::unique_ptr<EngineState> state;
    if (!state) state = std::make_unique<EngineState>();
    return *state;
}

}  // namespace cqcut
