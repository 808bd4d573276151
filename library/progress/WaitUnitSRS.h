// The scan window: the pack window's frame without the time label, shown
// during a stock-range scan; Esc in it ends the scan's passes.
#pragma once

#include "progress/WaitFormBase.h"

namespace cqcut {

class TWaitFormSRS : public TWaitFormBase {
    Q_OBJECT

public:
    static constexpr int DesignLeft = 665;
    static constexpr int DesignTop = 368;

    // Esc was pressed in the scan window (of this thread's scan).
    static thread_local bool EscPressed;

    TWaitFormSRS();

    void FormKeyPress(char key) override;
};

}  // namespace cqcut
