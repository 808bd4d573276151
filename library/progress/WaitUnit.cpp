/*
 * Passes Esc from the pack window to the attached engine state, if there is one.
 */
#include "progress/WaitUnit.h"

namespace cqcut {

TWaitForm::TWaitForm(EngineState* state)
    : TWaitFormBase("WaitForm", DesignLeft, DesignTop, true, 161), state_(state) {}

void TWaitForm::FormKeyPress(char key) {
    if (key == 27 && state_ != nullptr) state_->EscPressed = true;
}

}  // namespace cqcut
