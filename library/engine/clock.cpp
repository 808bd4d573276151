#include "engine/clock.h"

#include <chrono>

namespace cqcut {

double ClockMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace cqcut
