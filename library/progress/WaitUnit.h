// The pack window: shown during a pack call when the caller asks for
// progress; Esc in it asks the optimizer to stop.
#pragma once

#include "engine/engine_state.h"
#include "progress/WaitFormBase.h"

namespace cqcut {

class TWaitForm : public TWaitFormBase {
    Q_OBJECT

public:
    static constexpr int DesignLeft = 677;
    static constexpr int DesignTop = 500;

    explicit TWaitForm(EngineState* state);

    // The state whose EscPressed the Esc key sets.
    void SetState(EngineState* state) { state_ = state; }

    void FormKeyPress(char key) override;

private:
    EngineState* state_;
};

}  // namespace cqcut
