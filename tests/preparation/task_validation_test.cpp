// Task validation: refusals (every check of a kind reported), the task
// statistics and estimates, the settings fitted to the task, the capacities.
#include "preparation/task_validation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace cqcut {
namespace {

struct StockG {
    std::int32_t length;
    std::int32_t cost;
    std::int16_t qty;
};
struct PartG {
    std::int32_t length;
    std::int16_t qty;
};

// A grouped task as the group tables leave it.
std::unique_ptr<EngineState> Task(const std::vector<StockG>& stocks, const std::vector<PartG>& parts) {
    auto s = std::make_unique<EngineState>();
    for (const StockG& st : stocks) {
        if (st.qty == 0) continue;  // a group with no item is no group
        const std::int32_t g = ++s->CntGrCount;
        s->CntGrLth[g] = st.length;
        s->CntGrCst[g] = st.cost;
        s->CntGrQty[g] = st.qty;
        s->CntCount += st.qty;
    }
    for (const PartG& p : parts) {
        const std::int32_t g = ++s->BoxGrCount;
        s->BoxGrLth[g] = p.length;
        s->BoxGrQty[g] = p.qty;
        s->BoxCount += p.qty;
    }
    return s;
}

// Every code reported while f runs, in order (read from the error boxes).
template <typename F>
std::vector<int> Reported(EngineState& s, F f) {
    s.ShowErrors = true;
    ::testing::internal::CaptureStderr();
    f();
    const std::string out = ::testing::internal::GetCapturedStderr();
    s.ShowErrors = false;
    std::vector<int> codes;
    const std::regex box(R"(\(#(\d+)\)\.)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), box); it != std::sregex_iterator(); ++it)
        codes.push_back(std::stoi((*it)[1]));
    return codes;
}

struct Gaps {
    std::int32_t saw = 0, end = 0, grip = 0;
};

struct RefusalCase {
    const char* name;
    std::vector<StockG> stocks;
    std::vector<PartG> parts;
    Gaps gaps;
    bool trim;
    std::int32_t bundle;
    std::vector<int> codes;  // every code reported, in order; empty: accepted
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ValidateTaskRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ValidateTaskRefusals, ReportsExactlyTheseCodes) {
    const RefusalCase& c = GetParam();
    auto s = Task(c.stocks, c.parts);
    s->GapItIt = c.gaps.saw;
    s->GapItEnd = c.gaps.end;
    s->GapGripEnd = c.gaps.grip;
    s->TrimStocks = c.trim;
    s->StockBundle = c.bundle;
    const std::vector<int> codes = Reported(*s, [&] { ValidateTask(*s); });
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(s->ErrorCode, c.codes.empty() ? 0 : c.codes.front());
}

constexpr std::int32_t G = 1000000000;  // 1e9

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidateTaskRefusals,
    ::testing::Values(
        RefusalCase{"NoStock", {{6000, 0, 0}}, {{100, 1}}, {}, true, 0, {11}},
        RefusalCase{"NoPart", {{6000, 0, 1}}, {}, {}, true, 0, {12}},
        RefusalCase{"NeitherAllCountsReported", {}, {}, {}, true, 0, {11, 12}},
        // Longest stock 1000, end gap 100: a shortest part of 901 fits nowhere.
        RefusalCase{"EndGapPart901", {{1000, 0, 1}}, {{901, 1}}, {0, 100, 0}, true, 0, {21}},
        RefusalCase{"EndGapPart901Untrimmed", {{1000, 0, 1}}, {{901, 1}}, {0, 100, 0}, false, 0, {21}},
        RefusalCase{"EndGapPart900", {{1000, 0, 1}}, {{900, 1}}, {0, 100, 0}, true, 0, {}},
        // A stock no longer than the end gap holds nothing; another one may.
        RefusalCase{"ShortStockBesideAUsableOne", {{1000, 0, 2}, {50, 0, 3}}, {{200, 2}}, {0, 60, 0}, true, 0, {}},
        RefusalCase{"OnlyStocksWithinTheEndGap", {{60, 0, 2}, {50, 0, 3}}, {{10, 2}}, {0, 60, 0}, true, 0, {21}},
        RefusalCase{"Bundle5Qty4", {{6000, 0, 5}}, {{100, 4}, {200, 2}}, {}, true, 5, {23}},
        RefusalCase{"Bundle5Qty5", {{6000, 0, 5}}, {{100, 5}, {200, 2}}, {}, true, 5, {}},
        RefusalCase{"StockLengthSum", {{G, 0, 3}}, {{100, 1}}, {}, false, 0, {17}},
        // Only usable stocks count: one part needs a single stock of 1e9.
        RefusalCase{"StockLengthSumOfUsableStocksOnly", {{G, 0, 3}}, {{100, 1}}, {}, true, 0, {}},
        RefusalCase{"PartLengthSum", {{1500000000, 0, 1}}, {{G, 3}}, {}, false, 0, {18}},
        RefusalCase{"StockCostSum", {{1000, G, 3}}, {{100, 1}}, {}, false, 0, {19}},
        RefusalCase{"AllRangeChecksAndFitAndBundleMade", {{G, G, 3}}, {{1500000000, 2}}, {}, false, 5,
                    {17, 18, 19, 21, 23}},
        // Lengths with the saw gap added must stay in range as well.
        RefusalCase{"StockPlusSawGap", {{1900000000, 0, 1}}, {{1000, 1}}, {200000000, 0, 0}, true, 0, {17}},
        // The single stock counts without the end gap, the sum with it.
        RefusalCase{"StockPlusSawGapDespiteEndGap", {{1950000000, 0, 1}}, {{1000, 1}}, {100000000, 100000000, 0},
                    true, 0, {17}},
        RefusalCase{"GripPlusSawGap", {{6000, 0, 1}}, {{1000, 1}}, {20000000, 0, 1990000000}, true, 0, {17}},
        RefusalCase{"GripPlusSawGapAtTheLimit", {{6000, 0, 1}}, {{1000, 1}}, {20000000, 0, 1980000000}, true, 0, {}},
        RefusalCase{"InflatedStockSum", {{990000000, 0, 2}}, {{900000000, 2}}, {20000000, 0, 0}, true, 0, {17}},
        RefusalCase{"InflatedStockSumAtTheLimit", {{980000000, 0, 2}}, {{900000000, 2}}, {20000000, 0, 0}, true, 0,
                    {}},
        RefusalCase{"EndGapLowersTheInflatedSum", {{990000000, 0, 2}}, {{900000000, 2}}, {20000000, 20000000, 0},
                    true, 0, {}},
        RefusalCase{"PartPlusSawGap", {{1900000000, 0, 1}}, {{1950000000, 1}}, {60000000, 0, 0}, false, 0, {18, 21}},
        RefusalCase{"InflatedPartSum", {{G, 0, 1}}, {{100000000, 19}}, {10000000, 0, 0}, true, 0, {18}},
        RefusalCase{"InflatedPartSumBelowTheLimit", {{G, 0, 1}}, {{100000000, 18}}, {10000000, 0, 0}, true, 0, {}}),
    [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

TEST(ValidateTask, CountChecksAreAllMadeAndStopBeforeTheStatistics) {
    auto s = Task({{6000, 0, 1}}, {{100, 1}});
    s->CntGrCount = 11;
    s->BoxGrCount = 21;
    s->CntCount = 101;
    s->BoxCount = 101;
    s->MaxCntLth = -3;
    EXPECT_EQ(Reported(*s, [&] { ValidateTask(*s); }), (std::vector<int>{13, 14, 15, 16}));
    EXPECT_EQ(s->ErrorCode, 13);
    EXPECT_EQ(s->MaxCntLth, -3);
}

TEST(ValidateTask, TrimmingAveragesAndEstimates) {
    // Parts 2000 fit three times and 1000 six times into 6000: three stocks
    // hold them, 1.4 x 3 rounds to 4 of the ten stocks.
    auto s = Task({{6000, 10, 10}}, {{2000, 5}, {1000, 5}});
    s->ReduceLays = s->ReduceLaysEff = 3;
    ValidateTask(*s);
    ASSERT_EQ(s->ErrorCode, 0);
    EXPECT_EQ(s->MaxCntQty, 4);
    EXPECT_EQ(s->CntLthSum, 24000);
    EXPECT_EQ(s->CntCstSum, 40);
    EXPECT_EQ(s->MaxCntLth, 6000);
    EXPECT_EQ(s->MinCntLth, 6000);
    EXPECT_DOUBLE_EQ(s->MaxCostRate, 10.0 / 6000);
    EXPECT_EQ(s->BoxLthSum, 15000);
    EXPECT_EQ(s->MaxBoxLth, 2000);
    EXPECT_EQ(s->MinBoxLth, 1000);
    EXPECT_EQ(s->MaxBoxQty, 5);
    EXPECT_EQ(s->AvgCntLth, 6000);
    EXPECT_EQ(s->AvgBoxLth, 1500);
    EXPECT_EQ(s->EstBoxFit, 10);   // min(10 parts, 24000 / 1500 + 0.51 -> 17)
    EXPECT_EQ(s->EstCntNeed, 3);   // min(4 stocks, 15000 / 6000 + 0.51 -> 3)
    // Two kinds among ten parts with r = 2 x 6000 / 1500 = 8: 2 >= 10 - 8.
    EXPECT_EQ(s->ReduceLaysEff, 0);
    EXPECT_EQ(s->ReduceLays, 3);
    // The working values are gone again.
    EXPECT_EQ(s->UsableEntries, 0);
    EXPECT_EQ(s->EmptyBoxGr, 0);
    for (std::int32_t g = 0; g < CntGrSlots; ++g) EXPECT_EQ(s->CntGrUse[g], 0);
    EXPECT_EQ(s->GripGap, 0);
    EXPECT_EQ(s->EndGap, 0);
}

TEST(ValidateTask, LayoutReductionStaysWhenPartsRepeatEnough) {
    auto s = Task({{6000, 10, 10}}, {{2000, 6}, {1000, 5}});
    s->ReduceLays = s->ReduceLaysEff = 3;
    ValidateTask(*s);
    ASSERT_EQ(s->ErrorCode, 0);
    EXPECT_EQ(s->AvgBoxLth, 1545);
    EXPECT_EQ(s->ReduceLaysEff, 3);  // 2 < 11 - 2 x 6000 / 1545
    EXPECT_EQ(s->EstBoxFit, 11);
    EXPECT_EQ(s->EstCntNeed, 3);
}

TEST(ValidateTask, EstimatesAreBoundedByPartsAndUsableStocksAndSkipEmptyGroups) {
    auto s = Task({{1000, 0, 1}}, {{500, 0}, {300, 10}});
    s->DiffPieces = 2;
    s->GapItEnd = 0;
    ValidateTask(*s);
    ASSERT_EQ(s->ErrorCode, 0);
    EXPECT_EQ(s->MaxBoxLth, 300);  // the empty group of 500 is no part
    EXPECT_EQ(s->MinBoxLth, 300);
    EXPECT_EQ(s->AvgBoxLth, 300);
    EXPECT_EQ(s->EstBoxFit, 4);   // 1000 / 300 + 0.51 -> 4 of 10
    EXPECT_EQ(s->EstCntNeed, 1);  // 3000 / 1000 + 0.51 -> 4, one stock
    EXPECT_EQ(s->DiffPieces, 0);  // two groups, the empty one included
}

TEST(ValidateTask, ShortStocksDropOutOfTheStatistics) {
    auto s = Task({{1000, 5, 2}, {50, 7, 3}}, {{200, 2}});
    s->GapItEnd = 60;
    ValidateTask(*s);
    ASSERT_EQ(s->ErrorCode, 0);
    EXPECT_EQ(s->MinCntLth, 1000);
    EXPECT_EQ(s->CntLthSum, 1000);  // 200 x 2 need one stock of 1000; 1.4 -> 1
    EXPECT_EQ(s->CntCstSum, 5);
    EXPECT_EQ(s->EndGap, 60);
}

struct CostCase {
    const char* name;
    std::vector<StockG> stocks;
    bool costByUse;
    bool active;
};

void PrintTo(const CostCase& c, std::ostream* os) { *os << c.name; }

class ValidateTaskCostMode : public ::testing::TestWithParam<CostCase> {};

TEST_P(ValidateTaskCostMode, CostActiveOnlyWhenCostCanDiffer) {
    const CostCase& c = GetParam();
    auto s = Task(c.stocks, {{1000, 4}});
    s->CostOptim = s->CostActive = true;
    s->CostByUse = c.costByUse;
    ValidateTask(*s);
    ASSERT_EQ(s->ErrorCode, 0);
    EXPECT_EQ(s->CostActive, c.active);
    EXPECT_TRUE(s->CostOptim);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidateTaskCostMode,
    ::testing::Values(CostCase{"EqualRate", {{6000, 60, 2}, {3000, 30, 2}}, false, false},
                      CostCase{"AllFree", {{6000, 0, 2}, {3000, 0, 2}}, false, false},
                      CostCase{"DifferentRates", {{6000, 60, 2}, {3000, 40, 2}}, false, true},
                      CostCase{"EqualRateCostByUse", {{6000, 60, 2}, {3000, 30, 2}}, true, true},
                      CostCase{"AllFreeCostByUse", {{6000, 0, 2}, {3000, 0, 2}}, true, false},
                      // A stock that holds no part does not make the rates differ.
                      CostCase{"UnusableStockIgnored", {{6000, 60, 2}, {500, 50, 2}}, false, false}),
    [](const ::testing::TestParamInfo<CostCase>& i) { return std::string(i.param.name); });

TEST(ValidateTask, SearchLimitsTheTaskCannotReachBecomeZero) {
    struct Case {
        std::int32_t diffStocks, diffPieces, maxPieces;
        std::int32_t wantStocks, wantPieces, wantMax;
    };
    // Two stock groups, two part groups, five part items.
    for (const Case& c : {Case{3, 2, 5, 0, 0, 0}, Case{2, 1, 4, 0, 1, 4}, Case{1, 3, 6, 1, 0, 0}}) {
        auto s = Task({{6000, 0, 2}, {5000, 0, 2}}, {{1000, 3}, {900, 2}});
        s->DiffStocks = c.diffStocks;
        s->DiffPieces = c.diffPieces;
        s->MaxPieces = c.maxPieces;
        ValidateTask(*s);
        ASSERT_EQ(s->ErrorCode, 0);
        EXPECT_EQ(s->DiffStocks, c.wantStocks);
        EXPECT_EQ(s->DiffPieces, c.wantPieces);
        EXPECT_EQ(s->MaxPieces, c.wantMax);
    }
    auto s = Task({{6000, 0, 1}, {5000, 0, 1}, {4000, 0, 1}, {3000, 0, 1}}, {{1000, 30}});
    s->DiffStocks = 3;
    ValidateTask(*s);
    ASSERT_EQ(s->ErrorCode, 0);
    EXPECT_EQ(s->DiffStocks, 3);  // four groups: the limit stays
}

TEST(CheckCapacity, AllFourLimitsReportedPartsFirst) {
    auto s = Task({{6000, 0, 1}}, {{100, 1}});
    s->BoxCount = 101;
    s->CntCount = 101;
    s->BoxGrCount = 21;
    s->CntGrCount = 11;
    s->ShowErrors = true;
    ::testing::internal::CaptureStderr();
    CheckCapacity(*s);
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(s->ErrorCode, 46);
    const auto at = [&](const char* text) { return out.find(text); };
    ASSERT_NE(at("Part number exceeds limit 100 (#46)."), std::string::npos) << out;
    ASSERT_NE(at("Stock number exceeds limit 100 (#45)."), std::string::npos) << out;
    ASSERT_NE(at("Part group number exceeds limit 20 (#44)."), std::string::npos) << out;
    ASSERT_NE(at("Stock group number exceeds limit 10 (#43)."), std::string::npos) << out;
    EXPECT_LT(at("(#46)"), at("(#45)"));
    EXPECT_LT(at("(#45)"), at("(#44)"));
    EXPECT_LT(at("(#44)"), at("(#43)"));
}

TEST(CheckCapacity, FullCapacitiesPass) {
    auto s = Task({{6000, 0, 1}}, {{100, 1}});
    s->BoxCount = BoxMax;
    s->CntCount = CntMax;
    s->BoxGrCount = BoxGrMax;
    s->CntGrCount = CntGrMax;
    CheckCapacity(*s);
    EXPECT_EQ(s->ErrorCode, 0);
    s->BoxGrCount = BoxGrMax + 1;
    EXPECT_EQ(Reported(*s, [&] { CheckCapacity(*s); }), (std::vector<int>{44}));
}

}  // namespace
}  // namespace cqcut
