// Run preparation: pieces and entries of a phase, trimming of surplus stocks,
// the stock-need estimate, the gap transform and the phase statistics.
#include "engine/run_preparation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <limits>
#include <memory>
#include <vector>

namespace cqcut {
namespace {

// Initialiser order is {length, cost, qty}, so the stock lists below read positionally and
// reordering the fields would silently change their meaning. The quantity is signed, which lets
// the error cases pass -1.
struct StockG {
    std::int32_t length;
    std::int32_t cost;
    std::int16_t qty;
};
struct PartG {
    std::int32_t length;
    std::int16_t qty;
};

// A phase: group tables with the phase quantities.
std::unique_ptr<EngineState> Phase(const std::vector<StockG>& stocks, const std::vector<PartG>& parts) {
    // Groups are numbered from 1: the pre-increment leaves slot 0 of the tables untouched, and the
    // counter ends as the index of the last group. A quantity of 0 still takes a group number.
    auto s = std::make_unique<EngineState>();
    for (const StockG& st : stocks) {
        const std::int32_t g = ++s->CntGrCount;
        s->CntGrLth[g] = st.length;
        s->CntGrCst[g] = st.cost;
        // The group's total and its phase quantity start equal, as in a task whose first phase
        // still has everything open.
        s->CntGrQty[g] = s->SubCntQty[g] = st.qty;
    }
    for (const PartG& p : parts) {
        const std::int32_t g = ++s->BoxGrCount;
        s->BoxGrLth[g] = p.length;
        s->BoxGrQty[g] = s->SubBoxQty[g] = p.qty;
    }
    return s;
}

// Both ends are inclusive. Elements are widened to 32 bits so that tables of 16-bit numbers can be
// compared directly with a V.
template <typename T>
std::vector<std::int32_t> Slice(const T& table, std::int32_t from, std::int32_t to) {
    std::vector<std::int32_t> out;
    for (std::int32_t i = from; i <= to; ++i) out.push_back(table[i]);
    return out;
}
using V = std::vector<std::int32_t>;

// ---- StockNeed ----

std::int32_t Need(const std::vector<PartG>& parts, double factor, std::int32_t grip, std::int32_t endGap,
                  std::int32_t saw, std::int32_t stock) {
    // Value-initialised tables keep slot 0 and the slots behind the last part at zero; part i of
    // the list goes to slot i + 1, matching the 1-based groups of the engine.
    BoxGrTable<std::int32_t> lth{};
    BoxGrTable<std::int16_t> qty{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        lth[i + 1] = parts[i].length;
        qty[i + 1] = parts[i].qty;
    }
    return StockNeed(lth.data(), qty.data(), static_cast<std::int32_t>(parts.size()), factor, grip, endGap, saw,
                     stock);
}

struct NeedCase {
    // Also becomes the suffix of the generated test name, so it must be unique in the table and
    // consist of letters, digits and underscores only.
    const char* name;
    std::vector<PartG> parts;
    double factor;
    std::int32_t grip, endGap, saw, stock;
    std::int32_t want;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on failure instead
// of a raw byte dump of the struct.
void PrintTo(const NeedCase& c, std::ostream* os) { *os << c.name; }

class StockNeedCases : public ::testing::TestWithParam<NeedCase> {};

TEST_P(StockNeedCases, Estimate) {
    const NeedCase& c = GetParam();
    EXPECT_EQ(Need(c.parts, c.factor, c.grip, c.endGap, c.saw, c.stock), c.want);
}

constexpr std::int32_t Max32 = std::numeric_limits<std::int32_t>::max();

// How the grip cases get their counts: ten 200s at five per stock need 2; grip 167 leaves 4 - 835
// div 1000 = 4 places, so 3 stocks; grip 300 leaves 4 - 1 = 3, so 4 stocks; grip 600 leaves 4 - 3
// = 1, so 10. In HugeEverything the usable length is Max32 + Max32 - Max32 = Max32, while the part
// with its saw gap is one longer, hence 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, StockNeedCases,
    ::testing::Values(
        // 2000 fits three times, 1000 six times into 6000: two stocks of
        // 2000s leave one place that a 1000 takes; the other four need one.
        NeedCase{"FreePlacesCarryToShorterParts", {{2000, 5}, {1000, 5}}, 1.0, 0, 0, 0, 6000, 3},
        NeedCase{"FactorRoundsToNearest", {{2000, 5}, {1000, 5}}, 1.4, 0, 0, 0, 6000, 4},
        NeedCase{"HalvesRoundToEven", {{2000, 3}}, 1.5, 0, 0, 0, 2000, 4},  // 3 x 1.5 = 4.5
        NeedCase{"HalvesRoundToEvenUp", {{2000, 5}}, 1.5, 0, 0, 0, 2000, 8},  // 7.5
        // Parts longer than the usable length need no stock of this length.
        NeedCase{"TooLongPartsLeftOut", {{7000, 2}, {5000, 3}}, 1.0, 0, 0, 0, 6000, 3},
        NeedCase{"NoPartFits", {{7000, 2}}, 1.4, 0, 0, 0, 6000, 0},
        // Saw gap and end gap: 3 x (320 + 10) = 990 = 1000 + 10 - 20 exactly.
        NeedCase{"GapsExactFit", {{320, 3}}, 1.0, 0, 20, 10, 1000, 1},
        NeedCase{"GapsOneTooLong", {{321, 3}}, 1.0, 0, 20, 10, 1000, 2},
        // Short parts all land in the last class: 98 per stock.
        NeedCase{"LastClassHoldsEverythingShort", {{1, 200}}, 1.0, 0, 0, 0, 1000, 3},
        // The grip takes places: five 200s fit into 1000; with a grip above
        // 1000 / 6 only 4 - (5 x grip) div 1000 of them count.
        NeedCase{"GripWithinTheShare", {{200, 10}}, 1.0, 166, 0, 0, 1000, 2},
        NeedCase{"GripTakesAPlace", {{200, 10}}, 1.0, 167, 0, 0, 1000, 3},
        NeedCase{"GripTakesTwoPlaces", {{200, 10}}, 1.0, 300, 0, 0, 1000, 4},
        NeedCase{"GripTakesAllButOne", {{200, 10}}, 1.0, 600, 0, 0, 1000, 10},
        // A stock no longer than the end gap holds nothing.
        NeedCase{"StockWithinTheEndGap", {{1, 5}}, 1.4, 0, 100, 0, 100, 0},
        // Lengths near the 32-bit limit: L = 4e9 must not wrap.
        NeedCase{"HugeSawGap", {{1500000000, 1}}, 1.0, 0, 0, 2000000000, 2000000000, 1},
        NeedCase{"HugeEverything", {{1, 1}}, 1.0, Max32, Max32, Max32, Max32, 0},
        NeedCase{"HugeStock", {{1000000000, 4}}, 1.0, 0, 0, 0, Max32, 2}),
    [](const ::testing::TestParamInfo<NeedCase>& i) { return std::string(i.param.name); });

// The expected values are j - 1 while j x grip is at most L, and otherwise j - 2 - ((j - 1) x
// grip) div L, but at least 1. For j = 5 and L = 1000, grip 200 still gives 4, grip 300 gives 3 -
// 1200 div 1000 = 2, and grip 1000 would give -1 and is raised to 1. The last case has a product
// of 147e9, so the arithmetic has to be 64-bit.
TEST(NeedCap, PlacesPerStockOfAClassWithTheGrip) {
    struct Case {
        std::int64_t j, grip, L, want;
    };
    for (const Case& c : {Case{5, 0, 1000, 4}, Case{5, 200, 1000, 4}, Case{5, 201, 1000, 3},
                          Case{5, 300, 1000, 2}, Case{5, 500, 1000, 1}, Case{5, 1000, 1000, 1},
                          Case{99, 10, 1000, 98}, Case{99, 11, 1000, 96}, Case{2, 600, 1000, 1},
                          Case{50, 3000000000LL, 4000000000LL, 12}})
        EXPECT_EQ(NeedCap(c.j, c.grip, c.L), c.want) << c.j << " " << c.grip << " " << c.L;
}

// ---- Gap transform ----

TEST(GapTransform, InflateThenDeflateRestoresEveryLength) {
    struct Case {
        // staleEnd is the value EndGap already holds before the transform; it matters only when
        // the end gap of the task is 0.
        std::int32_t saw, end, grip, staleEnd;
    };
    for (const Case& c : {Case{5, 20, 30, 20}, Case{0, 0, 0, 0}, Case{7, 0, 0, 13}, Case{0, 50, 0, 50},
                          Case{Max32, Max32, Max32, Max32}, Case{1999999999, 1, 1999999999, 1}}) {
        auto s = Phase({{6000, 1, 1}, {1, 1, 1}, {Max32, 1, 1}}, {{1, 1}, {1500, 1}, {Max32, 1}});
        s->GapItIt = c.saw;
        s->GapItEnd = c.end;
        s->GapGripEnd = c.grip;
        s->EndGap = c.staleEnd;
        s->GripGap = c.grip;
        // Copies of the whole tables, taken before the transform, so the comparison after
        // deflating also covers the unused slots.
        const auto cnt = s->CntGrLth;
        const auto box = s->BoxGrLth;
        GapInflate(*s);
        // An end gap of 0 does not overwrite EndGap, and the value already there is the one
        // subtracted. In the case {7, 0, 0, 13} the first stock becomes 6000 + 7 - 13 = 5994.
        const std::int32_t endGap = c.end > 0 ? c.end : c.staleEnd;
        EXPECT_EQ(s->EndGap, endGap);
        if (c.grip > 0) {
            // The sum is formed in 64 bits because adding two 32-bit numbers here could overflow,
            // which is undefined for signed types. The narrowing then gives the wrapped value:
            // Max32 + Max32 becomes -2, and deflating must still get back to Max32.
            EXPECT_EQ(s->GripGap, static_cast<std::int32_t>(static_cast<std::int64_t>(c.grip) + c.saw));
        }
        // The plain 32-bit sums below are valid only for small gaps; the extreme cases are checked
        // by the round trip alone.
        if (c.saw < 1000000 && c.end < 1000000) {
            EXPECT_EQ(s->CntGrLth[1], 6000 + c.saw - endGap);
            EXPECT_EQ(s->BoxGrLth[2], 1500 + c.saw);
        }
        GapDeflate(*s);
        EXPECT_EQ(s->CntGrLth, cnt);
        EXPECT_EQ(s->BoxGrLth, box);
        // EndGap keeps its inflated-phase value after deflating, whereas GripGap goes back to the
        // bare grip.
        EXPECT_EQ(s->EndGap, endGap);
        EXPECT_EQ(s->GripGap, c.grip);
    }
}

// ---- PrepareRun ----

TEST(PrepareRun, PieceOrdersCountDistinctOrders) {
    // The count is the multinomial of the group quantities plus 1: 5! / (3! 2!) + 1 = 11 for
    // quantities 3 and 2, and 6! / (2! 2! 2!) + 1 = 91 for three pairs, where the empty group
    // contributes nothing. A single group has one distinct order, which gives 2 for any quantity.
    struct Case {
        std::vector<PartG> parts;
        std::int32_t want;
    };
    for (const Case& c : {Case{{{500, 3}, {400, 2}}, 11}, Case{{{500, 7}}, 2}, Case{{{500, 1}}, 2},
                          Case{{{500, 2}, {400, 0}, {300, 2}, {200, 2}}, 91}}) {
        auto s = Phase({{6000, 0, 5}}, c.parts);
        s->TrimStocks = false;
        ASSERT_TRUE(PrepareRun(*s));
        ASSERT_EQ(s->ErrorCode, 0);
        EXPECT_EQ(s->PieceOrders, c.want);
        EXPECT_EQ(s->EntryOrders, 2);
    }
}

TEST(PrepareRun, OrdersStopGrowingAtTheCap) {
    std::vector<PartG> parts;
    // Ten groups of ten have 100! / (10!)^10 orders, roughly 10^92, which no integer type can
    // hold. The count therefore has to stop once it has passed the cap.
    for (int g = 0; g < 10; ++g) parts.push_back({1000 - 10 * g, 10});
    auto s = Phase({{6000, 0, 10}, {5000, 0, 10}}, parts);
    ASSERT_TRUE(PrepareRun(*s));
    EXPECT_GE(s->PieceOrders, OrdersCap + 1);
    // The exact stopping value is left open; the bound only demands that the count does not run
    // far past the cap.
    EXPECT_LT(s->PieceOrders, OrdersCap * 100);
    EXPECT_EQ(s->PieceCount, 100);
    EXPECT_EQ(s->PieceGr[1], 1);
    EXPECT_EQ(s->PieceGr[100], 10);
}

TEST(PrepareRun, PiecesAndEntriesFollowTheGroups) {
    // The middle group is empty on both sides. It gets no pieces or entries, yet the groups behind
    // it keep their number, so group 3 appears directly after group 1.
    auto s = Phase({{6000, 0, 2}, {5000, 0, 0}, {4000, 0, 1}}, {{700, 2}, {500, 0}, {300, 1}});
    s->TrimStocks = false;
    s->Level = 4;
    ASSERT_TRUE(PrepareRun(*s));
    EXPECT_EQ(s->PieceCount, 3);
    EXPECT_EQ(Slice(s->PieceGr, 1, 3), (V{1, 1, 3}));
    EXPECT_EQ(s->EmptyBoxGr, 1);
    EXPECT_EQ(s->EntryCount, 3);
    EXPECT_EQ(Slice(s->EntryGr, 1, 3), (V{1, 1, 3}));
    EXPECT_EQ(s->EmptyCntGr, 1);
    EXPECT_EQ(Slice(s->EntryIdx, 0, 3), (V{0, 1, 2, 3}));
    EXPECT_EQ(s->EntryIdxCount, 3);
    EXPECT_EQ(s->UsableEntries, 3);
    EXPECT_EQ(Slice(s->EntryByGr, 1, 3), (V{3, 1, 2}));  // last group first
    EXPECT_EQ(s->EntryOrders, 4);                      // 3!/(2!1!) + 1
    EXPECT_EQ(s->SearchTopLevel, 0);                   // 1700 fits into 4000
}

TEST(PrepareRun, SurplusStocksMoveBehindTheAvailableEntries) {
    // Parts 2000 x5 and 1000 x5: 7000 needs 4 (keeps its 3), 6000 needs 4 of
    // its 10, 100 holds nothing.
    auto s = Phase({{7000, 0, 3}, {6000, 0, 10}, {100, 0, 2}}, {{2000, 5}, {1000, 5}});
    ASSERT_TRUE(PrepareRun(*s));
    ASSERT_EQ(s->ErrorCode, 0);
    // Entries are numbered through the groups before trimming: 1 to 3 are the 7000s, 4 to 13 the
    // 6000s, 14 and 15 the 100s.
    EXPECT_EQ(s->EntryCount, 15);
    // Each group keeps the smaller of its need and its quantity: min(4, 3), min(4, 10) and min(0,
    // 2).
    EXPECT_EQ(Slice(s->CntGrUse, 1, 3), (V{3, 4, 0}));
    // Only the 100s count here, as they lose every stock; the 6000s are merely reduced.
    EXPECT_EQ(s->TrimmedCntGr, 1);
    EXPECT_EQ(s->EntryIdxCount, 7);
    EXPECT_EQ(s->UsableEntries, 7);
    // Positions 1 to 7 hold the available entries, and the surplus follows in descending order.
    // The trimmed entries stay in the table, so EntryCount remains 15.
    EXPECT_EQ(Slice(s->EntryIdx, 0, 15), (V{0, 1, 2, 3, 4, 5, 6, 7, 15, 14, 13, 12, 11, 10, 9, 8}));
    EXPECT_EQ(s->EntryIdxInit, s->EntryIdx);
    EXPECT_EQ(Slice(s->EntryByGr, 1, 8), (V{4, 5, 6, 7, 1, 2, 3, 0}));
    EXPECT_EQ(s->EntryOrders, 36);  // 7!/(3!4!) + 1
    // The figures are taken after trimming: the 100s no longer set the minimum, and the largest
    // quantity is the reduced 4, not 10. The average is truncated, 45000 / 7 = 6428.
    EXPECT_EQ(s->SubMinCntLth, 6000);
    EXPECT_EQ(s->SubMaxCntQty, 4);
    EXPECT_EQ(s->SubAvgCntLth, (3 * 7000 + 4 * 6000) / 7);
}

TEST(PrepareRun, EntryIdxStaysAPermutationWhateverIsTrimmed) {
    // A fixed seed makes each run produce the same 200 phases, so a failure can be repeated.
    // Unsigned arithmetic wraps by definition, and the shift drops the low bits, which have short
    // periods in such a generator.
    std::uint32_t seed = 99;
    auto next = [&](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::int32_t>((seed >> 8) % n);
    };
    for (int round = 0; round < 200; ++round) {
        std::vector<StockG> stocks;
        std::int32_t left = CntMax;
        const std::int32_t groups = 1 + next(CntGrMax);
        for (std::int32_t g = 0; g < groups && left > 0; ++g) {
            // Limiting the draw to what is left keeps the total within CntMax, so the phase cannot
            // end in the error for too many stocks. Draws of 0 are wanted, as they produce empty
            // groups.
            const auto q = static_cast<std::int16_t>(std::min(left, next(20)));
            left -= q;
            // Braced initialisers are evaluated from left to right, so the two draws happen in a
            // fixed order on every compiler.
            stocks.push_back({100 + next(8000), next(50), q});
        }
        std::vector<PartG> parts;
        std::int32_t pieces = 0;
        const std::int32_t partGroups = 1 + next(BoxGrMax);
        for (std::int32_t g = 0; g < partGroups; ++g) {
            // Once BoxMax is reached the remaining groups get quantity 0, but they are still
            // added; the stock loop stops instead.
            const auto q = static_cast<std::int16_t>(std::min(BoxMax - pieces, next(8)));
            pieces += q;
            parts.push_back({1 + next(3000), q});
        }
        auto s = Phase(stocks, parts);
        const bool ready = PrepareRun(*s);
        // Must be checked before the return value is used, because PrepareRun returns true for an
        // internal error as well. With no error, false just means that the random phase had no
        // pieces or no available stocks.
        ASSERT_EQ(s->ErrorCode, 0);
        if (!ready) continue;
        std::vector<int> seen(ItemSlots, 0);
        EXPECT_EQ(s->EntryIdx[0], 0);
        for (std::int32_t p = 1; p <= s->EntryCount; ++p) {
            // The range is asserted before the value serves as an index into seen; a fatal
            // assertion leaves the test here.
            ASSERT_GE(s->EntryIdx[p], 1);
            ASSERT_LE(s->EntryIdx[p], s->EntryCount);
            seen[s->EntryIdx[p]] += 1;
        }
        // With every value in range, a count of exactly one per entry proves the permutation:
        // nothing lost and nothing listed twice.
        for (std::int32_t e = 1; e <= s->EntryCount; ++e) EXPECT_EQ(seen[e], 1);
        // The available part holds exactly CntGrUse entries of every group.
        std::int32_t byGroup[CntGrSlots] = {};
        for (std::int32_t p = 1; p <= s->EntryIdxCount; ++p) byGroup[s->EntryGr[s->EntryIdx[p]]] += 1;
        for (std::int32_t g = 1; g <= s->CntGrCount; ++g) {
            EXPECT_EQ(byGroup[g], s->CntGrUse[g]);
            EXPECT_LE(s->CntGrUse[g], s->SubCntQty[g]);
        }
        // EntryByGr lists the same entries, last group first.
        for (std::int32_t p = 2; p <= s->EntryIdxCount; ++p)
            EXPECT_GE(s->EntryGr[s->EntryByGr[p - 1]], s->EntryGr[s->EntryByGr[p]]);
        // PrepareRun leaves the lengths transformed, so they must be deflated before they can be
        // compared with the input.
        GapDeflate(*s);
        for (std::int32_t g = 1; g <= s->CntGrCount; ++g) EXPECT_EQ(s->CntGrLth[g], stocks[g - 1].length);
    }
}

// A false return tells the caller to skip the phase, with ErrorCode still 0. With no pieces at all
// the order count is still 2, the empty product 1 plus 1.
TEST(PrepareRun, PhasesWithoutPiecesOrStocksAreAbandonedWithoutError) {
    {
        auto s = Phase({{6000, 0, 2}}, {{500, 0}, {400, 0}});
        EXPECT_FALSE(PrepareRun(*s));
        EXPECT_EQ(s->ErrorCode, 0);
        EXPECT_EQ(s->EmptyBoxGr, 2);
        EXPECT_EQ(s->PieceCount, 0);
        EXPECT_EQ(s->PieceOrders, 2);
    }
    {
        auto s = Phase({{6000, 0, 0}}, {{500, 1}});
        EXPECT_FALSE(PrepareRun(*s));
        EXPECT_EQ(s->ErrorCode, 0);
    }
    {
        // Every stock trimmed away: nothing available.
        auto s = Phase({{400, 0, 3}}, {{500, 1}});
        EXPECT_FALSE(PrepareRun(*s));
        EXPECT_EQ(s->ErrorCode, 0);
        EXPECT_EQ(s->TrimmedCntGr, 1);
        EXPECT_EQ(s->CntGrLth[1], 400);  // no transform happened
    }
}

// True means "not abandoned", not "ready", so a caller has to look at ErrorCode too. The codes
// stand for a negative part quantity (211), too many parts (212), a negative stock quantity (214)
// and too many stocks (215). Both sums are 60 + 41 = 101, and the fault shows only at the second
// group.
TEST(PrepareRun, InternalErrorsAreReportedAndReturnTrue) {
    struct Case {
        std::vector<StockG> stocks;
        std::vector<PartG> parts;
        std::int32_t code;
    };
    for (const Case& c : {Case{{{6000, 0, 1}}, {{500, 2}, {400, -1}}, 211},
                          Case{{{6000, 0, 1}}, {{500, 60}, {400, 41}}, 212},
                          Case{{{6000, 0, 1}, {5000, 0, -1}}, {{500, 1}}, 214},
                          Case{{{6000, 0, 60}, {5000, 0, 41}}, {{500, 1}}, 215}}) {
        auto s = Phase(c.stocks, c.parts);
        EXPECT_TRUE(PrepareRun(*s));
        EXPECT_EQ(s->ErrorCode, c.code);
    }
}

TEST(PrepareRun, PhaseSumsAboveTheLimitAreInternalErrors) {
    // Each length and cost fits into 32 bits, but three of them sum to 3e9, which does not.
    // Trimming is switched off so that all three stocks enter the sums.
    auto s = Phase({{1000000000, 1000000000, 3}}, {{1000, 1}});
    s->TrimStocks = false;
    EXPECT_TRUE(PrepareRun(*s));
    EXPECT_EQ(s->ErrorCode, 217);
}

TEST(PrepareRun, StatisticsUseTheTransformedLengths) {
    auto s = Phase({{1000, 0, 2}, {2000, 0, 1}}, {{300, 2}, {200, 3}});
    s->TrimStocks = false;
    s->GapItIt = 10;
    s->GapItEnd = 20;
    s->GapGripEnd = 5;
    s->Level = 6;
    ASSERT_TRUE(PrepareRun(*s));
    ASSERT_EQ(s->ErrorCode, 0);
    EXPECT_EQ(s->EndGap, 20);
    EXPECT_EQ(s->GripGap, 15);
    // Stocks change by saw gap minus end gap, 1000 + 10 - 20 = 990, and parts by the saw gap
    // alone, 300 + 10 = 310. The figures below are all based on these lengths.
    EXPECT_EQ(Slice(s->CntGrLth, 1, 2), (V{990, 1990}));
    EXPECT_EQ(Slice(s->BoxGrLth, 1, 2), (V{310, 210}));
    EXPECT_EQ(s->SubMinCntLth, 990);
    EXPECT_EQ(s->SubMaxCntQty, 2);
    EXPECT_EQ(s->SubMinBoxLth, 210);
    EXPECT_EQ(s->SubMaxBoxLth, 310);
    EXPECT_EQ(s->SubMaxBoxQty, 3);
    // Parts 620 + 630 = 1250 over 5; stocks 990 x 2 + 1990 = 3970 over 3.
    EXPECT_EQ(s->SubAvgBoxLth, 250);
    EXPECT_EQ(s->SubAvgCntLth, 1323);
    EXPECT_EQ(s->SubBoxFit, 5);  // min(5, 3970 / 250 + 0.51 -> 16)
    EXPECT_EQ(s->SubCntFit, 1);  // 1250 / 1323 + 0.51 -> 1
    // d = 1250 / 2 / 1323 = 0.47: small parts.
    EXPECT_EQ(s->SizeClass, 1);
    EXPECT_EQ(s->SearchTopLevel, 6);  // 1250 does not fit into 990
    EXPECT_FALSE(s->TwoGroupSwitch);  // small parts
    EXPECT_FALSE(s->ThreeGroupSwitch);  // two part groups
    // The pair 0.4 and 0.95 goes with ThreeGroupSwitch being off; the next test also covers the
    // pair for the switch being on.
    EXPECT_DOUBLE_EQ(s->PairShare, 0.4);
    EXPECT_DOUBLE_EQ(s->PairCover, 0.95);
}

TEST(PrepareRun, SizeClassAndSwitches) {
    struct Case {
        // The limits work as follows: 0 behaves like no limit, DiffPieces 2 rules out only the
        // three-group switch, and MaxPieces 1 rules out both. Small parts block the two-group
        // switch but not the three-group one, and only groups with a quantity above 0 count as
        // present.
        std::vector<PartG> parts;
        std::int32_t diffPieces, maxPieces, fixed;
        std::int32_t sizeClass;
        bool two, three;
    };
    // Stock 1000 x 10, no gaps; d = part length sum / groups / 1000.
    for (const Case& c : {
             Case{{{600, 2}, {500, 2}, {400, 2}}, 0, 0, 0, 2, true, true},    // d = 1
             Case{{{600, 2}, {500, 2}, {400, 2}}, 2, 0, 0, 2, true, false},   // DiffPieces 2
             Case{{{600, 2}, {500, 2}, {400, 2}}, 0, 1, 0, 2, false, false},  // MaxPieces 1
             Case{{{600, 2}, {500, 2}, {400, 2}}, 3, 3, 0, 2, true, true},
             Case{{{600, 2}, {500, 2}, {400, 2}}, 0, 0, 1, 1, false, true},   // fixed small
             Case{{{900, 9}, {800, 9}, {700, 9}}, 0, 0, 0, 3, true, true},    // d = 7.2
             Case{{{100, 2}, {50, 2}, {50, 1}}, 0, 0, 0, 1, false, true},     // d = 0.1
             Case{{{600, 2}, {500, 0}, {400, 2}}, 0, 0, 0, 2, true, false},   // two groups present
             Case{{{600, 4}}, 0, 0, 0, 3, false, false}}) {                   // one group
        auto s = Phase({{1000, 0, 10}}, c.parts);
        s->TrimStocks = false;
        s->DiffPieces = c.diffPieces;
        s->MaxPieces = c.maxPieces;
        // A value of 0 leaves the class to be computed from d; 1 overrides the computed class 2,
        // and the two-group switch follows the fixed class.
        s->SizeClassFixed = c.fixed;
        ASSERT_TRUE(PrepareRun(*s));
        EXPECT_EQ(s->SizeClass, c.sizeClass);
        EXPECT_EQ(s->TwoGroupSwitch, c.two);
        EXPECT_EQ(s->ThreeGroupSwitch, c.three);
        EXPECT_DOUBLE_EQ(s->PairShare, c.three ? 0.2 : 0.4);
        EXPECT_DOUBLE_EQ(s->PairCover, c.three ? 0.6 : 0.95);
    }
}

TEST(PrepareRun, AllPartsInTheShortestStockMeanNoSearchIntensity) {
    // The parts total 2500 and fit into the 3000 stock, so the level of 9 drops to 0. One more
    // 1000 makes 3500, which fits only the longer stock, and the level is kept.
    auto s = Phase({{6000, 0, 1}, {3000, 0, 1}}, {{1000, 2}, {500, 1}});
    s->Level = 9;
    ASSERT_TRUE(PrepareRun(*s));
    EXPECT_EQ(s->SearchTopLevel, 0);
    auto t = Phase({{6000, 0, 1}, {3000, 0, 1}}, {{1000, 3}, {500, 1}});
    t->Level = 9;
    ASSERT_TRUE(PrepareRun(*t));
    EXPECT_EQ(t->SearchTopLevel, 9);
}

// Stocks are taken from the cheapest rate upwards, each length counting at 95 percent: 6000 covers
// 5700. A remainder above 30 percent of the part total raises the limit to the next rate. For 8000
// the remainder 2300 is below 2400, so 0.01 stays; for 10000 the two 5000s cover the remaining
// 4300, so 0.03 is not reached.
TEST(PrepareRun, CostRateLimitIsTheDearestRateNeededToHoldAllParts) {
    struct Case {
        std::vector<PartG> parts;
        bool active;
        double want;
    };
    // Rates 0.01 (6000 x1), 0.02 (5000 x2), 0.03 (4000 x3).
    for (const Case& c : {Case{{{1000, 10}}, true, 0.02},  // 10000 - 5700 = 4300 > 0.3 x 10000
                          Case{{{1000, 8}}, true, 0.01},   // 2300 left: 5000s only top up
                          Case{{{1000, 5}}, true, 0.01},   // the cheapest holds everything
                          Case{{{1000, 10}}, false, 0.0}}) {
        auto s = Phase({{6000, 60, 1}, {5000, 100, 2}, {4000, 120, 3}}, c.parts);
        s->TrimStocks = false;
        // With costs inactive the limit stays 0, even though the stocks carry costs.
        s->CostActive = c.active;
        ASSERT_TRUE(PrepareRun(*s));
        EXPECT_DOUBLE_EQ(s->CostRateLimit, c.want);
    }
}

}  // namespace
}  // namespace cqcut
