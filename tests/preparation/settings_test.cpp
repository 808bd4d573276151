// Engine settings: the reset, the range check of the eighteen setting
// arguments and their transfer, the targets.
#include "preparation/settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace cqcut {
namespace {

constexpr std::int32_t Max32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Min32 = std::numeric_limits<std::int32_t>::min();

struct Targets {
    std::int32_t util = 11, cost = 22, layouts = 33, cuts = 44, stocks = 55, parts = 66;
    TargetArgs Args() { return TargetArgs{&util, &cost, &layouts, &cuts, &stocks, &parts}; }
    bool AllZero() const { return util == 0 && cost == 0 && layouts == 0 && cuts == 0 && stocks == 0 && parts == 0; }
    bool Unchanged() const {
        return util == 11 && cost == 22 && layouts == 33 && cuts == 44 && stocks == 55 && parts == 66;
    }
};

std::unique_ptr<EngineState> Fresh() {
    auto s = std::make_unique<EngineState>();
    ResetSettings(*s);
    return s;
}

struct RangeCase {
    const char* name;
    std::int32_t SettingArgs::*field;
    std::int32_t lo;
    std::int32_t hi;  // Max32: no upper bound
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class SettingsRange : public ::testing::TestWithParam<RangeCase> {};

// Each bound is accepted, one step outside it is refused with 25.
TEST_P(SettingsRange, BoundsInAndJustOut) {
    const RangeCase& c = GetParam();
    struct Probe {
        std::int32_t value;
        bool ok;
    };
    std::vector<Probe> probes{{c.lo, true}, {c.hi, true}};
    if (c.lo > Min32) probes.push_back({c.lo - 1, false});
    if (c.hi < Max32) probes.push_back({c.hi + 1, false});
    for (const Probe& p : probes) {
        SettingArgs a;
        a.*c.field = p.value;
        EXPECT_EQ(SettingsInRange(a), p.ok) << c.name << " = " << p.value;
        auto s = Fresh();
        Targets t;
        EXPECT_EQ(ApplySettings(*s, a, t.Args()), p.ok) << c.name << " = " << p.value;
        EXPECT_EQ(s->ErrorCode, p.ok ? 0 : 25);
        EXPECT_EQ(p.ok ? t.AllZero() : t.Unchanged(), true) << c.name << " = " << p.value;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsRange,
    ::testing::Values(RangeCase{"CostOptim", &SettingArgs::CostOptim, 0, 1},
                      RangeCase{"IgnoreLast", &SettingArgs::IgnoreLast, 0, 1},
                      RangeCase{"LayByMark", &SettingArgs::LayByMark, 0, 1},
                      RangeCase{"PrefShort", &SettingArgs::PrefShort, -5, 5},
                      RangeCase{"ReduceLays", &SettingArgs::ReduceLays, 0, 6},
                      RangeCase{"Intensity", &SettingArgs::Intensity, 0, 10},
                      RangeCase{"IterMult", &SettingArgs::IterMult, 1, 100},
                      RangeCase{"OptimTime", &SettingArgs::OptimTime, 0, 55555},
                      RangeCase{"DiffStocks", &SettingArgs::DiffStocks, 0, 10},
                      RangeCase{"DiffPieces", &SettingArgs::DiffPieces, 0, 100},
                      RangeCase{"MaxPieces", &SettingArgs::MaxPieces, 0, 100},
                      RangeCase{"StockBundle", &SettingArgs::StockBundle, 0, 100},
                      RangeCase{"ReusLength", &SettingArgs::ReusLength, 0, Max32},
                      RangeCase{"ReusAbility", &SettingArgs::ReusAbility, 0, Max32},
                      RangeCase{"GapItIt", &SettingArgs::GapItIt, 0, Max32},
                      RangeCase{"GapItEnd", &SettingArgs::GapItEnd, 0, Max32},
                      RangeCase{"GapGripEnd", &SettingArgs::GapGripEnd, 0, Max32},
                      RangeCase{"RunMsgMode", &SettingArgs::RunMsgMode, -1, Max32}),
    [](const ::testing::TestParamInfo<RangeCase>& i) { return std::string(i.param.name); });

TEST(ApplySettings, ARefusedCallChangesNoSettingAndNoTarget) {
    SettingArgs a;
    a.CostOptim = 1;
    a.Intensity = 9;
    a.GapItIt = 5;
    a.IterMult = 0;  // out of range
    auto s = Fresh();
    const auto reset = std::make_unique<EngineState>(*s);
    Targets t;
    EXPECT_FALSE(ApplySettings(*s, a, t.Args()));
    EXPECT_EQ(s->ErrorCode, 25);
    EXPECT_FALSE(s->CostOptim);
    EXPECT_EQ(s->Intensity, reset->Intensity);
    EXPECT_EQ(s->GapItIt, 0);
    EXPECT_DOUBLE_EQ(s->IterFactor, reset->IterFactor);
    EXPECT_TRUE(t.Unchanged());
    EXPECT_EQ(s->Target.Util, 0);
    EXPECT_EQ(s->Target.Parts, 0);
}

TEST(ApplySettings, TargetsAreReadIntoTheirFieldsAndZeroed) {
    auto s = Fresh();
    Targets t;
    ASSERT_TRUE(ApplySettings(*s, SettingArgs{}, t.Args()));
    EXPECT_EQ(s->Target.Util, 11);
    EXPECT_EQ(s->Target.Cost, 22);
    EXPECT_EQ(s->Target.Layouts, 33);
    EXPECT_EQ(s->Target.Cuts, 44);
    EXPECT_EQ(s->Target.Stocks, 55);
    EXPECT_EQ(s->Target.Parts, 66);
    EXPECT_TRUE(t.AllZero());
}

TEST(ApplySettings, IterationFactor) {
    struct Case {
        std::int32_t iterBase, iterMult, bundle;
        double want;
    };
    for (const Case& c : {Case{2, 10, 0, 0.02}, Case{2, 10, 1, 0.02}, Case{2, 10, 2, 0.1}, Case{2, 10, 5, 0.1},
                          Case{2, 1, 0, 0.002}, Case{2, 100, 100, 1.0}, Case{0, 10, 0, 0.01},
                          Case{0, 7, 3, 0.035}}) {
        auto s = Fresh();
        s->IterBase = c.iterBase;
        SettingArgs a;
        a.IterMult = c.iterMult;
        a.StockBundle = c.bundle;
        ASSERT_TRUE(ApplySettings(*s, a, TargetArgs{}));
        EXPECT_DOUBLE_EQ(s->IterFactor, c.want) << c.iterBase << " " << c.iterMult << " " << c.bundle;
        EXPECT_EQ(s->StockBundle, c.bundle);
    }
}

TEST(ApplySettings, TimeReuseAndProgressTransfer) {
    struct Case {
        std::int32_t optimTime, reusAbility, runMsgMode;
        double timeMs, share;
        bool progress, esc;
    };
    for (const Case& c : {Case{0, 0, -1, 0.0, 0.0, false, false}, Case{55555, 37, 0, 55555000.0, 0.37, false, false},
                          Case{1, 100, 1, 1000.0, 1.0, true, false}, Case{2, 250, 2, 2000.0, 2.5, true, true},
                          Case{3, 1, 5, 3000.0, 0.01, true, true}}) {
        auto s = Fresh();
        SettingArgs a;
        a.OptimTime = c.optimTime;
        a.ReusAbility = c.reusAbility;
        a.RunMsgMode = c.runMsgMode;
        ASSERT_TRUE(ApplySettings(*s, a, TargetArgs{}));
        EXPECT_EQ(s->OptimTimeMs, c.timeMs);
        EXPECT_DOUBLE_EQ(s->ReusShare, c.share);
        EXPECT_EQ(s->ShowProgress, c.progress) << c.runMsgMode;
        EXPECT_EQ(s->EscAbort, c.esc) << c.runMsgMode;
    }
}

TEST(ApplySettings, PlainSettingsArriveUnderTheirOwnNames) {
    SettingArgs a{1, 0, 7, 4, -3, 6, 50, 60, 1, 800, 40, 3, 8, 12, 20, 10, 1, 0};
    auto s = Fresh();
    ASSERT_TRUE(ApplySettings(*s, a, TargetArgs{}));
    EXPECT_TRUE(s->CostOptim);
    EXPECT_FALSE(s->IgnoreLast);
    EXPECT_EQ(s->Intensity, 7);
    EXPECT_EQ(s->ReduceLays, 4);
    EXPECT_EQ(s->PrefShort, -3);
    EXPECT_EQ(s->DiffStocks, 6);
    EXPECT_EQ(s->DiffPieces, 50);
    EXPECT_EQ(s->MaxPieces, 60);
    EXPECT_EQ(s->StockBundle, 1);
    EXPECT_EQ(s->ReusLength, 800);
    EXPECT_DOUBLE_EQ(s->ReusShare, 0.4);
    EXPECT_EQ(s->GapItIt, 3);
    EXPECT_EQ(s->GapItEnd, 8);
    EXPECT_EQ(s->GapGripEnd, 12);
    EXPECT_EQ(s->OptimTimeMs, 20000.0);
    EXPECT_DOUBLE_EQ(s->IterFactor, 0.02);
    EXPECT_TRUE(s->LayByMark);
    // Only run preparation and validation set the gaps in force.
    EXPECT_EQ(s->EndGap, 0);
    EXPECT_EQ(s->GripGap, 0);
}

TEST(ResetSettings, GivesTheResetValuesAndLeavesShowErrors) {
    auto s = std::make_unique<EngineState>();
    s->ShowErrors = true;
    s->IterBase = 0;
    s->Intensity = 9;
    s->IterFactor = 3.0;
    s->IgnoreLast = false;
    s->TrimStocks = false;
    s->SortItems = false;
    s->KeepStockOrder = true;
    s->GapItIt = 5;
    s->CheckSum = 4;
    s->CheckCount[50] = 3;
    s->FreezeFactor = 1.0;
    s->StratSet.Add(7);
    s->PairShareInit = 0.9;
    s->ThreeGroupSwitchInit = false;
    s->ReusShare = 1.5;
    ResetSettings(*s);
    EXPECT_TRUE(s->ShowErrors);
    EXPECT_EQ(s->IterBase, 2);
    EXPECT_EQ(s->Intensity, 3);
    EXPECT_DOUBLE_EQ(s->IterFactor, 0.02);
    EXPECT_TRUE(s->IgnoreLast);
    EXPECT_TRUE(s->TrimStocks);
    EXPECT_TRUE(s->SortItems);
    EXPECT_FALSE(s->KeepStockOrder);
    EXPECT_EQ(s->GapItIt, 0);
    EXPECT_EQ(s->CheckSum, 0);
    EXPECT_EQ(s->CheckCount[50], 0);
    EXPECT_DOUBLE_EQ(s->FreezeFactor, 0.002);
    EXPECT_TRUE(s->StratSet.Has(-1));
    EXPECT_FALSE(s->StratSet.Has(7));
    EXPECT_DOUBLE_EQ(s->PairShareInit, 0.2);
    EXPECT_TRUE(s->ThreeGroupSwitchInit);
    EXPECT_EQ(s->ReusShare, 0.0);
}

}  // namespace
}  // namespace cqcut
