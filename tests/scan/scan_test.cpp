#include "scan/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/call_fixture.h"

namespace cqcut {
namespace {

using testing::NewState;

struct ScanCall {
    SettingArgs settings{};
    std::int32_t errorNumb = 0, errorMsgs = 0;
    std::int32_t stockLth[12] = {}, stockCst[12] = {};
    std::int16_t stockQty[12] = {};
    std::int32_t partLth[22] = {3, 1900, 1300, 700, 77};
    std::int32_t partMrk[22] = {3, 0, 0, 0};
    std::int16_t partQty[22] = {3, 4, 6, 8};
    std::int32_t ret[18] = {};
    std::int16_t stockGrNo[102] = {}, partGrNo[102] = {}, partStockNo[102] = {};
    std::int16_t stockLayNo[102] = {}, stockPatNo[102] = {}, stockParts[102] = {};
    std::int32_t stockWaste[102] = {};

    ScanCall(std::int32_t sizeMax, std::int32_t sizeStep, std::int32_t sizeMin, std::int32_t costMax = 0,
             std::int32_t costStep = 0, std::int32_t costMin = 0) {
        settings.Intensity = 1;
        settings.IterMult = 3;
        stockLth[0] = stockCst[0] = stockQty[0] = 3;
        stockLth[1] = sizeMax;
        stockLth[2] = sizeStep;
        stockLth[3] = sizeMin;
        stockLth[4] = 55;  // transfer-check value
        stockCst[1] = costMax;
        stockCst[2] = costStep;
        stockCst[3] = costMin;
        stockCst[4] = 66;
        stockQty[4] = 77;
    }

    // The part arrays may be replaced by blocks of the caller's own size.
    const std::int32_t* partLthIn = partLth;
    const std::int32_t* partMrkIn = partMrk;
    const std::int16_t* partQtyIn = partQty;

