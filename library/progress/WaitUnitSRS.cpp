/*
 * Records Esc from the scan window in a per-thread flag that FormKeyPress never clears.
 */
#include "progress/WaitUnitSRS.h"

namespace cqcut {

thread_local bool TWaitFormSRS::EscPressed = false;

TWaitFormSRS::TWaitFormSRS() : TWaitFormBase("WaitFormSRS", DesignLeft, DesignTop, false, 241) {}

void TWaitFormSRS::FormKeyPress(char key) {
    if (key == 27) EscPressed = true;
}

}  // namespace cqcut
