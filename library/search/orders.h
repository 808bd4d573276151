// Operations on the part order (PartOrder, slots 1..PartOrderCount) and the
// stock order (EntryIdx, slots 1..EntryIdxCount).
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace cqcut {

// Stable sorts, largest key first; keys are single precision.
void PartSort(EngineState& s, double x);
void PartSortQ(EngineState& s, double k, double x);
void StockSort(EngineState& s, double a, double x);
void StockSortQ(EngineState& s, double a, double k, double x);

// Random order of blocks, each block keeping its inner order.
void PartShuffle(EngineState& s);
void StockShuffle(EngineState& s);

// Neighbouring blocks swapped, each pair with probability 1/(a + 1).
void PartSwap(EngineState& s, std::int32_t a);
void StockSwap(EngineState& s, std::int32_t a);

// Split one random block in two; false when no block is long enough.
bool PartSplit(EngineState& s);
bool StockSplit(EngineState& s);

std::int32_t Factorial(std::int32_t n);

// Element moves. MoveDown(to, from): slot from goes to slot to (< from), the
// slots between shift up one place. MoveUp(from, to): slot from goes to slot
// to (> from), the slots between shift down one place.
inline void MoveDown(ItemTable<std::int16_t>& t, std::int32_t to, std::int32_t from) {
    const std::int16_t x = t[from];
    for (std::int32_t i = from; i > to; --i) t[i] = t[i - 1];
    t[to] = x;
}
inline void MoveUp(ItemTable<std::int16_t>& t, std::int32_t from, std::int32_t to) {
    const std::int16_t x = t[from];
    for (std::int32_t i = from; i < to; ++i) t[i] = t[i + 1];
    t[to] = x;
}
inline void PartMoveDown(EngineState& s, std::int32_t to, std::int32_t from) { MoveDown(s.PartOrder, to, from); }
inline void PartMoveUp(EngineState& s, std::int32_t from, std::int32_t to) { MoveUp(s.PartOrder, from, to); }
inline void StockMoveDown(EngineState& s, std::int32_t to, std::int32_t from) { MoveDown(s.EntryIdx, to, from); }
inline void StockMoveUp(EngineState& s, std::int32_t from, std::int32_t to) { MoveUp(s.EntryIdx, from, to); }
inline void PartExchange(EngineState& s, std::int32_t i, std::int32_t j) {
    const std::int16_t x = s.PartOrder[i];
    s.PartOrder[i] = s.PartOrder[j];
    s.PartOrder[j] = x;
}
inline void StockExchange(EngineState& s, std::int32_t i, std::int32_t j) {
    const std::int16_t x = s.EntryIdx[i];
    s.EntryIdx[i] = s.EntryIdx[j];
    s.EntryIdx[j] = x;
}

}  // namespace cqcut
