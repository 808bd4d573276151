// Operations on the part order and the stock order: distance sorts, block
// shuffles, neighbour-block swaps, block splits and the capped factorial.
#include "search/orders.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "search/random.h"

namespace cqcut {

namespace {

// Highest slot an order may use (slot 101 stays spare).
constexpr std::int32_t OrderSlotMax = ItemSlots - 2;

// The block-shuffle key table: blocks 1..101 and the spare slots.
constexpr std::size_t BlockKeySlots = ItemSlots + 1;

// Reads a table slot; indexes outside the table read as 0, so a corrupt
// order can never reach beyond a table.
template <typename T, std::size_t N>
T At(const std::array<T, N>& t, std::int32_t i) {
    return (i >= 0 && static_cast<std::size_t>(i) < N) ? t[static_cast<std::size_t>(i)] : T{};
}

std::int32_t ClampCount(std::int32_t n) { return std::clamp(n, 0, OrderSlotMax); }

// Stable sort, largest key first: an element only passes elements with a
// strictly smaller key, so equal keys keep their relative order. Any stable
// sort gives this same order (the bubble sort with shrinking bounds that
// defines it too); this one reads every key once and moves it along.
template <typename KeyFn>
void StableSort(ItemTable<std::int16_t>& order, std::int32_t count, KeyFn key) {
    const std::int32_t n = ClampCount(count);
    std::array<float, ItemSlots> keys;
    for (std::int32_t slot = 1; slot <= n; ++slot) keys[slot] = key(order[slot]);
    for (std::int32_t slot = 2; slot <= n; ++slot) {
        const float k = keys[slot];
        const std::int16_t item = order[slot];
        std::int32_t to = slot - 1;
        while (to >= 1 && keys[to] < k) {
            keys[to + 1] = keys[to];
            order[to + 1] = order[to];
            --to;
        }
        keys[to + 1] = k;
        order[to + 1] = item;
    }
}

// The same stable order for keys that few distinct values share (the block
// keys of a shuffle): the elements come out value by value, largest first,
// each value's elements in their current order.
template <typename KeyFn>
void StableSortFewKeys(ItemTable<std::int16_t>& order, std::int32_t count, KeyFn key) {
    const std::int32_t n = ClampCount(count);
    std::array<float, ItemSlots> keys;
    std::array<float, ItemSlots> values;
    std::int32_t distinct = 0;
    for (std::int32_t slot = 1; slot <= n; ++slot) {
        const float k = key(order[slot]);
        keys[slot] = k;
        std::int32_t at = 0;
        while (at < distinct && values[at] > k) ++at;
        if (at < distinct && values[at] == k) continue;
        for (std::int32_t m = distinct; m > at; --m) values[m] = values[m - 1];
        values[at] = k;
        ++distinct;
    }
    ItemTable<std::int16_t> sorted;
    std::int32_t w = 0;
    for (std::int32_t v = 0; v < distinct; ++v)
        for (std::int32_t slot = 1; slot <= n; ++slot)
            if (keys[slot] == values[v]) sorted[++w] = order[slot];
    for (std::int32_t slot = 1; slot <= n; ++slot) order[slot] = sorted[slot];
}

// Length of a piece (gap-adjusted during a run).
double PieceLength(const EngineState& s, std::int16_t p) { return At(s.BoxGrLth, At(s.PieceGr, p)); }

// Stock length with the cost folded in: cheap-for-their-length stocks count
// shorter, so at equal length a dearer stock sorts as the longer one.
double EntryLength(const EngineState& s, std::int16_t e) {
    const std::int16_t g = At(s.EntryGr, e);
    const double r = s.CostRateLimit > 0.0 ? 0.1 / s.CostRateLimit : 0.0;
    return static_cast<double>(At(s.CntGrLth, g)) + r * static_cast<double>(At(s.CntGrCst, g));
}

// Random key per block; blocks of groups with nothing to place in this phase
// get key 0 without a draw, so they sink to the end.
template <typename Qty>
void DrawBlockKeys(EngineState& s, std::array<float, BlockKeySlots>& keys, std::int32_t blockCount,
                   std::int32_t groupCount, const Qty& groupQty) {
    keys.fill(0.0f);
    const std::int32_t last = std::min<std::int32_t>(blockCount, static_cast<std::int32_t>(BlockKeySlots) - 2);
    for (std::int32_t b = 1; b <= last; ++b) {
        if (b <= groupCount && At(groupQty, b) <= 0) continue;
        keys[static_cast<std::size_t>(b)] = static_cast<float>(RandomInt(s, 9999) + 1);
    }
}

// Walks the order by blocks and swaps neighbouring blocks, each pair with
// probability 1 / (a + 1); a swapped pair is passed over as a whole.
void SwapBlocks(EngineState& s, ItemTable<std::int16_t>& order, std::int32_t count,
                const ItemTable<std::int16_t>& block, std::int32_t a) {
    const std::int32_t n = ClampCount(count);
    if (n <= 1) return;
    const auto blockAt = [&](std::int32_t slot) { return At(block, order[slot]); };
    std::int32_t k = 1;
    for (;;) {
        const std::int32_t startA = k;
        const std::int16_t blockA = blockAt(startA);
        while (k <= n && blockAt(k) == blockA) ++k;
        if (k > n) return;
        const std::int32_t kB = k;
        const std::int16_t blockB = blockAt(kB);
        while (k <= n && blockAt(k) == blockB) ++k;
        if (RandomInt(s, a + 1) == 0) {
            for (std::int32_t m = kB; m < k; ++m) MoveDown(order, startA, k - 1);
        } else if (k < n) {
            k = kB;  // run B becomes the next run A
        }
        if (!(k < n)) return;
    }
}

// Splits one random block whose run of consecutive item numbers is long
// enough: the first half of the run gets a new block number.
bool SplitBlock(EngineState& s, const ItemTable<std::int16_t>& order, std::int32_t orderCount,
                ItemTable<std::int16_t>& block, std::int32_t& blockCount, std::int32_t maxQty,
                std::int32_t nonEmptyBlocks, std::int32_t itemCount) {
    const std::int32_t n = ClampCount(orderCount);
    const std::int32_t items = ClampCount(itemCount);
    if (n < 1) return false;
    std::int32_t m = std::min(maxQty, nonEmptyBlocks);
    std::int32_t tries = 0;
    std::int32_t first = 0;
    std::int32_t len = 0;
    for (;;) {
        tries += 1;
        m = std::max(m - 1, 2);
        const std::int16_t p = order[RandomInt(s, n) + 1];
        if (p >= 1 && p <= items) {
            const std::int16_t b = block[p];
            first = p;
            std::int32_t last = p;
            while (first - 1 >= 1 && block[first - 1] == b) --first;
            while (last + 1 <= items && block[last + 1] == b) ++last;
            len = last - first + 1;
        } else {
            len = 0;  // not an item of this phase: nothing to split
        }
        if (len < m && tries <= nonEmptyBlocks) continue;
        break;
    }
    if (len < m) return false;
    // A new block number cannot exceed the number of items, since a split
    // needs at least two items; the guard only protects the tables.
    if (blockCount >= OrderSlotMax || first < 1) return false;
    blockCount += 1;
    for (std::int32_t q = first; q <= first + len / 2 - 1; ++q) block[q] = static_cast<std::int16_t>(blockCount);
    return true;
}

}  // namespace

void PartSort(EngineState& s, double x) {
    StableSort(s.PartOrder, s.PartOrderCount, [&](std::int16_t p) {
        const double l = PieceLength(s, p);
        return static_cast<float>(l * (l - x));
    });
}

void PartSortQ(EngineState& s, double k, double x) {
    StableSort(s.PartOrder, s.PartOrderCount, [&](std::int16_t p) {
        const double l = PieceLength(s, p);
        const double q = At(s.SubBoxQty, At(s.PieceGr, p));
        return static_cast<float>(l * (l - x) * (k + q));
    });
}

void StockSort(EngineState& s, double a, double x) {
    StableSort(s.EntryIdx, s.EntryIdxCount, [&](std::int16_t e) {
        const double h = EntryLength(s, e);
        return static_cast<float>(a * h * (h - x));
    });
}

void StockSortQ(EngineState& s, double a, double k, double x) {
    StableSort(s.EntryIdx, s.EntryIdxCount, [&](std::int16_t e) {
        const double h = EntryLength(s, e);
        const double q = At(s.SubCntQty, At(s.EntryGr, e));
        return static_cast<float>(a * h * (h - x) * (k + q));
    });
}

void PartShuffle(EngineState& s) {
    std::array<float, BlockKeySlots> keys{};
    DrawBlockKeys(s, keys, s.PartBlockCount, s.BoxGrCount, s.SubBoxQty);
    StableSortFewKeys(s.PartOrder, s.PartOrderCount, [&](std::int16_t p) { return At(keys, At(s.PartBlock, p)); });
}

void StockShuffle(EngineState& s) {
    std::array<float, BlockKeySlots> keys{};
    DrawBlockKeys(s, keys, s.StockBlockCount, s.CntGrCount, s.SubCntQty);
    StableSortFewKeys(s.EntryIdx, s.EntryIdxCount, [&](std::int16_t e) { return At(keys, At(s.StockBlock, e)); });
}

void PartSwap(EngineState& s, std::int32_t a) { SwapBlocks(s, s.PartOrder, s.PartOrderCount, s.PartBlock, a); }

void StockSwap(EngineState& s, std::int32_t a) { SwapBlocks(s, s.EntryIdx, s.EntryIdxCount, s.StockBlock, a); }

bool PartSplit(EngineState& s) {
    return SplitBlock(s, s.PartOrder, s.PartOrderCount, s.PartBlock, s.PartBlockCount, s.SubMaxBoxQty,
                      s.PartBlockCount - s.EmptyBoxGr, s.PieceCount);
}

bool StockSplit(EngineState& s) {
    return SplitBlock(s, s.EntryIdx, s.EntryIdxCount, s.StockBlock, s.StockBlockCount, s.SubMaxCntQty,
                      s.StockBlockCount - s.EmptyCntGr - s.TrimmedCntGr, s.EntryCount);
}

std::int32_t Factorial(std::int32_t n) {
    if (n < 0 || n > 7) return 12777;
    if (n == 0) return 0;
    std::int32_t f = 1;
    for (std::int32_t i = 2; i <= n; ++i) f *= i;
    return f;
}

}  // namespace cqcut
