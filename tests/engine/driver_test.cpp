/*
 * Runs whole cutting calculations through GroupedCall and checks the plans that come back.
 * CriterEst alone is tested directly, on a state filled by hand. The other tests build a call from
 * stock and part groups, adjust its settings, run it on a state from NewState and then have the
 * call check its own plan. The plan's figures are read from the call, while run tables, counters
 * and flags are read from the state. Two tests run two calls on one state, so they also cover what
 * an earlier run leaves behind.
 */
#include "engine/driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/call_fixture.h"

namespace cqcut {
namespace {

using testing::GroupedCall;
using testing::NewState;

GroupedCall ShortTask() {
    return GroupedCall({{350, 0, 10}}, {{162, 0, 5}, {94, 0, 5}, {48, 0, 10}});
}

TEST(Driver, CriterEstPrefersMultipliersWithAboutHPieces) {
    auto s = NewState();
    s->BoxGrCount = 10;   // f = 1, w = 1
    s->AvgCntLth = 4000;  // g = round(120 * (4000 / 1000 / 4) * 1) = 120
    s->AvgBoxLth = 1000;
    EXPECT_DOUBLE_EQ(CriterEst(*s, 1, 50, 3), 1.01);
    // With 0 pieces the estimate is exactly 0, a case of its own because the formula takes a
    // logarithm of the piece count.
    EXPECT_DOUBLE_EQ(CriterEst(*s, 3, 0, 3), 0.0);
    EXPECT_NEAR(CriterEst(*s, 2, 120, 1), 1.0, 1e-15);                        // L = 0
    // L is the logarithm of pieces over g, so 240 / 120 gives log 2 and 60 / 120 gives -log 2.
    // Both sides lower the estimate, but too few pieces cost three times as much: 0.006 against
    // 0.002 per unit of L.
    EXPECT_NEAR(CriterEst(*s, 2, 240, 1), 1.0 - 0.002 * std::log(2.0), 1e-15);  // more pieces
    EXPECT_NEAR(CriterEst(*s, 2, 60, 1), 1.0 - 0.006 * std::log(2.0), 1e-15);   // fewer pieces
    // Without a remainder the distance from 1 halves.
    EXPECT_NEAR(CriterEst(*s, 2, 60, 0), 1.0 - 0.003 * std::log(2.0), 1e-15);
}

TEST(Driver, AllQuantitiesOneGiveASingleEntryTable) {
    auto s = NewState();
    GroupedCall call({{1000, 0, 6}}, {{400, 0, 1}, {300, 0, 1}, {250, 0, 1}, {200, 0, 1}});
    call.Run(*s);
    call.ExpectValidPlan();
    EXPECT_EQ(s->RunCount, 1);
    // A quantity of 1 cannot be shared out over two or more repeats, so multiplier 1 is the one
    // entry left.
    EXPECT_EQ(s->RunTable[1].Mult, 1);
    // k = 1 leaves no remainder, so its 1.01 moves halfway back to 1.
    EXPECT_DOUBLE_EQ(s->RunTable[1].CritEst, 1.005);
}

TEST(Driver, StockBundleRunsOneBundleRunThenStops) {
    auto s = NewState();
    GroupedCall call({{6000, 0, 40}}, {{1450, 0, 10}, {1130, 0, 10}, {870, 0, 15}, {410, 0, 12}});
    // The quantities 10, 10 and 15 divide by 5 but 12 leaves 2, so the task does not split evenly
    // into bundles.
    call.settings.StockBundle = 5;
    call.settings.Intensity = 3;
    call.Run(*s);
    call.ExpectValidPlan();
    EXPECT_EQ(s->BundleMode, 0);
    EXPECT_EQ(s->RunMult, 5);
    EXPECT_EQ(s->RunCount, 1);
    // Only entry 1 ran, once, at the call's intensity.
    for (int level = 0; level <= LevelMax; ++level)
        EXPECT_EQ(s->RunTable[1].LevelCrit[level] >= 0, level == 3) << "level " << level;
}

TEST(Driver, SameCallGivesIdenticalResults) {
    auto s = NewState();
    GroupedCall first({{6000, 10, 8}, {4500, 9, 6}}, {{1450, 0, 5}, {1130, 1, 6}, {870, 0, 7}, {410, 2, 9}});
    first.settings.GapItIt = 3;
    first.settings.ReduceLays = 1;
    // Copied before the first run, so both calls start from the same arguments. They share one
    // state, so anything the first run leaves there that influences the second shows up as a
    // difference below.
    GroupedCall second = first;
    first.Run(*s);
    second.Run(*s);
    first.ExpectValidPlan();
    // Whole arrays are compared, so slots beyond the stocks and parts of the task must agree too.
    EXPECT_EQ(std::memcmp(first.ret, second.ret, sizeof first.ret), 0);
    EXPECT_EQ(std::memcmp(first.partStockNo, second.partStockNo, sizeof first.partStockNo), 0);
    EXPECT_EQ(std::memcmp(first.stockLayNo, second.stockLayNo, sizeof first.stockLayNo), 0);
    EXPECT_EQ(std::memcmp(first.stockWaste, second.stockWaste, sizeof first.stockWaste), 0);
}

TEST(Driver, TargetOfAPlansOwnFiguresStopsEarlyWithThoseFigures) {
    auto s = NewState();
    GroupedCall free = ShortTask();
    free.settings.Intensity = 4;
    free.Run(*s);
    free.ExpectValidPlan();
    // Taken before the targeted run, which uses the same state and writes this counter again.
    const std::int64_t freeRuns = s->ConstructTotal;

    GroupedCall targeted = ShortTask();
    targeted.settings.Intensity = 4;
    // The figures of the plan as the history counts them: the last stock included.
    const std::int32_t lastIn = free.LastStockNo() != 0 ? 1 : 0;
    // These slots of ret are read as the target before the run and hold results after it. Stocks
    // and parts include the last stock, but the cost is passed without it, as the history entry
    // has it.
    targeted.ret[1] = free.Utilization();
    targeted.ret[2] = free.StocksUsed() + lastIn;
    targeted.ret[3] = free.PartsUsed() + free.LastParts();
    targeted.ret[6] = free.UsedCost();
    targeted.ret[13] = free.Layouts();
    targeted.ret[14] = free.Cuts();
    targeted.Run(*s);
    targeted.ExpectValidPlan();
    EXPECT_TRUE(s->TargetHit);
    EXPECT_LE(s->ConstructTotal, freeRuns);
    EXPECT_EQ(targeted.Utilization(), free.Utilization());
    EXPECT_EQ(targeted.StocksUsed(), free.StocksUsed());
}

struct PlanCase {
    const char* name;
    std::vector<testing::StockGroup> stocks;
    std::vector<testing::PartGroup> parts;
    SettingArgs settings;
};

// The shared settings are set before f runs, so a case can override them. The plain function
// pointer accepts only lambdas without captures.
SettingArgs With(void (*f)(SettingArgs&)) {
    SettingArgs a;
    a.Intensity = 2;
    a.IterMult = 5;
    f(a);
    return a;
}

class DriverPlans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(DriverPlans, ReturnValidPlans) {
    const PlanCase& pc = GetParam();
    auto s = NewState();
    GroupedCall call(pc.stocks, pc.parts);
    call.settings = pc.settings;
    call.Run(*s);
    call.ExpectValidPlan();
    // CheckSum adds up the numbers of the check counters that counted something, so 0 means that
    // no internal check failed.
    EXPECT_EQ(s->CheckSum, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, DriverPlans,
    ::testing::Values(
        PlanCase{"builtin", {{350, 0, 10}}, {{162, 0, 5}, {94, 0, 5}, {48, 0, 10}}, With([](SettingArgs&) {})},
        PlanCase{"gaps_and_grip",
                 {{6000, 0, 10}, {4000, 0, 10}},
                 {{2100, 0, 4}, {1700, 0, 6}, {900, 0, 8}, {120, 0, 12}},
                 With([](SettingArgs& a) {
                     a.GapItIt = 5;
                     a.GapItEnd = 20;
                     a.GapGripEnd = 300;
                 })},
        PlanCase{"cost",
                 {{6000, 70, 10}, {5000, 50, 10}, {3000, 40, 10}},
                 {{2100, 0, 4}, {1700, 0, 6}, {900, 0, 8}},
                 With([](SettingArgs& a) { a.CostOptim = 1; })},
        PlanCase{"limits",
                 {{6000, 0, 20}, {5000, 0, 20}},
                 {{1900, 0, 6}, {1300, 0, 6}, {700, 0, 9}, {450, 0, 9}},
                 With([](SettingArgs& a) {
                     a.MaxPieces = 3;
                     a.DiffPieces = 2;
                     a.DiffStocks = 1;
                 })},
        PlanCase{"layouts_marks",
                 {{6000, 0, 20}},
                 {{1900, 1, 6}, {1900, 2, 6}, {700, 0, 9}, {450, 3, 9}},
                 With([](SettingArgs& a) {
                     // The two groups of 1900 differ only in their marks 1 and 2, which gives
                     // LayByMark something to tell apart.
                     a.ReduceLays = 3;
                     a.LayByMark = 1;
                     a.PrefShort = -2;
                 })},
        PlanCase{"bundle",
                 {{6000, 0, 40}},
                 {{1450, 0, 12}, {1130, 0, 8}, {870, 0, 16}, {410, 0, 20}},
                 With([](SettingArgs& a) { a.StockBundle = 4; })},
        PlanCase{"reuse_short_stock_no_fit",
                 {{1000, 0, 3}, {500, 0, 4}},
                 {{1200, 0, 2}, {450, 0, 5}, {300, 0, 3}},
                 With([](SettingArgs& a) {
                     // The two parts of 1200 are longer than the longest stock of 1000, so a valid
                     // plan has to leave them unplaced.
                     a.ReusLength = 100;
                     a.ReusAbility = 50;
                     a.IgnoreLast = 0;
                 })}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cqcut