    void Run(EngineState& s) {
        CallArgs c;
        c.ErrorNumb = &errorNumb;
        c.ErrorMsgs = &errorMsgs;
        c.Settings = settings;
        const ScanArrays a{stockLth, stockCst, stockQty, partLthIn, partMrkIn, partQtyIn, stockGrNo, partGrNo};
        ResultArgs r{&ret[0],  &ret[1],  &ret[2],  &ret[3],  &ret[4],  &ret[5],  &ret[6],  &ret[7],  &ret[8],
                     &ret[9],  &ret[10], &ret[11], &ret[12], &ret[13], &ret[14], &ret[15], &ret[16], &ret[17]};
        ScanGrouped(s, c, a, r, ItemResults{partStockNo, stockLayNo, stockPatNo, stockParts, stockWaste});
    }
};

struct RangeCase {
    const char* name;
    std::int32_t sizeMax, sizeStep, sizeMin, costMax, costStep, costMin;
    std::int32_t code;
};

class ScanRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ScanRanges, RefuseBadRangesBeforeAnySolve) {
    const RangeCase& rc = GetParam();
    auto s = NewState();
    ScanCall call(rc.sizeMax, rc.sizeStep, rc.sizeMin, rc.costMax, rc.costStep, rc.costMin);
    call.ret[0] = 4242;
    call.Run(*s);
    EXPECT_EQ(call.errorNumb, rc.code);
    EXPECT_EQ(call.ret[0], 4242) << "no solve may run";
    // The arrays are rearranged before the checks.
    EXPECT_EQ(call.stockLth[0], 1);
    EXPECT_EQ(call.stockLth[2], 55);
    EXPECT_EQ(call.stockCst[2], 66);
    EXPECT_EQ(call.stockQty[2], 77);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ScanRanges,
    ::testing::Values(RangeCase{"equal_sizes", 6000, 500, 6000, 0, 0, 0, 51},
                      RangeCase{"zero_step", 6000, 0, 4000, 0, 0, 0, 51},
                      RangeCase{"negative_step", 4000, -500, 6000, 0, 0, 0, 51},
                      RangeCase{"too_many_steps", 100200, 100, 100, 0, 0, 0, 51},
                      RangeCase{"cost_with_zero", 6000, 500, 4000, 100, 0, 50, 52},
                      RangeCase{"cost_step_too_large", 6000, 500, 4000, 100, 60, 50, 52},
                      RangeCase{"cost_steps_differ", 6000, 500, 5000, 100, 10, 50, 53},
                      RangeCase{"size_and_cost_bad_first_wins", 6000, 0, 4000, 100, 0, 50, 51}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(Scan, AThousandStepsAreAcceptedAndAFailingSolveEndsTheScan) {
    auto s = NewState();
    // Parts longer than every candidate: the range passes, the first solve
    // fails and ends the scan with its code.
    ScanCall thousand(2000, 1, 1000);
    thousand.partLth[1] = thousand.partLth[2] = thousand.partLth[3] = 2500;
    thousand.ret[0] = 4242;
    thousand.Run(*s);
    EXPECT_NE(thousand.errorNumb, 0);
    EXPECT_NE(thousand.errorNumb, 51);
    EXPECT_EQ(thousand.stockLth[1], 2000) << "the scan stopped at the first candidate";
    EXPECT_EQ(thousand.stockQty[1], 0) << "no stock of 2000 can hold a part of 2500";

    ScanCall tooMany(2001, 1, 1000);
    tooMany.Run(*s);
    EXPECT_EQ(tooMany.errorNumb, 51);
}

// Faulty parts, settings or stock arrays are refused before any candidate is
// computed, and nothing is read beyond an array's own count + 1: the part
// arrays here are heap blocks of exactly that size.
struct PrecheckCase {
    const char* name;
    std::vector<std::int32_t> partLth, partMrk;
    std::vector<std::int16_t> partQty;
    std::int32_t stockCount, intensity;
    std::int32_t code;
};

class ScanPrecheck : public ::testing::TestWithParam<PrecheckCase> {};

TEST_P(ScanPrecheck, RefusesBeforeAnyCandidate) {
    const PrecheckCase& pc = GetParam();
    auto s = NewState();
    ScanCall call(6000, 500, 4000);
    const auto partLth = std::make_unique<std::int32_t[]>(pc.partLth.size());
    const auto partMrk = std::make_unique<std::int32_t[]>(pc.partMrk.size());
    const auto partQty = std::make_unique<std::int16_t[]>(pc.partQty.size());
    std::copy(pc.partLth.begin(), pc.partLth.end(), partLth.get());
    std::copy(pc.partMrk.begin(), pc.partMrk.end(), partMrk.get());
    std::copy(pc.partQty.begin(), pc.partQty.end(), partQty.get());
    call.partLthIn = partLth.get();
    call.partMrkIn = partMrk.get();
    call.partQtyIn = partQty.get();
    call.stockLth[0] = call.stockCst[0] = call.stockQty[0] = static_cast<std::int16_t>(pc.stockCount);
    call.settings.Intensity = pc.intensity;
    call.ret[0] = 4242;
    call.Run(*s);
    EXPECT_EQ(call.errorNumb, pc.code);
    EXPECT_EQ(call.ret[0], 4242) << "no solve may run";
    EXPECT_EQ(call.stockQty[1], 0) << "no candidate may be computed";
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ScanPrecheck,
    ::testing::Values(
        PrecheckCase{"fewer_lengths_than_quantities", {1, 1900, 77}, {1, 0, 0}, {3, 4, 6, 8, 0}, 3, 1, 4},
        PrecheckCase{"more_lengths_than_quantities", {3, 1900, 1300, 700, 77}, {3, 0, 0, 0, 0}, {1, 4, 0}, 3, 1, 4},
        PrecheckCase{"part_count_above_capacity", {25, 1900, 77}, {25, 0, 0}, {25, 4, 0}, 3, 1, 2},
        PrecheckCase{"no_part_groups", {0, 77}, {0, 0}, {0, 0}, 3, 1, 2},
        PrecheckCase{"part_length_zero", {2, 1900, 0, 77}, {2, 0, 0, 0}, {2, 4, 6, 0}, 3, 1, 6},
        PrecheckCase{"negative_quantity", {2, 1900, 700, 77}, {2, 0, 0, 0}, {2, 4, -6, 0}, 3, 1, 10},
        PrecheckCase{"intensity_out_of_range", {2, 1900, 700, 77}, {2, 0, 0, 0}, {2, 4, 6, 0}, 3, 11, 25},
        PrecheckCase{"stock_arrays_without_a_range", {2, 1900, 700, 77}, {2, 0, 0, 0}, {2, 4, 6, 0}, 1, 1, 51}),
    [](const ::testing::TestParamInfo<PrecheckCase>& info) { return std::string(info.param.name); });

TEST(Scan, FiveCandidatesGiveTheBestSizeAndRewrittenArrays) {
    auto s = NewState();
    ScanCall call(6000, 500, 4000);
    call.Run(*s);
    ASSERT_EQ(call.errorNumb, 0);
    const std::int32_t best = call.stockLth[1];
    EXPECT_TRUE(best == 6000 || best == 5500 || best == 5000 || best == 4500 || best == 4000) << best;
    EXPECT_EQ(call.stockLth[0], 1);
    EXPECT_EQ(call.stockLth[2], 55);
    EXPECT_EQ(call.stockLth[3], 0);
    EXPECT_EQ(call.stockLth[4], 0);
    EXPECT_EQ(call.stockCst[1], 0);
    EXPECT_GE(call.stockQty[1], 1);

    // The result arguments describe the best candidate's plan.
    EXPECT_GT(call.ret[0], 0);
    EXPECT_EQ(call.stockLayNo[0], call.stockQty[1]);
    for (int j = 1; j <= call.stockLayNo[0]; ++j) EXPECT_EQ(call.stockGrNo[j], 1);
}

TEST(Scan, CostRangeGoesWithTheSizes) {
    auto s = NewState();
    ScanCall call(6000, 500, 4000, 90, 10, 50);
    call.settings.CostOptim = 1;
    call.Run(*s);
    ASSERT_EQ(call.errorNumb, 0);
    const std::int32_t best = call.stockLth[1];
    EXPECT_EQ(call.stockCst[1], 90 - (6000 - best) / 500 * 10);
}

}  // namespace
}  // namespace cqcut
