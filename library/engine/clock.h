// The engine's monotonic millisecond clock.
#pragma once

namespace cqcut {

// Milliseconds from a fixed, unspecified origin; only differences matter.
double ClockMs();

}  // namespace cqcut
