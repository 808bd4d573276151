// The library's one random generator: a 32-bit linear congruential generator.
// The layout search seeds it itself (RandomSeed) from its loop counters, so
// equal tasks give equal plans.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace cqcut {

inline void RandomAdvance(EngineState& s) {
    s.RandomSeed = s.RandomSeed * 134775813u + 1u;
}

// A draw below n (n >= 1): the upper 32 bits of the 64-bit product seed * n,
// taken after the seed has been advanced.
inline std::int32_t RandomInt(EngineState& s, std::int32_t n) {
    RandomAdvance(s);
    const std::uint64_t product = static_cast<std::uint64_t>(s.RandomSeed) * static_cast<std::uint32_t>(n);
    return static_cast<std::int32_t>(product >> 32);
}

}  // namespace cqcut
