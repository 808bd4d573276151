// The layout search on a small prepared phase: a valid plan, the same plan
// on every run, and the stop tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/clock.h"
#include "engine/engine_state.h"
#include "engine/layout_numbering.h"
#include "engine/run_preparation.h"
#include "search/layout_search.h"

namespace cqcut {
namespace {

// Runs the layout search on one small hand-made job and checks the state it leaves. PreparedPhase
// fills an EngineState from a PhaseConfig, the test calls PrepareRun on it, and LayoutSearch then
// works on that state in place. ExpectValidPlan recomputes lengths and piece counts from the
// piece-to-entry assignment and holds the summary against them. The stop tests set flags or times
// between preparation and search; the last test saves and restores a best plan without searching.
constexpr std::int32_t SawGap = 5;
constexpr std::int32_t EndGapIn = 10;

// The defaults describe a plain run, so a test names just the settings it varies. ExpectValidPlan
// skips the check of a limit that is 0, and a mult of 2 or more selects the bundle phase.
struct PhaseConfig {
    const char* name;
    std::int32_t level = 1;
    std::int32_t bundleMode = 0;
    std::int32_t mult = 1;
    std::int32_t diffPieces = 0;
    std::int32_t diffStocks = 0;
    std::int32_t maxPieces = 0;
    std::int32_t reduceLays = 0;
    bool costActive = false;
};

// Parts 3 x 400, 4 x 300, 3 x 200; stocks 5 x 1000 (cost 12), 3 x 800
// (cost 8); saw gap 5, end gap 10. The task statistics are those that
// validation derives; the phase is built by run preparation.
std::unique_ptr<EngineState> PreparedPhase(const PhaseConfig& c) {
    auto s = std::make_unique<EngineState>();
    s->GapItIt = SawGap;
    s->GapItEnd = EndGapIn;
    s->EndGap = EndGapIn;
    s->BundleMode = c.bundleMode;
    s->Level = c.level;
    s->DiffPieces = c.diffPieces;
    s->DiffStocks = c.diffStocks;
    s->MaxPieces = c.maxPieces;
    s->ReduceLays = c.reduceLays;
    s->ReduceLaysEff = c.reduceLays;
    s->CostOptim = c.costActive;
    s->CostActive = c.costActive;

    const std::vector<std::int32_t> boxLth{400, 300, 200};
    const std::vector<std::int16_t> boxQty{3, 4, 3};
    const std::vector<std::int32_t> cntLth{1000, 800};
    const std::vector<std::int32_t> cntCst{12, 8};
    const std::vector<std::int16_t> cntQty{5, 3};
    s->BoxGrCount = 3;
    std::int32_t item = 0;
    for (std::int32_t g = 1; g <= 3; ++g) {
        s->BoxGrLth[g] = boxLth[g - 1];
        s->BoxGrQty[g] = boxQty[g - 1];
        for (int k = 0; k < boxQty[g - 1]; ++k) {
            ++item;
            // Items are numbered from 1 across the groups: parts 1 to 3 get group 1, 4 to 7 group
            // 2 and 8 to 10 group 3.
            s->BoxGr[item] = static_cast<std::int16_t>(g);
            s->BoxSrc[item] = static_cast<std::int16_t>(item);
        }
    }
    s->BoxCount = item;
    s->CntGrCount = 2;
    item = 0;
    for (std::int32_t g = 1; g <= 2; ++g) {
        s->CntGrLth[g] = cntLth[g - 1];
        s->CntGrCst[g] = cntCst[g - 1];
        s->CntGrQty[g] = cntQty[g - 1];
        for (int k = 0; k < cntQty[g - 1]; ++k) {
            ++item;
            s->CntGr[item] = static_cast<std::int16_t>(g);
            s->CntSrc[item] = static_cast<std::int16_t>(item);
        }
    }
    s->CntCount = item;
    s->BoxCap = BoxMax;
    s->CntCap = CntMax;
    s->MaxCntLth = 1000;
    s->MinCntLth = 800;
    s->MaxCntQty = 5;
    s->MaxBoxLth = 400;
    s->MinBoxLth = 200;
    s->MaxBoxQty = 4;
    // Worked out by hand from the tables above, so both must change together: 3 x 400 + 4 x 300 +
    // 3 x 200 = 3000, 5 x 1000 + 3 x 800 = 7400 and 5 x 12 + 3 x 8 = 84. The averages are 3000 /
    // 10 = 300 and 7400 / 8 = 925.
    s->BoxLthSum = 3000;
    s->CntLthSum = 7400;
    s->CntCstSum = 84;
    s->AvgBoxLth = 300;
    s->AvgCntLth = 925;
    // The higher cost per length of the two stocks: 12 / 1000 = 0.012 against 8 / 800 = 0.01.
    s->MaxCostRate = 0.012;
    s->EstBoxFit = 10;
    s->EstCntNeed = 4;
    MarkWeights(*s);

    s->RunMult = c.mult;
    s->RunPhase = c.mult > 1 ? 3 : 4;
    // Integer division gives the quantities for one copy of the bundle: with mult 2 the parts 3,
    // 4, 3 become 1, 2, 1 and the stocks 5, 3 become 2, 1.
    for (std::int32_t g = 1; g <= 3; ++g) s->SubBoxQty[g] = static_cast<std::int16_t>(s->BoxGrQty[g] / c.mult);
    for (std::int32_t g = 1; g <= 2; ++g) s->SubCntQty[g] = static_cast<std::int16_t>(s->CntGrQty[g] / c.mult);
    s->StartTime = ClockMs();
    return s;
}

// The plan of a finished search: pieces on existing entries, no entry
// overfilled (real lengths again), layouts on exactly the used entries, the
// summary agreeing with the assignment, no consistency counter raised.
void ExpectValidPlan(const EngineState& s, const PhaseConfig& c) {
    EXPECT_EQ(s.ErrorCode, 0);
    for (std::int32_t i = 1; i <= CheckMax; ++i) EXPECT_EQ(s.CheckCount[i], 0) << "consistency counter " << i;
    // Lengths are the caller's again.
    EXPECT_EQ(s.BoxGrLth[1], 400);
    EXPECT_EQ(s.BoxGrLth[3], 200);
    EXPECT_EQ(s.CntGrLth[1], 1000);
    EXPECT_EQ(s.CntGrLth[2], 800);
    EXPECT_EQ(s.EndGap, EndGapIn);

    std::vector<std::int64_t> used(ItemSlots, 0);
    std::vector<int> pieces(ItemSlots, 0);
    std::vector<std::vector<bool>> groupsOn(ItemSlots, std::vector<bool>(BoxGrSlots, false));
    std::int32_t placed = 0;
    for (std::int32_t p = 1; p <= s.PieceCount; ++p) {
        const std::int32_t e = s.PieceEntry[p];
        // The range must hold before e is used as an index. A failed ASSERT leaves just this
        // helper; the calling test goes on.
        ASSERT_GE(e, 0);
        ASSERT_LE(e, s.EntryCount);
        // Entry 0 marks a piece that is not placed; the comparison of placed with PieceCount
        // catches it later.
        if (e == 0) continue;
        placed += 1;
        used[e] += s.BoxGrLth[s.PieceGr[p]] + SawGap;
        pieces[e] += 1;
        groupsOn[e][s.PieceGr[p]] = true;
    }
    std::vector<bool> stockGroupUsed(CntGrSlots, false);
    for (std::int32_t e = 1; e <= s.EntryCount; ++e) {
        const std::int32_t g = s.EntryGr[e];
        // Each piece was counted with a gap, though n pieces need n - 1 gaps between them, so one
        // SawGap is given back. A stock of 1000 allows 1000 + 5 - 10 = 995: pieces of 400, 300 and
        // 200 count 915 and fit. A stock of 800 allows 795, so two pieces of 400, counting 810, do
        // not.
        EXPECT_LE(used[e], s.CntGrLth[g] + SawGap - EndGapIn) << "entry " << e;
        EXPECT_EQ(s.EntryLay[e] >= 1, pieces[e] >= 1) << "entry " << e;
        if (c.maxPieces > 0) {
            EXPECT_LE(pieces[e], c.maxPieces);
        }
        if (c.diffPieces > 0) {
            int kinds = 0;
            for (std::int32_t pg = 1; pg <= s.BoxGrCount; ++pg) kinds += groupsOn[e][pg] ? 1 : 0;
            EXPECT_LE(kinds, c.diffPieces);
        }
        if (pieces[e] >= 1) stockGroupUsed[g] = true;
    }
    if (c.diffStocks > 0) {
        int kinds = 0;
        for (std::int32_t g = 1; g <= s.CntGrCount; ++g) kinds += stockGroupUsed[g] ? 1 : 0;
        EXPECT_LE(kinds, c.diffStocks);
    }
    // There is ample stock: every piece is placed.
    EXPECT_EQ(placed, s.PieceCount);
    EXPECT_EQ(s.CurSummary.PartsPlaced + s.CurSummary.LastParts, placed);
    EXPECT_GT(s.CurSummary.Crit, 0.0);
    // Compared without tolerance: the plan left in the state must carry the same criterion as the
    // recorded best.
    EXPECT_EQ(s.CurSummary.Crit, s.SearchBest.Crit);
    EXPECT_GE(s.CurSummary.Layouts, 1);
    if (c.mult >= 2) {
        std::int32_t bndParts = 0;
        // The bundle quantities are those of one copy, so their sum is compared with the pieces of
        // this run without multiplying by mult.
        for (std::int32_t g = 1; g <= s.BoxGrCount; ++g) bndParts += s.BndBoxQty[g];
        EXPECT_EQ(bndParts, placed);
    }
}

class LayoutSearchTest : public ::testing::TestWithParam<PhaseConfig> {};

TEST_P(LayoutSearchTest, ValidPlanIdenticalOnEveryRun) {
    const PhaseConfig& c = GetParam();
    auto first = PreparedPhase(c);
    ASSERT_TRUE(PrepareRun(*first));
    ASSERT_EQ(first->ErrorCode, 0);
    // Copied after preparation, so that both searches start from the same prepared state.
    auto second = std::make_unique<EngineState>(*first);

    LayoutSearch(*first, c.mult);
    ExpectValidPlan(*first, c);
    EXPECT_GT(first->IterCount, 1);

    // A different random state before the call must not matter: the search
    // seeds the generator itself.
    second->RandomSeed = 987654321u;
    LayoutSearch(*second, c.mult);
    EXPECT_EQ(first->IterCount, second->IterCount);
    // Whole arrays are compared, including slot 0 and the slots beyond the counts, so leftovers
    // there must match too.
    for (std::int32_t p = 0; p < ItemSlots; ++p) EXPECT_EQ(first->PieceEntry[p], second->PieceEntry[p]) << p;
    for (std::int32_t e = 0; e < ItemSlots; ++e) EXPECT_EQ(first->EntryLay[e], second->EntryLay[e]) << e;
    EXPECT_EQ(std::memcmp(&first->CurSummary, &second->CurSummary, sizeof(SolSummary)), 0);
    EXPECT_EQ(first->UtilRatio, second->UtilRatio);
}

// Designated initializers must follow the declaration order of PhaseConfig, and the names must be
// unique because they become test names. A new case must leave enough stock to place every piece:
// at two pieces per stock, the 10 pieces take 5 of the 8 stocks.
INSTANTIATE_TEST_SUITE_P(Cases, LayoutSearchTest,
                         ::testing::Values(PhaseConfig{.name = "Plain"},
                                           PhaseConfig{.name = "TopLevelOnly", .level = 2, .bundleMode = 2},
                                           PhaseConfig{.name = "OneStockLength", .diffStocks = 1},
                                           PhaseConfig{.name = "OnePartKind", .diffPieces = 1},
                                           PhaseConfig{.name = "TwoPiecesPerStock", .maxPieces = 2},
                                           PhaseConfig{.name = "ReduceLayouts", .reduceLays = 2},
                                           PhaseConfig{.name = "Cost", .costActive = true},
                                           PhaseConfig{.name = "BundlePhase", .mult = 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutSearch, EscStopsAfterTheCurrentConstruction) {
    const PhaseConfig c{.name = "Esc"};
    auto s = PreparedPhase(c);
    ASSERT_TRUE(PrepareRun(*s));
    // Here all three flags are set; the next test sets EscPressed alone, and the search runs on.
    s->ShowProgress = true;
    s->EscAbort = true;
    s->EscPressed = true;
    LayoutSearch(*s, 1);
    EXPECT_EQ(s->IterCount, 1);
    EXPECT_EQ(s->SearchLevel, 0);
    EXPECT_EQ(s->StratNo, -1);
    // The closing steps still ran: real lengths again.
    EXPECT_EQ(s->BoxGrLth[2], 300);
    EXPECT_EQ(s->CntGrLth[1], 1000);
}

TEST(LayoutSearch, EscWithoutAbortSettingDoesNotStop) {
    const PhaseConfig c{.name = "EscIgnored"};
    auto s = PreparedPhase(c);
    ASSERT_TRUE(PrepareRun(*s));
    s->EscPressed = true;  // no progress window: Esc is not looked at
    LayoutSearch(*s, 1);
    EXPECT_GT(s->IterCount, 1);
}

TEST(LayoutSearch, ExpiredBudgetStopsAtTheFirstClockReading) {
    const PhaseConfig c{.name = "Time"};
    auto s = PreparedPhase(c);
    ASSERT_TRUE(PrepareRun(*s));
    s->OptimTimeMs = 1.0;
    // A start 1000 ms in the past against a budget of 1 ms has expired before the search begins,
    // whatever the speed of the machine.
    s->StartTime = ClockMs() - 1000.0;
    LayoutSearch(*s, 1);
    // The clock is read once per this many constructions.
    const std::int32_t every = (s->StockVarLast + 1) * (s->PartVarLast + 1) / 100 + 1;
    EXPECT_EQ(s->IterCount, every);
    EXPECT_EQ(s->StratNo, -1);
    EXPECT_EQ(s->BoxGrLth[1], 400);
}

TEST(LayoutSearch, SaveAndRestoreBest) {
    EngineState s;
    // The scalar values all differ, so a mix-up between two fields shows.
    s.CurSummary.Crit = 1.25;
    s.UtilRatio = 0.9;
    s.CurSummary.LastStock = 3;
    s.SolParts = 7;
    s.SolUsed = 700;
    s.SolWaste = 50;
    s.SolCost = 33;
    s.SolReus = 20;
    s.SolLastParts = 2;
    s.SolLastUsed = 150;
    s.SolLastWaste = 30;
    s.SolStocks = 4;
    for (int i = 0; i < ItemSlots; ++i) {
        s.PieceEntry[i] = static_cast<std::int16_t>(i % 5);
        // Descending values, unlike the repeating 0 to 4 in PieceEntry, so swapped arrays would be
        // noticed.
        s.EntryIdx[i] = static_cast<std::int16_t>(ItemSlots - 1 - i);
    }
    s.EntryIdxCount = 9;
    SaveSearchBest(s);
    const EngineState saved = s;

    // Without this clearing, a restore that copied nothing back would still pass.
    s.CurSummary.Crit = 0;
    s.UtilRatio = 0;
    s.CurSummary.LastStock = 0;
    s.SolParts = s.SolUsed = s.SolWaste = s.SolCost = s.SolReus = 0;
    s.SolLastParts = s.SolLastUsed = s.SolLastWaste = s.SolStocks = 0;
    s.PieceEntry.fill(0);
    s.EntryIdx.fill(0);
    s.EntryIdxCount = 0;
    RestoreSearchBest(s);

    EXPECT_EQ(s.CurSummary.Crit, 1.25);
    EXPECT_EQ(s.UtilRatio, 0.9);
    EXPECT_EQ(s.CurSummary.LastStock, 3);
    EXPECT_EQ(s.SolParts, 7);
    EXPECT_EQ(s.SolUsed, 700);
    EXPECT_EQ(s.SolWaste, 50);
    EXPECT_EQ(s.SolCost, 33);
    EXPECT_EQ(s.SolReus, 20);
    EXPECT_EQ(s.SolLastParts, 2);
    EXPECT_EQ(s.SolLastUsed, 150);
    EXPECT_EQ(s.SolLastWaste, 30);
    EXPECT_EQ(s.SolStocks, 4);
    EXPECT_EQ(s.PieceEntry, saved.PieceEntry);
    EXPECT_EQ(s.EntryIdx, saved.EntryIdx);
    EXPECT_EQ(s.EntryIdxCount, 9);
}

}  // namespace
}  // namespace cqcut
