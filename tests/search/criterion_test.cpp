// The search criterion and its penalties.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/engine_state.h"
#include "search/criterion.h"

namespace cqcut {
namespace {

// One stock group of length 1000 and cost 40; part group 1 of length 250.
// Four entries, each cut with four parts (no waste): a plan that uses
// exactly the part length, with no penalty in force.
std::unique_ptr<EngineState> PerfectPlan() {
    auto s = std::make_unique<EngineState>();
    s->BoxCount = 16;
    s->BoxGrCount = 1;
    s->BoxGrLth[1] = 250;
    s->BoxGrWgt[1] = 12345678;
    s->CntGrCount = 1;
    s->CntGrLth[1] = 1000;
    s->CntGrCst[1] = 40;
    s->PieceCount = 16;
    s->EntryCount = 4;
    for (int p = 1; p <= 16; ++p) {
        s->PieceGr[p] = 1;
        s->PieceEntry[p] = static_cast<std::int16_t>((p - 1) / 4 + 1);
    }
    for (int e = 1; e <= 4; ++e) {
        s->EntryGr[e] = 1;
        s->EntryLay[e] = 1;
    }
    s->CurSummary.Layouts = 1;
    s->CurSummary.Cuts = 4;
    s->BoxLthSum = 4000;
    s->CntLthSum = 8000;  // eight stocks available
    s->CntCstSum = 320;
    s->AvgCntLth = 1000;
    s->EstBoxFit = 8;
    s->EstCntNeed = 4;
    s->SolStocks = 4;
    s->SolParts = 16;
    s->SolUsed = 4000;
    s->SolWaste = 0;
    s->SolCost = 160;
    s->CheckReport = 0;
    return s;
}

TEST(Evaluate, PerfectPlanScoresUtilizationOnePlusCostShare) {
    auto s = PerfectPlan();
    Evaluate(*s, 1);
    EXPECT_NEAR(s->UtilRatio, 1.0, 1e-12);
    // E = 2 x 320 / 8000 x 4000 = 320; cost ratio = 640 / (160 + 320).
    EXPECT_NEAR(s->CostRatio, 640.0 / 480.0, 1e-12);
    EXPECT_NEAR(s->CurSummary.Crit, 1.0 + 0.01 * s->CostRatio, 1e-12);
}

TEST(Evaluate, BaseCriterionForms) {
    struct Case {
        bool costActive;
        bool costByUse;
        double c;  // coefficient of the minor ratio
    } cases[] = {{false, false, 0.01}, {true, false, 0.1}, {false, true, 0.001}, {true, true, 0.001}};
    for (const Case& c : cases) {
        auto s = PerfectPlan();
        s->SolUsed = 3000;  // 1000 of waste
        s->SolWaste = 1000;
        s->BoxLthSum = 3000;
        s->CostActive = c.costActive;
        s->CostByUse = c.costByUse;
        Evaluate(*s, 1);
        EXPECT_NEAR(s->UtilRatio, 0.75, 1e-12);
        const double expected =
            c.costActive ? (c.c * s->UtilRatio + 1) * s->CostRatio : (c.c * s->CostRatio + 1) * s->UtilRatio;
        EXPECT_NEAR(s->CurSummary.Crit, expected, 1e-12) << c.costActive << c.costByUse;
    }
}

TEST(Evaluate, BundleTotalsEnterTheRatios) {
    // A remainder phase after a bundle of 3 copies of one stock (1000, waste
    // 100, cost 40): the bundle adds its copies to both ratios.
    auto s = PerfectPlan();
    s->RunMult = 3;
    s->BndSummary.StocksUsed = 1;
    s->BndSummary.UsedLength = 1000;
    s->BndSummary.Waste = 100;
    s->BndSummary.UsedCost = 40;
    s->BoxLthSum = 4000 + 2700;
    Evaluate(*s, 1);
    EXPECT_NEAR(s->UtilRatio, (4000.0 + 3000 - 300) / (4000.0 + 3000), 1e-12);
    const double e = 2.0 * 320 / 8000 * 6700;
    EXPECT_NEAR(s->CostRatio, 2 * e / (160 + e + 120), 1e-12);
}

// Each case prepares the perfect plan (both sides), then changes it in one
// way; the criterion must be the unchanged one divided by the given factor.
struct PenaltyCase {
    const char* name;
    std::function<void(EngineState&)> common;
    std::function<void(EngineState&)> change;
    std::int32_t mult;
    double divisor;
};

class PenaltyTest : public ::testing::TestWithParam<PenaltyCase> {};

TEST_P(PenaltyTest, DividesCriterion) {
    const PenaltyCase& c = GetParam();
    auto base = PerfectPlan();
    c.common(*base);
    Evaluate(*base, c.mult);
    auto s = PerfectPlan();
    c.common(*s);
    c.change(*s);
    Evaluate(*s, c.mult);
    ASSERT_TRUE(std::isfinite(s->CurSummary.Crit));
    // The 1e-11 guards in the divisors shift the ratios by about 1e-12.
    EXPECT_NEAR(base->CurSummary.Crit / s->CurSummary.Crit, c.divisor, 1e-9);
}

void Nothing(EngineState&) {}

// Half of the part length is placed unless the last stock holds the rest.
void HalfPlacedUnlessLast(EngineState& s) {
    s.BoxLthSum = 8000;
    s.SolLastUsed = 4000;
}
void NothingOnLast(EngineState& s) { s.SolLastUsed = 0; }

// The plan has one layout of 4 parts on every entry: Cuts = 4, EstBoxFit 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, PenaltyTest,
    ::testing::Values(
        PenaltyCase{"ReduceLays1", Nothing, [](EngineState& s) { s.ReduceLaysEff = 1; }, 1, 1 * 0.05 * 4 / 8 + 1},
        PenaltyCase{"ReduceLays3", Nothing, [](EngineState& s) { s.ReduceLaysEff = 3; }, 1, 10 * 0.05 * 4 / 8 + 1},
        PenaltyCase{"ReduceLays5", Nothing, [](EngineState& s) { s.ReduceLaysEff = 5; }, 1, 50 * 0.05 * 4 / 8 + 1},
        // 6: 5 x cuts per estimated part + 1.
        PenaltyCase{"ReduceLays6", Nothing, [](EngineState& s) { s.ReduceLaysEff = 6; }, 1, 5.0 * 4 / 8 + 1},
        // Stocks used at twice the average usable length.
        PenaltyCase{"PrefShortMinus5", [](EngineState& s) { s.AvgCntLth = 500; },
                    [](EngineState& s) { s.PrefShort = -5; }, 1, 2.0},
        PenaltyCase{"PrefShortPlus5", [](EngineState& s) { s.AvgCntLth = 500; },
                    [](EngineState& s) { s.PrefShort = 5; }, 1, 0.5},
        PenaltyCase{"PrefShortMinus3", [](EngineState& s) { s.AvgCntLth = 500; },
                    [](EngineState& s) { s.PrefShort = -3; }, 1, 4 * 0.05 + 1},
        PenaltyCase{"PrefShortMinus2ShortStocks", [](EngineState& s) { s.AvgCntLth = 2000; },
                    [](EngineState& s) { s.PrefShort = -2; }, 1, 2 * 0.05 * (0.5 - 1) + 1},
        // Stocks at the average length: no effect.
        PenaltyCase{"PrefShortAtAverage", Nothing, [](EngineState& s) { s.PrefShort = 4; }, 1, 1.0},
        // No stock used at all: nothing to prefer, and no division by zero.
        PenaltyCase{"PrefShortNoStocks", [](EngineState& s) { s.SolStocks = 0; },
                    [](EngineState& s) { s.PrefShort = -5; }, 1, 1.0},
        // Layout 1 on 4 entries with bundles of 3: one misfit halves.
        PenaltyCase{"BundleMisfit", Nothing, [](EngineState& s) { s.StockBundle = 3; }, 1, 2.0},
        PenaltyCase{"BundleFits", Nothing, [](EngineState& s) { s.StockBundle = 2; }, 1, 1.0},
        // In a bundle phase the bundle penalty does not apply.
        PenaltyCase{"BundleInBundlePhase", Nothing, [](EngineState& s) { s.StockBundle = 3; }, 2, 1.0},
        PenaltyCase{"LastStockWaste", Nothing, [](EngineState& s) { s.SolLastWaste = 500; }, 1,
                    500 * 0.003 * 4 / 4000.0 + 1},
        PenaltyCase{"UnplacedParts", HalfPlacedUnlessLast, NothingOnLast, 1, 0.5 * 0.5 + 1},
        PenaltyCase{"UnplacedPartsCostOnly",
                    [](EngineState& s) {
                        HalfPlacedUnlessLast(s);
                        s.CostActive = true;
                    },
                    NothingOnLast, 1, 0.5 * 0.5 + 1},
        PenaltyCase{"UnplacedPartsCostByUse",
                    [](EngineState& s) {
                        HalfPlacedUnlessLast(s);
                        s.CostActive = true;
                        s.CostByUse = true;
                    },
                    NothingOnLast, 1, 15 * 0.5 * 0.5 + 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Bundle misfits ----

struct MisfitCase {
    const char* name;
    std::vector<int> lay;  // layout per entry
    std::int32_t layouts;
    std::int32_t lastStock;
    std::int32_t bundle;
    std::int32_t misfits;
};

class BundleMisfitsTest : public ::testing::TestWithParam<MisfitCase> {};

TEST_P(BundleMisfitsTest, Counts) {
    const MisfitCase& c = GetParam();
    EngineState s;
    s.EntryCount = static_cast<std::int32_t>(c.lay.size());
    for (std::size_t e = 0; e < c.lay.size(); ++e) s.EntryLay[e + 1] = static_cast<std::int16_t>(c.lay[e]);
    s.CurSummary.Layouts = c.layouts;
    s.CurSummary.LastStock = c.lastStock;
    s.StockBundle = c.bundle;
    EXPECT_EQ(BundleMisfits(s), c.misfits);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BundleMisfitsTest,
    ::testing::Values(
        // Layout 1 on 4 entries, layout 2 on 3, layout 3 on 1.
        MisfitCase{"NoLastStock", {1, 1, 2, 1, 2, 2, 1, 3}, 3, 0, 3, 2},
        // The last stock (entry 8) has layout 3: exempt.
        MisfitCase{"LastStockLayoutExempt", {1, 1, 2, 1, 2, 2, 1, 3}, 3, 8, 3, 1},
        // The exempt layout is the last stock's layout (entry 4 has layout
        // 2), not the layout numbered like the entry.
        MisfitCase{"ExemptByLayoutNotEntry", {1, 1, 1, 2, 2, 3, 3, 3}, 3, 4, 3, 0},
        MisfitCase{"AllMultiples", {1, 1, 2, 2, 1, 1}, 2, 0, 2, 0},
        MisfitCase{"BundleOfOne", {1, 2, 3}, 3, 0, 1, 0},
        // Entries without a layout are not counted.
        MisfitCase{"UnusedEntries", {0, 1, 0, 1}, 1, 0, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cqcut
