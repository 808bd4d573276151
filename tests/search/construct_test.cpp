// Tests of the construction of one solution: the count choice for runs, the
// first-fit walk with grip reserve and limits, freezing, the work-list
// compaction after a look-ahead, and invariants over many random phases.
#include "search/construct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_state.h"

namespace cqcut {
namespace {

struct PartSpec {
    std::int32_t length;  // real length
    std::int32_t qty;
};
struct StockSpec {
    std::int32_t length;  // real length
    std::int32_t qty;
    std::int32_t cost;
};

// Sets up what run preparation leaves for a phase (gap-adjusted lengths,
// pieces, entries, orders) and the level start of the search.
void Prepare(EngineState& s, const std::vector<PartSpec>& parts, const std::vector<StockSpec>& stocks,
             std::int32_t gap = 0, std::int32_t endGap = 0, std::int32_t grip = 0) {
    s.GapItIt = gap;
    s.GapItEnd = endGap;
    s.EndGap = endGap;
    s.GapGripEnd = grip;
    s.GripGap = grip > 0 ? grip + gap : 0;
    s.BoxGrCount = static_cast<std::int32_t>(parts.size());
    s.PieceCount = 0;
    s.SubMinBoxLth = LengthLimit;
    for (std::int32_t g = 1; g <= s.BoxGrCount; ++g) {
        const PartSpec& ps = parts[g - 1];
        s.BoxGrLth[g] = ps.length + gap;
        s.SubBoxQty[g] = static_cast<std::int16_t>(ps.qty);
        s.SubMinBoxLth = std::min(s.SubMinBoxLth, s.BoxGrLth[g]);
        for (std::int32_t q = 0; q < ps.qty; ++q) s.PieceGr[++s.PieceCount] = static_cast<std::int16_t>(g);
    }
    s.CntGrCount = static_cast<std::int32_t>(stocks.size());
    s.EntryCount = 0;
    for (std::int32_t g = 1; g <= s.CntGrCount; ++g) {
        const StockSpec& ss = stocks[g - 1];
        s.CntGrLth[g] = ss.length + gap - endGap;
        s.CntGrCst[g] = ss.cost;
        s.SubCntQty[g] = static_cast<std::int16_t>(ss.qty);
        for (std::int32_t q = 0; q < ss.qty; ++q) s.EntryGr[++s.EntryCount] = static_cast<std::int16_t>(g);
    }
    for (std::int32_t e = 0; e <= s.EntryCount; ++e) {
        s.EntryIdx[e] = static_cast<std::int16_t>(e);
        s.EntryIdxInit[e] = static_cast<std::int16_t>(e);
    }
    s.EntryIdxCount = s.EntryCount;
    s.UsableEntries = s.EntryCount;
    std::int32_t slot = 0;
    for (std::int32_t g = s.CntGrCount; g >= 1; --g) {
        for (std::int32_t e = 1; e <= s.EntryCount; ++e) {
            if (s.EntryGr[e] == g) s.EntryByGr[++slot] = static_cast<std::int16_t>(e);
        }
    }
    for (std::int32_t k = 0; k <= s.PieceCount; ++k) {
        s.PartOrder[k] = static_cast<std::int16_t>(k);
        s.PieceEntry[k] = 0;
    }
    s.PartOrderCount = s.PieceCount;
    for (std::int32_t e = 0; e <= s.EntryCount; ++e) {
        s.StockState[e] = 0;
        s.StockPartCnt[e] = 0;
        s.StockRest[e] = NeverFilled;
    }
    s.FrozenStocks = s.FrozenParts = s.FrozenUsed = s.FrozenWaste = s.FrozenCost = 0;
    s.FreezeTol = -1.0;
    s.IgnoreLast = false;
    s.CheckReport = 3;
    s.RandomSeed = 12345;
}

std::int32_t CountersSum(const EngineState& s, int from, int to) {
    std::int32_t sum = 0;
    for (int i = from; i <= to; ++i) sum += s.CheckCount[i];
    return sum;
}

// Invariants of a construction with multiplier 1: pieces sit on real used
// entries that they do not overfill (grip zone included), limits hold, the
// orders stay permutations with frozen items behind their counts, no piece
// is lost, and the totals match the assignment in real lengths.
void CheckConstruction(const EngineState& s, const std::string& ctx) {
    SCOPED_TRACE(ctx);
    EXPECT_EQ(CountersSum(s, 1, 9), 0);
    const std::int32_t gap = s.GapItIt;
    std::vector<std::int64_t> sum(ItemSlots, 0), cnt(ItemSlots, 0), minLen(ItemSlots, LengthLimit);
    std::vector<std::set<int>> groups(ItemSlots);
    std::int32_t placed = 0;
    for (std::int32_t p = 1; p <= s.PieceCount; ++p) {
        const std::int32_t e = s.PieceEntry[p];
        if (e == 0) continue;
        ASSERT_GE(e, 1);
        ASSERT_LE(e, s.EntryCount);
        EXPECT_GE(s.StockState[e], 2) << "piece " << p << " on entry " << e;
        const std::int32_t l = s.BoxGrLth[s.PieceGr[p]];
        sum[e] += l;
        cnt[e] += 1;
        minLen[e] = std::min<std::int64_t>(minLen[e], l);
        groups[e].insert(s.PieceGr[p]);
        ++placed;
    }
    std::set<int> usedStockGroups;
    std::int64_t stocks = 0, parts = 0, usedLen = 0, waste = 0, cost = 0;
    const std::int32_t last = s.CurSummary.LastStock;
    for (std::int32_t e = 1; e <= s.EntryCount; ++e) {
        const std::int32_t L = s.CntGrLth[s.EntryGr[e]];
        if (s.StockState[e] < 2) {
            EXPECT_EQ(cnt[e], 0) << "entry " << e;
            continue;
        }
        EXPECT_GE(cnt[e], 1) << "entry " << e;
        EXPECT_LE(sum[e], L) << "entry " << e;
        EXPECT_EQ(L - sum[e], s.StockRest[e]) << "entry " << e;
        EXPECT_EQ(cnt[e], s.StockPartCnt[e]) << "entry " << e;
        if (s.GripGap > 0 && minLen[e] < s.GripGap) {
            // Only pieces shorter than the grip zone: it must stay free.
            bool anyLong = false;
            for (std::int32_t p = 1; p <= s.PieceCount; ++p) {
                if (s.PieceEntry[p] == e && s.BoxGrLth[s.PieceGr[p]] >= s.GripGap) anyLong = true;
            }
            if (!anyLong) {
                EXPECT_GE(s.StockRest[e], s.GripGap) << "entry " << e;
            }
        }
        if (s.MaxPieces > 0) {
            EXPECT_LE(cnt[e], s.MaxPieces) << "entry " << e;
        }
        if (s.DiffPieces > 0) {
            EXPECT_LE(static_cast<int>(groups[e].size()), s.DiffPieces) << "entry " << e;
        }
        usedStockGroups.insert(s.EntryGr[e]);
        if (e == last) continue;
        const std::int64_t realL = L - gap + s.EndGap;
        const std::int64_t realParts = sum[e] - gap * cnt[e];
        stocks += 1;
        parts += cnt[e];
        usedLen += realParts;
        waste += realL - realParts;
        std::int64_t c = s.CntGrCst[s.EntryGr[e]];
        if (s.CostByUse) {
            // Only the share of the stock not left as net waste is paid for.
            const std::int64_t net = std::max<std::int64_t>(0, s.StockRest[e] + s.EndGap - gap);
            c -= static_cast<std::int64_t>(
                std::nearbyint(static_cast<double>(net) * static_cast<double>(c) / static_cast<double>(realL)));
        }
        cost += c;
    }
    if (s.DiffStocks > 0) {
        EXPECT_LE(static_cast<int>(usedStockGroups.size()), s.DiffStocks);
    }

    // Totals in real lengths.
    EXPECT_EQ(s.SolStocks, stocks);
    EXPECT_EQ(s.SolParts, parts);
    EXPECT_EQ(s.SolUsed, usedLen);
    EXPECT_EQ(s.SolWaste, waste);
    EXPECT_EQ(s.SolCost, cost);
    if (last > 0) {
        EXPECT_EQ(s.SolLastParts, cnt[last]);
        EXPECT_EQ(s.SolLastUsed, sum[last] - gap * cnt[last]);
        EXPECT_EQ(s.SolLastWaste, (s.CntGrLth[s.EntryGr[last]] - gap + s.EndGap) - (sum[last] - gap * cnt[last]));
    } else {
        EXPECT_EQ(s.SolLastParts, 0);
    }

    // No piece lost: the work list holds exactly the unplaced pieces.
    ASSERT_GE(s.WorkCount, 0);
    ASSERT_LE(s.WorkCount, BoxMax);
    std::set<int> work;
    for (std::int32_t k = 1; k <= s.WorkCount; ++k) {
        const std::int32_t p = s.WorkParts[k];
        EXPECT_TRUE(work.insert(p).second) << "piece " << p << " twice in the work list";
        EXPECT_EQ(s.PieceEntry[p], 0) << "placed piece " << p << " still in the work list";
    }
    EXPECT_EQ(placed + s.WorkCount, s.PieceCount);

    // Orders: permutations, frozen items behind the counts.
    std::set<int> order;
    for (std::int32_t k = 1; k <= s.PieceCount; ++k) {
        const std::int32_t p = s.PartOrder[k];
        EXPECT_TRUE(order.insert(p).second);
        const std::int32_t e = s.PieceEntry[p];
        const bool onFrozen = e != 0 && s.StockState[e] == 3;
        EXPECT_EQ(onFrozen, k > s.PartOrderCount) << "part order slot " << k;
    }
    EXPECT_EQ(static_cast<std::int32_t>(order.size()), s.PieceCount);
    std::set<int> entries;
    for (std::int32_t k = 1; k <= s.EntryCount; ++k) {
        const std::int32_t e = s.EntryIdx[k];
        EXPECT_TRUE(entries.insert(e).second);
        EXPECT_EQ(s.StockState[e] == 3, k > s.EntryIdxCount) << "stock order slot " << k;
    }
    EXPECT_EQ(s.WorkParts[ItemSlots - 1], 0);
    EXPECT_EQ(s.PartOrder[ItemSlots - 1], 0);
    EXPECT_EQ(s.EntryIdx[ItemSlots - 1], 0);
}

// ---- ChooseCounts ----

struct CountsCase {
    const char* name;
    bool balanced;
    bool triple;
    std::int32_t maxPieces, grip;
    std::int32_t L, F, g, n;
    std::int32_t lA, nA, lB, nB, lC, nC;
    RunCounts expected;
};

TEST(ConstructChooseCounts, TableOfRuns) {
    const CountsCase cases[] = {
        // Least remaining length: two of 30 and two of 20 fill 100 exactly.
        {"pair exact fill", false, false, 0, 0, 100, 100, 0, 0, 30, 5, 20, 5, 0, 0, {2, 2, 0}},
        // (1,1) and (2,0) both leave nothing: the first candidate wins the tie.
        {"ties keep the first", false, false, 0, 0, 100, 100, 0, 0, 50, 2, 50, 2, 0, 0, {1, 1, 0}},
        // Three pieces at most: (1,2) leaves 30 and cannot grow; (3,0) leaves 10.
        {"pair with max pieces", false, false, 3, 0, 100, 100, 0, 0, 30, 5, 20, 5, 0, 0, {3, 0, 0}},
        // Pieces already on the entry count against the limit.
        {"pair with pieces on entry", false, false, 3, 0, 100, 100, 0, 2, 30, 5, 20, 5, 0, 0, {1, 0, 0}},
        // B pieces reach the grip zone: no reserve after them, A tops up to 0.
        {"grip ends with long B", false, false, 0, 15, 100, 100, 10, 0, 10, 3, 20, 5, 0, 0, {2, 4, 0}},
        // Short B pieces keep the reserve of 10 free.
        {"grip kept with short B", false, false, 0, 15, 100, 100, 10, 0, 10, 3, 12, 5, 0, 0, {3, 5, 0}},
        // Balance prefers the proportions of the runs (4 of 10 vs 1 of 2)
        // over the exact fill (3, 2) that the plain choice also reaches.
        {"balanced pair", true, false, 0, 0, 100, 100, 0, 0, 20, 10, 20, 2, 0, 0, {4, 1, 0}},
        {"unbalanced same runs", false, false, 0, 0, 100, 100, 0, 0, 20, 10, 20, 2, 0, 0, {3, 2, 0}},
        // Triple: C fills first, then B is topped up.
        {"triple top-up of B", false, true, 0, 0, 100, 100, 0, 0, 40, 1, 30, 1, 30, 1, {1, 1, 1}},
        // Triple under a limit of 3 pieces: one of each leaves 0.
        {"triple with max pieces", false, true, 3, 0, 100, 100, 0, 0, 25, 4, 35, 2, 40, 2, {1, 1, 1}},
    };
    for (const CountsCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_unique<EngineState>();
        s->MaxPieces = c.maxPieces;
        s->GripGap = c.grip;
        const RunCounts r =
            ChooseCounts(*s, c.balanced, c.triple, c.L, c.F, c.g, c.n, c.lA, c.nA, c.lB, c.nB, c.lC, c.nC);
        EXPECT_EQ(r.a, c.expected.a);
        EXPECT_EQ(r.b, c.expected.b);
        EXPECT_EQ(r.c, c.expected.c);
    }
}

// Without balance the choice leaves the least length among all count
// combinations with at least one A piece that respect the runs, the piece
// limit and the grip reserve in force.
TEST(ConstructChooseCounts, UnbalancedLeavesLeastLength) {
    std::mt19937 rng(7);
    auto s = std::make_unique<EngineState>();
    for (int iter = 0; iter < 3000; ++iter) {
        const bool triple = iter % 2 == 1;
        s->MaxPieces = (rng() % 3 == 0) ? static_cast<std::int32_t>(2 + rng() % 5) : 0;
        s->GripGap = (rng() % 2 == 0) ? static_cast<std::int32_t>(5 + rng() % 30) : 0;
        const std::int32_t L = 60 + static_cast<std::int32_t>(rng() % 200);
        const std::int32_t n = s->MaxPieces > 0 ? static_cast<std::int32_t>(rng() % s->MaxPieces) : 0;
        const std::int32_t F = L - static_cast<std::int32_t>(rng() % (L / 3));
        const std::int32_t g = (s->GripGap > 0 && rng() % 2 == 0) ? s->GripGap : 0;
        const std::int32_t lA = 3 + static_cast<std::int32_t>(rng() % 60);
        const std::int32_t lB = 3 + static_cast<std::int32_t>(rng() % 60);
        const std::int32_t lC = triple ? 3 + static_cast<std::int32_t>(rng() % 60) : 0;
        const std::int32_t nA = 1 + static_cast<std::int32_t>(rng() % 6);
        const std::int32_t nB = 1 + static_cast<std::int32_t>(rng() % 6);
        const std::int32_t nC = triple ? 1 + static_cast<std::int32_t>(rng() % 6) : 0;
        if (F - g < lA) continue;  // the look-ahead only runs when one A piece fits
        if (s->MaxPieces > 0 && n >= s->MaxPieces) continue;
        const RunCounts r = ChooseCounts(*s, false, triple, L, F, g, n, lA, nA, lB, nB, lC, nC);

        const std::int32_t grip = s->GripGap;
        const std::int32_t rB = (lB < grip && g > 0) ? g : 0;
        auto reserve = [&](std::int32_t b, std::int32_t c) {
            if (g == 0) return 0;
            if (c >= 1) {
                const std::int32_t before = b >= 1 ? rB : g;
                return (lC < grip && before > 0) ? before : 0;
            }
            return b >= 1 ? rB : g;
        };
        std::int32_t bestRest = INT32_MAX;
        for (std::int32_t a = 1; a <= nA; ++a) {
            for (std::int32_t b = 0; b <= nB; ++b) {
                for (std::int32_t c = 0; c <= nC; ++c) {
                    if (s->MaxPieces > 0 && n + a + b + c > s->MaxPieces) continue;
                    const std::int32_t rest = F - a * lA - b * lB - c * lC;
                    if (rest >= reserve(b, c)) bestRest = std::min(bestRest, rest);
                }
            }
        }
        ASSERT_NE(bestRest, INT32_MAX);
        SCOPED_TRACE("iteration " + std::to_string(iter));
        ASSERT_GE(r.a, 1);
        ASSERT_LE(r.a, nA);
        ASSERT_LE(r.b, nB);
        ASSERT_LE(r.c, nC);
        if (s->MaxPieces > 0) {
            ASSERT_LE(n + r.a + r.b + r.c, s->MaxPieces);
        }
        const std::int32_t rest = F - r.a * lA - r.b * lB - r.c * lC;
        ASSERT_GE(rest, reserve(r.b, r.c));
        ASSERT_EQ(rest, bestRest);
    }
}

TEST(ConstructAdmitGroup, CountsGroupsAgainstTheLimit) {
    auto s = std::make_unique<EngineState>();
    s->DiffPieces = 2;
    s->EntryPartGrCount = 1;
    s->EntryPartGr[1] = 4;
    EXPECT_EQ(AdmitGroup(*s, 4), 1);  // already on the entry
    EXPECT_EQ(AdmitGroup(*s, 7), 2);  // admitted, written provisionally
    EXPECT_EQ(s->EntryPartGr[2], 7);
    EXPECT_EQ(s->EntryPartGrCount, 1);
    s->EntryPartGrCount = 2;
    EXPECT_EQ(AdmitGroup(*s, 9), -1);  // a third group is refused
}

// ---- Construct on hand-made phases ----

struct GripCase {
    const char* name;
    std::int32_t grip;
    std::vector<PartSpec> parts;  // in part order
    std::int32_t placed;
    std::int32_t rest;
};

TEST(ConstructWalk, GripReserve) {
    const GripCase cases[] = {
        {"no grip zone", 0, {{15, 7}}, 6, 10},
        {"short pieces keep the zone free", 20, {{15, 7}}, 5, 25},
        {"long piece first ends the reserve", 20, {{30, 1}, {15, 6}}, 5, 10},
        {"long piece after short ones needs no reserve", 20, {{15, 6}, {25, 1}}, 6, 0},
    };
    for (const GripCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_unique<EngineState>();
        Prepare(*s, c.parts, {{100, 1, 10}}, 0, 0, c.grip);
        s->TwoGroupSwitch = false;
        Construct(*s, 1);
        EXPECT_EQ(s->StockPartCnt[1], c.placed);
        EXPECT_EQ(s->StockRest[1], c.rest);
        CheckConstruction(*s, c.name);
    }
}

// The limits hold with the look-ahead on; the phases have enough stock for
// every piece under the limit, so the limit is what shapes the plan.
struct LimitCase {
    const char* name;
    std::int32_t maxPieces, diffPieces, diffStocks;
    std::vector<PartSpec> parts;
    std::vector<StockSpec> stocks;
    bool bundleOnGroup2;
    bool alternateStocks;  // stock order alternates between the two groups, group 2 first
};

TEST(ConstructWalk, Limits) {
    const LimitCase cases[] = {
        {"max pieces 2", 2, 0, 0, {{30, 5}, {20, 6}, {10, 4}}, {{100, 10, 10}}, false, false},
        {"different pieces 1", 0, 1, 0, {{30, 5}, {20, 6}, {15, 4}}, {{100, 10, 10}}, false, false},
        {"different stocks 1", 0, 0, 1, {{30, 5}, {20, 6}}, {{100, 4, 10}, {90, 4, 9}}, false, true},
        // The bundle solution used group 2: the group 1 entries first in the
        // stock order stay empty.
        {"different stocks 1 after bundle", 0, 0, 1, {{30, 5}, {20, 6}}, {{100, 4, 10}, {90, 4, 9}}, true, false},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_unique<EngineState>();
        Prepare(*s, c.parts, c.stocks);
        s->MaxPieces = c.maxPieces;
        s->DiffPieces = c.diffPieces;
        s->DiffStocks = c.diffStocks;
        if (c.alternateStocks) {
            const std::int16_t order[] = {0, 5, 1, 6, 2, 7, 3, 8, 4};
            for (int k = 1; k <= 8; ++k) s->EntryIdx[k] = order[k];
        }
        if (c.bundleOnGroup2) {
            s->BndEntryCount = 1;
            s->BndEntryGr[1] = 2;
            s->BndEntryLay[1] = 1;
        }
        Construct(*s, 1);
        CheckConstruction(*s, c.name);
        EXPECT_EQ(s->WorkCount, 0);
        if (c.maxPieces == 2) {
            std::int32_t withTwo = 0;
            for (std::int32_t e = 1; e <= s->EntryCount; ++e) withTwo += s->StockPartCnt[e] == 2 ? 1 : 0;
            EXPECT_GE(withTwo, 1);
        }
        if (c.bundleOnGroup2 || c.alternateStocks) {
            for (std::int32_t e = 1; e <= s->EntryCount; ++e) {
                if (s->StockState[e] >= 2) {
                    EXPECT_EQ(s->EntryGr[e], 2) << "entry " << e;
                }
            }
        }
    }
}

struct FreezeCase {
    const char* name;
    double tol;
    bool costActive;
    std::int32_t frozenEntries;
};

// Entry 1 takes 50 + 50 (no remnant), entry 2 takes 30 (remnant 70).
TEST(ConstructFreeze, ToleranceAndCost) {
    const FreezeCase cases[] = {
        {"never freeze", -1.0, false, 0},
        {"strategy 0 freezes only full layouts", 0.0, false, 1},
        {"wide tolerance freezes both", 0.8, false, 2},
        {"dear stock never frozen", 0.8, true, 0},
    };
    for (const FreezeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_unique<EngineState>();
        Prepare(*s, {{50, 2}, {30, 1}}, {{100, 3, 100}});
        s->TwoGroupSwitch = false;
        s->FreezeTol = c.tol;
        s->CostActive = c.costActive;
        s->CostRateLimit = 0.5;  // the stock costs 1 per length unit
        Construct(*s, 1);
        CheckConstruction(*s, c.name);
        EXPECT_EQ(s->FrozenStocks, c.frozenEntries);
        EXPECT_EQ(s->EntryIdxCount, 3 - c.frozenEntries);
        EXPECT_EQ(s->PartOrderCount, c.frozenEntries == 0 ? 3 : (c.frozenEntries == 1 ? 1 : 0));
        EXPECT_EQ(s->SolStocks, 2);
        EXPECT_EQ(s->SolParts, 3);
        if (c.frozenEntries == 1) {
            // The frozen entry and its pieces stand behind the counts, in order.
            EXPECT_EQ(s->EntryIdx[3], 1);
            EXPECT_EQ(s->PartOrder[2], 1);
            EXPECT_EQ(s->PartOrder[3], 2);
            // The next construction keeps the frozen layout and its totals.
            Construct(*s, 1);
            CheckConstruction(*s, std::string(c.name) + ", second construction");
            EXPECT_EQ(s->PieceEntry[1], 1);
            EXPECT_EQ(s->PieceEntry[2], 1);
            EXPECT_EQ(s->SolStocks, 2);
            EXPECT_EQ(s->SolParts, 3);
        }
    }
}

// Bundle copies: entries 1 and 2 take a 100 each, entry 3 a 10 with a
// remnant of 90, more than twice the mean waste 30: it is emptied. With a
// stock bundle the limit widens to four times the mean and the entry stays.
TEST(ConstructEnd, BundleWasteLimit) {
    struct Case {
        const char* name;
        std::int32_t stockBundle;
        bool emptied;
    };
    const Case cases[] = {{"poor remnant emptied", 0, true}, {"stock bundle widens the limit", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_unique<EngineState>();
        Prepare(*s, {{100, 2}, {10, 1}}, {{100, 3, 10}});
        s->TwoGroupSwitch = false;
        s->StockBundle = c.stockBundle;
        Construct(*s, 2);
        EXPECT_EQ(s->BndWasteShare, c.stockBundle >= 2 ? 25 : 50);
        EXPECT_EQ(s->PieceEntry[3], c.emptied ? 0 : 3);
        EXPECT_EQ(s->StockState[3], c.emptied ? 0 : 2);
        EXPECT_EQ(s->SolStocks, c.emptied ? 2 : 3);
        EXPECT_EQ(s->SolParts, c.emptied ? 2 : 3);
        EXPECT_EQ(s->SolWaste, c.emptied ? 0 : 90);
        EXPECT_EQ(s->SolUsed, c.emptied ? 200 : 210);
        EXPECT_EQ(s->SolCost, c.emptied ? 20 : 30);
        EXPECT_EQ(s->CurSummary.LastStock, 0);
    }
}

// Run A (two of 40) and run B (three of 30) are separated by two short
// pieces; the counts (1, 2) fill the entry. The rest of the runs is kept
// first, the pieces in between follow rotated by 3 mod 2, and the part order
// is rotated over the same slots.
TEST(ConstructLookAhead, CompactionAroundPiecesBetweenRuns) {
    auto s = std::make_unique<EngineState>();
    Prepare(*s, {{40, 2}, {30, 3}, {5, 2}}, {{100, 1, 10}});
    const std::int16_t order[] = {0, 1, 2, 6, 7, 3, 4, 5};
    for (int k = 1; k <= 7; ++k) s->PartOrder[k] = order[k];
    Construct(*s, 1);
    CheckConstruction(*s, "compaction");
    EXPECT_EQ(s->PieceEntry[1], 1);
    EXPECT_EQ(s->PieceEntry[3], 1);
    EXPECT_EQ(s->PieceEntry[4], 1);
    EXPECT_EQ(s->StockRest[1], 0);
    ASSERT_EQ(s->WorkCount, 4);
    const std::int16_t work[] = {0, 2, 5, 7, 6};
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(s->WorkParts[k], work[k]) << "work slot " << k;
    const std::int16_t rotated[] = {0, 1, 2, 6, 7, 3, 5, 4};
    for (int k = 1; k <= 7; ++k) EXPECT_EQ(s->PartOrder[k], rotated[k]) << "order slot " << k;
}

// Run A (one of 60), run B (one of 40) and run C (two of 30), with short
// pieces between them. A and B fill the entry, so no C piece is cut, yet C
// was found: its pieces stay in the work list, and the three short pieces,
// now lying in front of the slot after C, come back rotated by 2 mod 3.
TEST(ConstructLookAhead, TripleWithoutCPiecesKeepsRunC) {
    auto s = std::make_unique<EngineState>();
    Prepare(*s, {{60, 1}, {40, 1}, {30, 2}, {5, 3}}, {{100, 1, 10}});
    const std::int16_t order[] = {0, 1, 5, 2, 6, 7, 3, 4};
    for (int k = 1; k <= 7; ++k) s->PartOrder[k] = order[k];
    Construct(*s, 1);
    CheckConstruction(*s, "triple without C pieces");
    EXPECT_EQ(s->PieceEntry[1], 1);
    EXPECT_EQ(s->PieceEntry[2], 1);
    EXPECT_EQ(s->StockRest[1], 0);
    ASSERT_EQ(s->WorkCount, 5);
    const std::int16_t work[] = {0, 3, 4, 7, 5, 6};
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(s->WorkParts[k], work[k]) << "work slot " << k;
    const std::int16_t rotated[] = {0, 1, 5, 2, 6, 3, 4, 7};
    for (int k = 1; k <= 7; ++k) EXPECT_EQ(s->PartOrder[k], rotated[k]) << "order slot " << k;
    EXPECT_EQ(s->PatternA, 1);
    EXPECT_EQ(s->PatternB, 2);
    EXPECT_EQ(s->PatternC, 3);
}

// Three entries of 100 and one of 90. Entry 1 takes the pattern (60, 40);
// entry 2 would start another pattern (55, 45, 70). When the draw defers it,
// the identical entry 3 is skipped as well, the entry of 90 takes the 55,
// and entries 2 and 3, reached again, take the 45 and the 70: the deferral
// cost no attempt.
TEST(ConstructLookAhead, DeferralLeavesIdenticalEntriesForLater) {
    struct Case {
        const char* name;
        std::uint32_t seed;
        std::int16_t entryOf[6];  // entry of pieces 1..5
    };
    const Case cases[] = {
        {"draw 0 keeps the entry", 0, {0, 1, 1, 2, 2, 3}},
        {"draw 1 defers the entry", 16, {0, 1, 1, 4, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_unique<EngineState>();
        Prepare(*s, {{60, 1}, {40, 1}, {55, 1}, {45, 1}, {70, 1}}, {{100, 3, 10}, {90, 1, 9}});
        s->ExchangeOn = 0;  // the plan as the walk left it
        s->RandomSeed = c.seed;
        Construct(*s, 1);
        CheckConstruction(*s, c.name);
        for (int p = 1; p <= 5; ++p) EXPECT_EQ(s->PieceEntry[p], c.entryOf[p]) << "piece " << p;
        EXPECT_EQ(s->WorkCount, 0);
    }
}

// Many random phases, several constructions each over varied orders (as the
// search runs them), with the look-ahead, limits, freezing, deferral, gaps,
// grip zone, entry exchange and last stock in play.
TEST(ConstructProperty, RandomPhasesKeepInvariants) {
    std::mt19937 rng(2024);
    auto pick = [&](std::int32_t lo, std::int32_t hi) {
        return lo + static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(hi - lo + 1));
    };
    const double tolerances[] = {-1.0, 0.0, 0.02, 0.1, 0.3};
    for (int phase = 0; phase < 400; ++phase) {
        auto s = std::make_unique<EngineState>();
        const bool big = phase % 10 == 0;
        std::vector<PartSpec> parts;
        std::int32_t pieces = 0;
        const std::int32_t partGroups = pick(1, big ? 20 : 6);
        const std::int32_t pieceCap = big ? BoxMax : 40;
        for (std::int32_t g = 0; g < partGroups && pieces < pieceCap; ++g) {
            const std::int32_t q = std::min(pick(1, big ? 9 : 8), pieceCap - pieces);
            parts.push_back({pick(4, 70), q});
            pieces += q;
        }
        std::sort(parts.begin(), parts.end(), [](const PartSpec& a, const PartSpec& b) { return a.length > b.length; });
        std::vector<StockSpec> stocks;
        std::int32_t entries = 0;
        const std::int32_t stockGroups = pick(1, big ? 10 : 3);
        const std::int32_t entryCap = big ? CntMax : 30;
        for (std::int32_t g = 0; g < stockGroups && entries < entryCap; ++g) {
            const std::int32_t q = std::min(pick(1, big ? 10 : 6), entryCap - entries);
            stocks.push_back({pick(90, 220), q, pick(0, 50)});
            entries += q;
        }
        std::sort(stocks.begin(), stocks.end(),
                  [](const StockSpec& a, const StockSpec& b) { return a.length > b.length; });
        const std::int32_t gap = pick(0, 3);
        const std::int32_t endGap = pick(0, 5);
        const std::int32_t grip = pick(0, 2) == 0 ? pick(8, 30) : 0;
        Prepare(*s, parts, stocks, gap, endGap, grip);
        s->MaxPieces = pick(0, 3) == 0 ? pick(1, 4) : 0;
        s->DiffPieces = pick(0, 3) == 0 ? pick(1, 3) : 0;
        s->DiffStocks = pick(0, 3) == 0 ? pick(1, 2) : 0;
        s->TwoGroupSwitch = pick(0, 4) != 0;
        s->ThreeGroupSwitch = pick(0, 2) != 0;
        if (!s->ThreeGroupSwitch) {
            s->PairShare = 0.4;
            s->PairCover = 0.95;
        }
        s->IgnoreLast = pick(0, 1) == 1;
        s->CostByUse = pick(0, 3) == 0;
        s->FreezeTol = tolerances[pick(0, 4)];
        s->KeepStockOrder = false;
        s->SortItems = true;
        const std::string ctx = "phase " + std::to_string(phase);
        for (int round = 0; round < 12; ++round) {
            // Vary the orders of what is not frozen, as the search does.
            std::shuffle(s->PartOrder.begin() + 1, s->PartOrder.begin() + 1 + s->PartOrderCount, rng);
            std::shuffle(s->EntryIdx.begin() + 1, s->EntryIdx.begin() + 1 + s->EntryIdxCount, rng);
            s->RandomSeed = static_cast<std::uint32_t>(rng());
            Construct(*s, 1);
            CheckConstruction(*s, ctx + " round " + std::to_string(round));
            if (::testing::Test::HasFailure()) return;
            if (s->PartOrderCount < 1 || s->EntryIdxCount < 1) break;
        }
    }
}

}  // namespace
}  // namespace cqcut
