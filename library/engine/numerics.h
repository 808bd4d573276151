// Numeric helpers used across the engine: rounding is to nearest with halves
// to even (integer division in C++ already truncates; extended precision is
// long double).
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>

namespace cqcut {

// Round a real to the nearest integer, halves to even (default rounding mode).
inline std::int64_t RoundEven(long double x) {
    return static_cast<std::int64_t>(std::nearbyint(x));
}
inline std::int64_t RoundEven(double x) {
    return static_cast<std::int64_t>(std::nearbyint(x));
}

// Round and clamp into the signed 32-bit range (results stored in int32 members).
inline std::int32_t RoundEven32(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(std::nearbyint(x));
}

}  // namespace cqcut
