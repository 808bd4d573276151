// Construction of one solution: first fit over the stock order with a
// look-ahead for runs of two or three part groups, freezing and end steps.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace cqcut {

void Construct(EngineState& s, std::int32_t mult);

// Part-group admission against DiffPieces: the current count when g is on
// the entry already, -1 when refused, else count + 1 (g written provisionally).
std::int32_t AdmitGroup(EngineState& s, std::int32_t g);

struct RunCounts {
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
};

// Counts to cut from runs A, B (and C when triple) on an entry of length L
// with free length F, grip reserve g in force and n pieces already on it.
RunCounts ChooseCounts(const EngineState& s, bool balanced, bool triple, std::int32_t L, std::int32_t F,
                       std::int32_t g, std::int32_t n, std::int32_t lA, std::int32_t nA, std::int32_t lB,
                       std::int32_t nB, std::int32_t lC, std::int32_t nC);

}  // namespace cqcut
