// Order operations: distance sorts, block shuffles and swaps, block splits.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "engine/engine_state.h"
#include "search/orders.h"
#include "search/random.h"

namespace cqcut {
namespace {

using Order = std::vector<int>;

// A phase with the given part groups (length, number of pieces); pieces of a
// group are consecutive, the part order is 1..n and blocks are the groups.
std::unique_ptr<EngineState> MakeParts(const std::vector<std::int32_t>& lth, const std::vector<int>& pieces) {
    auto s = std::make_unique<EngineState>();
    s->BoxGrCount = static_cast<std::int32_t>(lth.size());
    int p = 0;
    for (std::size_t g = 1; g <= lth.size(); ++g) {
        s->BoxGrLth[g] = lth[g - 1];
        s->SubBoxQty[g] = static_cast<std::int16_t>(pieces[g - 1]);
        s->SubMaxBoxQty = std::max(s->SubMaxBoxQty, pieces[g - 1]);
        for (int k = 0; k < pieces[g - 1]; ++k) {
            ++p;
            s->PieceGr[p] = static_cast<std::int16_t>(g);
            s->PartBlock[p] = static_cast<std::int16_t>(g);
            s->PartOrder[p] = static_cast<std::int16_t>(p);
        }
    }
    s->PieceCount = p;
    s->PartOrderCount = p;
    s->PartBlockCount = s->BoxGrCount;
    return s;
}

// A phase with the given stock groups (length, cost, entries).
std::unique_ptr<EngineState> MakeStocks(const std::vector<std::int32_t>& lth, const std::vector<std::int32_t>& cst,
                                        const std::vector<int>& entries) {
    auto s = std::make_unique<EngineState>();
    s->CntGrCount = static_cast<std::int32_t>(lth.size());
    int e = 0;
    for (std::size_t g = 1; g <= lth.size(); ++g) {
        s->CntGrLth[g] = lth[g - 1];
        s->CntGrCst[g] = cst[g - 1];
        s->SubCntQty[g] = static_cast<std::int16_t>(entries[g - 1]);
        s->SubMaxCntQty = std::max(s->SubMaxCntQty, entries[g - 1]);
        for (int k = 0; k < entries[g - 1]; ++k) {
            ++e;
            s->EntryGr[e] = static_cast<std::int16_t>(g);
            s->StockBlock[e] = static_cast<std::int16_t>(g);
            s->EntryIdx[e] = static_cast<std::int16_t>(e);
        }
    }
    s->EntryCount = e;
    s->EntryIdxCount = e;
    s->StockBlockCount = s->CntGrCount;
    return s;
}

void SetOrder(ItemTable<std::int16_t>& t, const Order& o) {
    for (std::size_t i = 0; i < o.size(); ++i) t[i + 1] = static_cast<std::int16_t>(o[i]);
}
Order GetOrder(const ItemTable<std::int16_t>& t, std::int32_t n) {
    Order o;
    for (std::int32_t i = 1; i <= n; ++i) o.push_back(t[i]);
    return o;
}

// The order is a permutation of 1..n, every block stands in one piece, and
// within a block the items keep the order they had before.
void ExpectBlocksIntact(const Order& before, const Order& after, const ItemTable<std::int16_t>& block) {
    ASSERT_EQ(std::multiset<int>(before.begin(), before.end()), std::multiset<int>(after.begin(), after.end()));
    std::set<int> closed;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const int b = block[after[i]];
        if (i > 0 && block[after[i - 1]] != b) {
            EXPECT_FALSE(closed.count(b)) << "block " << b << " separated";
            closed.insert(block[after[i - 1]]);
        }
    }
    for (std::size_t i = 0; i < after.size(); ++i)
        for (std::size_t j = i + 1; j < after.size(); ++j)
            if (block[after[i]] == block[after[j]]) {
                // same block: relative order as before
                std::size_t pi = 0, pj = 0;
                for (std::size_t k = 0; k < before.size(); ++k) {
                    if (before[k] == after[i]) pi = k;
                    if (before[k] == after[j]) pj = k;
                }
                EXPECT_LT(pi, pj) << "inner order of block " << block[after[i]] << " changed";
            }
}

// ---- Part sorts ----

struct PartSortCase {
    const char* name;
    std::vector<std::int32_t> lth;  // group lengths
    std::vector<int> pieces;        // pieces per group
    Order start;                    // part order before the sort
    bool weighted;
    double k;
    double x;
    Order expected;
};

class PartSortTest : public ::testing::TestWithParam<PartSortCase> {};

TEST_P(PartSortTest, Orders) {
    const PartSortCase& c = GetParam();
    auto s = MakeParts(c.lth, c.pieces);
    SetOrder(s->PartOrder, c.start);
    if (c.weighted)
        PartSortQ(*s, c.k, c.x);
    else
        PartSort(*s, c.x);
    EXPECT_EQ(GetOrder(s->PartOrder, s->PartOrderCount), c.expected);
}

// Groups: 1 = 300 (pieces 1,2), 2 = 500 (piece 3), 3 = 300 (pieces 4,5).
INSTANTIATE_TEST_SUITE_P(
    Cases, PartSortTest,
    ::testing::Values(
        // Longest first; equal lengths keep the order they had.
        PartSortCase{"LongestFirstStable", {300, 500, 300}, {2, 1, 2}, {5, 1, 4, 3, 2}, false, 0, 0, {3, 5, 1, 4, 2}},
        // Centre at the longest part: shortest first, ties stable.
        PartSortCase{"ShortestFirstStable", {300, 500, 300}, {2, 1, 2}, {3, 4, 2, 5, 1}, false, 0, 2 * 500.0,
                     {4, 2, 5, 1, 3}},
        // Centre 400 between 300 and 600: 600 is farthest, then the 300s.
        PartSortCase{"FarthestFromCentre", {600, 420, 300}, {1, 1, 1}, {2, 3, 1}, false, 0, 2 * 400.0, {1, 3, 2}},
        // Quantity weight: 100 x 5 pieces outweighs 200 x 1 with offset 0 ...
        PartSortCase{"WeightedByQuantity", {100, 200}, {5, 1}, {6, 1, 2, 3, 4, 5}, true, 0, 0, {1, 2, 3, 4, 5, 6}},
        // ... but not with a large offset.
        PartSortCase{"WeightOffset", {100, 200}, {5, 1}, {1, 2, 3, 4, 5, 6}, true, 100, 0, {6, 1, 2, 3, 4, 5}},
        // Keys equal in single precision are ties, although they differ in
        // double: the shorter piece in front stays in front.
        PartSortCase{"SinglePrecisionTies", {100000000, 100000001}, {1, 1}, {1, 2}, false, 0, 0, {1, 2}},
        PartSortCase{"EmptyAndSingle", {700}, {1}, {1}, false, 0, 0, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PartSortKeys, SinglePrecisionCasePreconditionHolds) {
    const double a = 100000000.0 * 100000000.0;
    const double b = 100000001.0 * 100000001.0;
    ASSERT_LT(a, b);
    EXPECT_EQ(static_cast<float>(a), static_cast<float>(b));
}

// ---- Stock sorts ----

struct StockSortCase {
    const char* name;
    double costRateLimit;
    bool weighted;
    double a, k, x;
    Order start;
    Order expected;
};

class StockSortTest : public ::testing::TestWithParam<StockSortCase> {};

TEST_P(StockSortTest, Orders) {
    const StockSortCase& c = GetParam();
    // Entries: 1 = 1000 cost 10, 2 = 1000 cost 20, 3 = 800 cost 5 (x2: 3,4).
    auto s = MakeStocks({1000, 1000, 800}, {10, 20, 5}, {1, 1, 2});
    s->CostRateLimit = c.costRateLimit;
    SetOrder(s->EntryIdx, c.start);
    if (c.weighted)
        StockSortQ(*s, c.a, c.k, c.x);
    else
        StockSort(*s, c.a, c.x);
    EXPECT_EQ(GetOrder(s->EntryIdx, s->EntryIdxCount), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StockSortTest,
    ::testing::Values(
        // Nearest the shortest first: shortest first, equal lengths stable.
        StockSortCase{"ShortestFirst", 0.0, false, -1, 0, 2 * 800.0, {2, 4, 1, 3}, {4, 3, 2, 1}},
        // With a cost rate limit the dearer of two equal lengths is longer.
        StockSortCase{"DearerCountsLonger", 0.01, false, -1, 0, 2 * 800.0, {2, 4, 1, 3}, {4, 3, 1, 2}},
        StockSortCase{"LongestFirst", 0.0, false, 1, 0, 2 * 800.0, {3, 2, 4, 1}, {2, 1, 3, 4}},
        StockSortCase{"LongestFirstDearerFirst", 0.01, false, 1, 0, 2 * 800.0, {3, 1, 4, 2}, {2, 1, 3, 4}},
        // Weighted by phase quantity: the 800 group has 2 entries.
        StockSortCase{"WeightedByQuantity", 0.0, true, 1, 0, 0.0, {1, 2, 3, 4}, {3, 4, 1, 2}},
        StockSortCase{"WeightedWithOffset", 0.0, true, 1, 100, 0.0, {3, 4, 1, 2}, {1, 2, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Shuffles ----

TEST(PartShuffle, KeepsBlocksTogetherAndSinksEmptyGroups) {
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        // Group 3 has no quantity in this phase although pieces carry it.
        auto s = MakeParts({500, 400, 300, 200}, {3, 2, 2, 3});
        s->SubBoxQty[3] = 0;
        // A split block beyond the groups: pieces 8, 9 of group 4.
        s->PartBlock[8] = 5;
        s->PartBlock[9] = 5;
        s->PartBlockCount = 5;
        const Order before = GetOrder(s->PartOrder, s->PartOrderCount);
        s->RandomSeed = seed;
        PartShuffle(*s);
        const Order after = GetOrder(s->PartOrder, s->PartOrderCount);
        ExpectBlocksIntact(before, after, s->PartBlock);
        EXPECT_EQ(Order(after.end() - 2, after.end()), (Order{6, 7})) << "seed " << seed;
        // One draw per block with a quantity: blocks 1, 2, 4, 5.
        EngineState ref;
        ref.RandomSeed = seed;
        for (int d = 0; d < 4; ++d) RandomInt(ref, 9999);
        EXPECT_EQ(s->RandomSeed, ref.RandomSeed);
    }
}

TEST(PartShuffle, ProducesDifferentOrders) {
    std::set<Order> seen;
    for (std::uint32_t seed = 1; seed <= 50; ++seed) {
        auto s = MakeParts({500, 400, 300, 200}, {1, 1, 1, 1});
        s->RandomSeed = seed;
        PartShuffle(*s);
        seen.insert(GetOrder(s->PartOrder, s->PartOrderCount));
    }
    EXPECT_GT(seen.size(), 10u);
}

TEST(StockShuffle, KeepsBlocksTogetherAndSinksEmptyGroups) {
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        auto s = MakeStocks({1000, 900, 800}, {0, 0, 0}, {2, 2, 3});
        s->SubCntQty[1] = 0;
        const Order before = GetOrder(s->EntryIdx, s->EntryIdxCount);
        s->RandomSeed = seed;
        StockShuffle(*s);
        const Order after = GetOrder(s->EntryIdx, s->EntryIdxCount);
        ExpectBlocksIntact(before, after, s->StockBlock);
        EXPECT_EQ(Order(after.end() - 2, after.end()), (Order{1, 2})) << "seed " << seed;
    }
}

// ---- Neighbour-block swaps ----

struct SwapCase {
    const char* name;
    std::vector<int> pieces;  // pieces per group = block sizes
    std::int32_t a;
    Order expected;
};

class PartSwapTest : public ::testing::TestWithParam<SwapCase> {};

// With a = 0 every considered pair is swapped, which makes the walk visible.
TEST_P(PartSwapTest, WalksPairsOfBlocks) {
    const SwapCase& c = GetParam();
    std::vector<std::int32_t> lth(c.pieces.size(), 100);
    auto s = MakeParts(lth, c.pieces);
    s->RandomSeed = 7;
    PartSwap(*s, c.a);
    EXPECT_EQ(GetOrder(s->PartOrder, s->PartOrderCount), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartSwapTest,
    ::testing::Values(SwapCase{"TwoBlocks", {2, 3}, 0, {3, 4, 5, 1, 2}},
                      SwapCase{"FourBlocksPairwise", {1, 2, 1, 2}, 0, {2, 3, 1, 5, 6, 4}},
                      SwapCase{"ThirdBlockAlone", {2, 1, 2}, 0, {3, 1, 2, 4, 5}},
                      SwapCase{"SingleBlock", {4}, 0, {1, 2, 3, 4}},
                      SwapCase{"OnePiece", {1}, 0, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PartSwap, SingleBlockDrawsNothing) {
    auto s = MakeParts({100}, {5});
    s->RandomSeed = 12345;
    PartSwap(*s, 1);
    EXPECT_EQ(s->RandomSeed, 12345u);
    EXPECT_EQ(GetOrder(s->PartOrder, 5), (Order{1, 2, 3, 4, 5}));
}

TEST(PartSwap, KeepsBlocksTogether) {
    std::set<Order> seen;
    for (std::uint32_t seed = 1; seed <= 100; ++seed) {
        auto s = MakeParts({100, 200, 300, 400, 500}, {2, 1, 3, 1, 2});
        const Order before = GetOrder(s->PartOrder, s->PartOrderCount);
        s->RandomSeed = seed;
        PartSwap(*s, 1);
        const Order after = GetOrder(s->PartOrder, s->PartOrderCount);
        ExpectBlocksIntact(before, after, s->PartBlock);
        seen.insert(after);
    }
    EXPECT_GT(seen.size(), 2u);
}

TEST(StockSwap, KeepsBlocksTogether) {
    for (std::uint32_t seed = 1; seed <= 100; ++seed) {
        auto s = MakeStocks({1000, 900, 800, 700}, {0, 0, 0, 0}, {2, 1, 3, 2});
        const Order before = GetOrder(s->EntryIdx, s->EntryIdxCount);
        s->RandomSeed = seed;
        StockSwap(*s, 1);
        ExpectBlocksIntact(before, GetOrder(s->EntryIdx, s->EntryIdxCount), s->StockBlock);
    }
}

// ---- Splits ----

TEST(PartSplit, SplitsTheFirstHalfOfTheDrawnBlock) {
    // Pieces 1..10 group 1, 11..15 group 2; only 11..15 are still in the order.
    auto s = MakeParts({500, 300}, {10, 5});
    SetOrder(s->PartOrder, {11, 12, 13, 14, 15});
    s->PartOrderCount = 5;
    s->RandomSeed = 99;
    ASSERT_TRUE(PartSplit(*s));
    EXPECT_EQ(s->PartBlockCount, 3);
    for (int p = 1; p <= 10; ++p) EXPECT_EQ(s->PartBlock[p], 1);
    EXPECT_EQ(s->PartBlock[11], 3);
    EXPECT_EQ(s->PartBlock[12], 3);
    for (int p = 13; p <= 15; ++p) EXPECT_EQ(s->PartBlock[p], 2);
    EXPECT_EQ(s->PartBlock[16], 0);
}

TEST(PartSplit, FailsWhenNoBlockIsLongEnough) {
    auto s = MakeParts({500, 400, 300}, {1, 1, 1});
    s->RandomSeed = 5;
    EXPECT_FALSE(PartSplit(*s));
    EXPECT_EQ(s->PartBlockCount, 3);
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(s->PartBlock[p], p);
}

TEST(PartSplit, RepeatedSplitsKeepBlocksContiguous) {
    auto s = MakeParts({500, 300}, {9, 6});
    s->RandomSeed = 3;
    int splits = 0;
    while (PartSplit(*s)) ++splits;
    EXPECT_EQ(s->PartBlockCount, 2 + splits);
    EXPECT_GT(splits, 0);
    // Every block number covers one range of consecutive pieces.
    std::set<int> closed;
    for (int p = 1; p <= 15; ++p) {
        if (p > 1 && s->PartBlock[p] != s->PartBlock[p - 1]) {
            EXPECT_FALSE(closed.count(s->PartBlock[p]));
            closed.insert(s->PartBlock[p - 1]);
        }
        EXPECT_EQ(s->PieceGr[p], p <= 9 ? 1 : 2);  // groups untouched
    }
}

TEST(StockSplit, SplitsWithinEntryCount) {
    auto s = MakeStocks({1000, 800}, {0, 0}, {1, 4});
    SetOrder(s->EntryIdx, {2, 3, 4, 5});
    s->EntryIdxCount = 4;
    s->RandomSeed = 11;
    ASSERT_TRUE(StockSplit(*s));
    EXPECT_EQ(s->StockBlockCount, 3);
    EXPECT_EQ(s->StockBlock[1], 1);
    EXPECT_EQ(s->StockBlock[2], 3);
    EXPECT_EQ(s->StockBlock[3], 3);
    EXPECT_EQ(s->StockBlock[4], 2);
    EXPECT_EQ(s->StockBlock[5], 2);
    EXPECT_EQ(s->StockBlock[6], 0);
}

TEST(Factorial, CappedValues) {
    const struct {
        std::int32_t n;
        std::int32_t f;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 6}, {5, 120}, {7, 5040}, {8, 12777}, {100, 12777}, {-1, 12777}};
    for (const auto& c : cases) EXPECT_EQ(Factorial(c.n), c.f) << "n = " << c.n;
}

// The sorts and shuffles must give exactly the order of the shrinking-bound
// bubble sort on single-precision keys (swap only when the carried key is
// strictly smaller), however they are implemented.
void ReferenceBubble(ItemTable<std::int16_t>& order, std::int32_t n, const std::vector<float>& keyOf) {
    std::int32_t lo = 1, hi = n - 1;
    while (hi >= lo) {
        std::int32_t newLo = n, newHi = 0;
        float carried = keyOf[order[lo]];
        for (std::int32_t slot = lo; slot <= hi; ++slot) {
            const float next = keyOf[order[slot + 1]];
            if (carried < next) {
                std::swap(order[slot], order[slot + 1]);
                if (slot - 1 > newHi) {
                    newHi = slot - 1;
                    if (newLo == n) newLo = slot - 1;
                }
            } else {
                carried = next;
            }
        }
        lo = newLo;
        hi = newHi;
    }
}

TEST(OrderSorts, MatchTheReferenceBubbleSortOnRandomPhases) {
    std::uint32_t seed = 12345;
    auto next = [&](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 300; ++round) {
        auto s = std::make_unique<EngineState>();
        const std::int32_t groups = 1 + static_cast<std::int32_t>(next(BoxGrMax));
        s->BoxGrCount = groups;
        for (std::int32_t g = 1; g <= groups; ++g) {
            s->BoxGrLth[g] = 50 + static_cast<std::int32_t>(next(20)) * 100;  // many equal lengths
            s->SubBoxQty[g] = static_cast<std::int16_t>(next(4));
        }
        std::int32_t n = 0;
        for (std::int32_t g = 1; g <= groups && n < BoxMax; ++g)
            for (int q = 0; q < 1 + static_cast<int>(next(6)) && n < BoxMax; ++q) {
                ++n;
                s->PieceGr[n] = static_cast<std::int16_t>(g);
                s->PartBlock[n] = static_cast<std::int16_t>(g);
            }
        s->PieceCount = n;
        s->PartOrderCount = n;
        s->PartBlockCount = groups;
        for (std::int32_t k = 1; k <= n; ++k) s->PartOrder[k] = static_cast<std::int16_t>(k);
        for (std::int32_t k = n; k > 1; --k) std::swap(s->PartOrder[k], s->PartOrder[1 + next(k)]);

        const double x = 2.0 * static_cast<double>(next(2200));
        const double kq = static_cast<double>(next(5));
        std::vector<float> plain(ItemSlots), weighted(ItemSlots);
        for (std::int32_t p = 1; p <= n; ++p) {
            const double l = s->BoxGrLth[s->PieceGr[p]];
            plain[p] = static_cast<float>(l * (l - x));
            weighted[p] = static_cast<float>(l * (l - x) * (kq + s->SubBoxQty[s->PieceGr[p]]));
        }
        ItemTable<std::int16_t> expected = s->PartOrder;
        ReferenceBubble(expected, n, plain);
        PartSort(*s, x);
        ASSERT_EQ(s->PartOrder, expected) << "round " << round;

        ReferenceBubble(expected, n, weighted);
        PartSortQ(*s, kq, x);
        ASSERT_EQ(s->PartOrder, expected) << "round " << round;

        // The shuffle draws its block keys from the generator: replay the draws.
        s->RandomSeed = static_cast<std::uint32_t>(round);
        auto replay = std::make_unique<EngineState>(*s);
        std::vector<float> blockKey(BoxGrSlots + 1, 0.0f);
        for (std::int32_t b = 1; b <= groups; ++b)
            if (replay->SubBoxQty[b] > 0) blockKey[b] = static_cast<float>(RandomInt(*replay, 9999) + 1);
        std::vector<float> shuffled(ItemSlots);
        for (std::int32_t p = 1; p <= n; ++p) shuffled[p] = blockKey[s->PartBlock[p]];
        ReferenceBubble(expected, n, shuffled);
        PartShuffle(*s);
        ASSERT_EQ(s->PartOrder, expected) << "round " << round;
    }
}

}  // namespace
}  // namespace cqcut
