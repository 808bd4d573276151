/*
 * Checks the scan that tries a falling range of stock sizes, optionally with costs that fall in
 * parallel, and keeps the best candidate. A test fills a ScanCall, may change its fields, and
 * calls Run, which hands pointers to those same fields to ScanGrouped; results are then read back
 * from the object, since the stock arrays are both input and output. The parameterised suites
 * cover refused ranges, refused parts or settings, and entry values that must have no influence.
 * The plain tests cover the limit on steps, the input dump and successful scans.
 */
#include "scan/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "interface/diagnostics.h"
#include "support/call_fixture.h"

namespace cqcut {
namespace {

using testing::NewState;

// The stock arrays of a scan have their full capacity, elements 0..11; here
// they are heap blocks of exactly that size, so that a read behind them shows
// under AddressSanitizer.
constexpr std::size_t StockSlots = CntGrMax + 2;

// Owns the arguments of one scan call. The defaults are a valid order of three part groups (4 of
// 1900, 6 of 1300, 8 of 700), so a test only changes what it is about. The stock arrays start
// zeroed, which later lets a test take a zero in stockQty[1] as proof that no candidate was
// computed.
struct ScanCall {
    SettingArgs settings{};
    std::int32_t errorNumb = 0, errorMsgs = 0;
    std::unique_ptr<std::int32_t[]> stockLth = std::make_unique<std::int32_t[]>(StockSlots);
    std::unique_ptr<std::int32_t[]> stockCst = std::make_unique<std::int32_t[]>(StockSlots);
    std::unique_ptr<std::int16_t[]> stockQty = std::make_unique<std::int16_t[]>(StockSlots);
    // Element 0 holds the number of groups, the groups follow from element 1, and the element
    // after the last group holds the transfer-check value, here 77 in element 4.
    std::int32_t partLth[22] = {3, 1900, 1300, 700, 77};
    std::int32_t partMrk[22] = {3, 0, 0, 0};
    std::int16_t partQty[22] = {3, 4, 6, 8};
    std::int32_t ret[18] = {};
    std::int16_t stockGrNo[102] = {}, partGrNo[102] = {}, partStockNo[102] = {};
    std::int16_t stockLayNo[102] = {}, stockPatNo[102] = {}, stockParts[102] = {};
    std::int32_t stockWaste[102] = {};

    // Elements 1, 2 and 3 of the size and cost arrays take maximum, step and minimum, not three
    // stock groups. Leaving the costs out gives a cost range of all zeros, which the scan accepts
    // as sizes without costs.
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
        // The three check values differ (55, 66, 77), so a test can tell that each array got back
        // its own value and not that of a neighbour.
        stockQty[4] = 77;
    }

    // The part arrays may be replaced by blocks of the caller's own size.
    const std::int32_t* partLthIn = partLth;
    // These pointers refer to arrays inside this object, so a ScanCall must not be moved after
    // construction: the new object would still point into the old one.
    const std::int32_t* partMrkIn = partMrk;
    const std::int16_t* partQtyIn = partQty;

    // The argument structures are built anew from the current fields on each call, so changes to
    // settings, tags or part pointers made after construction take effect.
    void Run(EngineState& s) {
        CallArgs c;
        c.ErrorNumb = &errorNumb;
        c.ErrorMsgs = &errorMsgs;
        c.Settings = settings;
        const ScanArrays a{stockLth.get(), stockCst.get(), stockQty.get(), partLthIn, partMrkIn, partQtyIn,
                           stockGrNo, partGrNo};
        // The order of these pointers fixes what ret[i] means; the tests compare the figures by
        // index.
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

// The size range is judged before the cost range, and both before any solve.
TEST_P(ScanRanges, RefuseBadRangesBeforeAnySolve) {
    const RangeCase& rc = GetParam();
    auto s = NewState();
    ScanCall call(rc.sizeMax, rc.sizeStep, rc.sizeMin, rc.costMax, rc.costStep, rc.costMin);
    // A marker value: a solve would overwrite it, so finding it unchanged afterwards shows that
    // none ran.
    call.ret[0] = 4242;
    call.Run(*s);
    EXPECT_EQ(call.errorNumb, rc.code);
    EXPECT_EQ(call.ret[0], 4242) << "no solve may run";
    // The arrays are rearranged before the checks.
    EXPECT_EQ(call.stockLth[0], 1);
    // The check values were put in element 4 by the constructor; finding them in element 2 shows
    // that the move happens even when the range is refused.
    EXPECT_EQ(call.stockLth[2], 55);
    EXPECT_EQ(call.stockCst[2], 66);
    EXPECT_EQ(call.stockQty[2], 77);
}

// Code 51 stands for a bad size range, 52 for a bad cost range, 53 for ranges of different step
// counts. For too_many_steps, (100200 - 100) / 100 gives 1001 steps. A cost step of 60 exceeds the
// span 100 - 50. For cost_steps_differ the sizes make (6000 - 5000) / 500 = 2 steps but the costs
// (100 - 50) / 10 = 5. The last case has both ranges bad and must report 51.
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

// Pins the limit from both sides: (2000 - 1000) / 1 is 1000 steps and passes, while a maximum of
// 2001 makes 1001 and is refused.
TEST(Scan, AThousandStepsAreAcceptedAndAFailingSolveEndsTheScan) {
    auto s = NewState();
    // Parts longer than every candidate: the range passes, the first solve
    // fails and ends the scan with its code.
    ScanCall thousand(2000, 1, 1000);
    thousand.partLth[1] = thousand.partLth[2] = thousand.partLth[3] = 2500;
    thousand.ret[0] = 4242;
    thousand.Run(*s);
    EXPECT_NE(thousand.errorNumb, 0);
    // Any code but 51 will do, because the point is that the error comes from the solve and not
    // from the range check.
    EXPECT_NE(thousand.errorNumb, 51);
    EXPECT_EQ(thousand.stockLth[1], 2000) << "the scan stopped at the first candidate";
    EXPECT_EQ(thousand.stockQty[1], 0) << "no stock of 2000 can hold a part of 2500";

    // Runs on the state that the failed scan left behind, so that failure must not disturb the
    // next call.
    ScanCall tooMany(2001, 1, 1000);
    tooMany.Run(*s);
    EXPECT_EQ(tooMany.errorNumb, 51);
}

// Faulty parts or settings are refused before any candidate is computed,
// whatever element 0 of the stock arrays holds, and nothing is read beyond
// an array's own count + 1: the part arrays here are heap blocks of exactly
// that size.
struct PrecheckCase {
    const char* name;
    // Each vector becomes one array as passed, with its count in element 0. Usually it has count +
    // 2 elements; the case with a count of 25 deliberately has only three, so that count must be
    // refused before it is used as a bound.
    std::vector<std::int32_t> partLth, partMrk;
    std::vector<std::int16_t> partQty;
    std::int32_t stockTag, intensity;
    std::int32_t code;
};

class ScanPrecheck : public ::testing::TestWithParam<PrecheckCase> {};

TEST_P(ScanPrecheck, RefusesBeforeAnyCandidate) {
    const PrecheckCase& pc = GetParam();
    auto s = NewState();
    // The range itself is valid, so a refusal can only come from the parts or the settings.
    ScanCall call(6000, 500, 4000);
    // The block has exactly as many elements as the case lists. These blocks must outlive Run,
    // because the call only keeps raw pointers to them.
    const auto partLth = std::make_unique<std::int32_t[]>(pc.partLth.size());
    const auto partMrk = std::make_unique<std::int32_t[]>(pc.partMrk.size());
    const auto partQty = std::make_unique<std::int16_t[]>(pc.partQty.size());
    std::copy(pc.partLth.begin(), pc.partLth.end(), partLth.get());
    std::copy(pc.partMrk.begin(), pc.partMrk.end(), partMrk.get());
    std::copy(pc.partQty.begin(), pc.partQty.end(), partQty.get());
    call.partLthIn = partLth.get();
    call.partMrkIn = partMrk.get();
    call.partQtyIn = partQty.get();
    call.stockLth[0] = call.stockCst[0] = pc.stockTag;
    call.stockQty[0] = static_cast<std::int16_t>(pc.stockTag);
    call.settings.Intensity = pc.intensity;
    call.ret[0] = 4242;
    call.Run(*s);
    EXPECT_EQ(call.errorNumb, pc.code);
    EXPECT_EQ(call.ret[0], 4242) << "no solve may run";
    EXPECT_EQ(call.stockQty[1], 0) << "no candidate may be computed";
}

// The count mismatch is tried in both directions, since trusting the larger count would read past
// the shorter array: with 1 length and 3 quantities, partLth ends at element 2. Code 2 covers both
// a count that is too large and a count of 0. The cases with other stock tags must give the same
// codes as their twins with tag 3.
INSTANTIATE_TEST_SUITE_P(
    Codes, ScanPrecheck,
    ::testing::Values(
        PrecheckCase{"fewer_lengths_than_quantities", {1, 1900, 77}, {1, 0, 0}, {3, 4, 6, 8, 0}, 3, 1, 4},
        PrecheckCase{"more_lengths_than_quantities", {3, 1900, 1300, 700, 77}, {3, 0, 0, 0, 0}, {1, 4, 0}, 3, 1, 4},
        PrecheckCase{"count_mismatch_stock_tags_0", {1, 1900, 77}, {1, 0, 0}, {3, 4, 6, 8, 0}, 0, 1, 4},
        PrecheckCase{"count_mismatch_stock_tags_1", {3, 1900, 1300, 700, 77}, {3, 0, 0, 0, 0}, {1, 4, 0}, 1, 1, 4},
        PrecheckCase{"part_count_above_capacity", {25, 1900, 77}, {25, 0, 0}, {25, 4, 0}, 3, 1, 2},
        PrecheckCase{"no_part_groups", {0, 77}, {0, 0}, {0, 0}, 3, 1, 2},
        PrecheckCase{"part_length_zero", {2, 1900, 0, 77}, {2, 0, 0, 0}, {2, 4, 6, 0}, 3, 1, 6},
        PrecheckCase{"negative_quantity", {2, 1900, 700, 77}, {2, 0, 0, 0}, {2, 4, -6, 0}, 3, 1, 10},
        PrecheckCase{"intensity_out_of_range", {2, 1900, 700, 77}, {2, 0, 0, 0}, {2, 4, 6, 0}, 3, 11, 25},
        PrecheckCase{"intensity_out_of_range_stock_tags_0", {2, 1900, 700, 77}, {2, 0, 0, 0}, {2, 4, 6, 0}, 0, 11,
                     25}),
    [](const ::testing::TestParamInfo<PrecheckCase>& info) { return std::string(info.param.name); });

// Element 0 of the stock arrays and the entry values of StockGrQty (but
// element 4) carry nothing for the scan: whatever a caller leaves in them,
// the scan solves the same candidates and returns the same best one.
struct StockTagCase {
    const char* name;
    std::int32_t lengthTag, costTag;
    std::int16_t qtyTag;
    std::int16_t qty1, qty2, qty3;  // StockGrQty[1..3] on entry
};

class ScanStockTags : public ::testing::TestWithParam<StockTagCase> {};

// Compares a scan with varied entry values against a reference scan with tags of 3. Each runs on a
// new state, so agreement cannot come from anything the first run left behind.
TEST_P(ScanStockTags, AreNotReadOnEntry) {
    const StockTagCase& tc = GetParam();
    // Sizes and costs both make four steps, (6000 - 4000) / 500 and (90 - 50) / 10, as the range
    // check demands.
    ScanCall tagged(6000, 500, 4000, 90, 10, 50);
    tagged.settings.CostOptim = 1;
    tagged.Run(*NewState());
    ASSERT_EQ(tagged.errorNumb, 0);

    ScanCall call(6000, 500, 4000, 90, 10, 50);
    call.settings.CostOptim = 1;
    call.stockLth[0] = tc.lengthTag;
    call.stockCst[0] = tc.costTag;
    call.stockQty[0] = tc.qtyTag;
    call.stockQty[1] = tc.qty1;
    call.stockQty[2] = tc.qty2;
    call.stockQty[3] = tc.qty3;
    call.Run(*NewState());
    ASSERT_EQ(call.errorNumb, 0);
    EXPECT_EQ(call.stockLth[1], tagged.stockLth[1]) << "best size";
    EXPECT_EQ(call.stockCst[1], tagged.stockCst[1]) << "best cost";
    EXPECT_EQ(call.stockQty[1], tagged.stockQty[1]) << "stocks given to the best size";
    for (int i = 0; i < 18; ++i) EXPECT_EQ(call.ret[i], tagged.ret[i]) << "figure " << i;
    // The arrays come back as one stock group, element 4 moved to element 2.
    const std::int32_t lth[] = {1, tagged.stockLth[1], 55, 0, 0};
    // Elements 3 and 4 must come back as 0, so neither the old minimum nor the old place of the
    // check value survives.
    const std::int32_t cst[] = {1, tagged.stockCst[1], 66, 0, 0};
    const std::int16_t qty[] = {1, tagged.stockQty[1], 77, 0, 0};
    for (int i = 0; i <= 4; ++i) {
        EXPECT_EQ(call.stockLth[i], lth[i]) << "StockGrLth[" << i << "]";
        EXPECT_EQ(call.stockCst[i], cst[i]) << "StockGrCst[" << i << "]";
        EXPECT_EQ(call.stockQty[i], qty[i]) << "StockGrQty[" << i << "]";
    }
}

// The tags_3 case repeats the reference input exactly, so it also shows that two equal scans give
// equal results.
INSTANTIATE_TEST_SUITE_P(
    Tags, ScanStockTags,
    ::testing::Values(StockTagCase{"tags_3", 3, 3, 3, 0, 0, 0},
                      StockTagCase{"length_tag_1", 1, 3, 3, 0, 0, 0},
                      StockTagCase{"length_tag_0", 0, 3, 3, 0, 0, 0},
                      StockTagCase{"cost_tag_0", 3, 0, 3, 0, 0, 0},
                      StockTagCase{"quantities_zeroed", 3, 3, 0, 0, 0, 0},
                      StockTagCase{"all_tags_0_quantities_zeroed", 0, 0, 0, 0, 0, 0},
                      StockTagCase{"negative_tags", -1, -7, -3, 0, 0, 0},
                      // The arrays as a grouped call or an earlier scan left
                      // them, with the new range written into elements 1..4.
                      StockTagCase{"arrays_of_a_grouped_call", 1, 1, 1, 12, 77, 9}),
    [](const ::testing::TestParamInfo<StockTagCase>& info) { return std::string(info.param.name); });

// The input dump shows a scan's range and check value whatever element 0
// holds, and nothing past element 4 of its stock arrays.
TEST(Scan, InputDumpShowsTheRange) {
    ScanCall call(6000, 500, 4000, 90, 10, 50);
    call.stockLth[0] = 0;
    call.stockCst[0] = 1;
    call.stockQty[0] = 7;
    // Lies just past the check value; the dump must show it only as the dots.
    call.stockLth[5] = call.stockCst[5] = 999;
    const GroupedArrays g{call.stockLth.get(), call.stockCst.get(), call.stockQty.get(), call.partLth,
                          call.partMrk,        call.partQty,        nullptr,             nullptr};
    const std::string text = InputDumpArraysGrouped(g, StockDump::ScanRange);
    // The searched text ends in the carriage return, so a match also proves that nothing follows
    // the dots on that line. Element 0 is expected as it was set, not corrected to a count.
    EXPECT_NE(text.find("StockGrLth:  0, 6000, 500, 4000, 55, ...\r"), std::string::npos) << text;
    EXPECT_NE(text.find("StockGrCst:  1, 90, 10, 50, 66, ...\r"), std::string::npos) << text;
    EXPECT_NE(text.find("StockGrQty:  7, 0, 0, 0, 77, ...\r"), std::string::npos) << text;
}

TEST(Scan, FiveCandidatesGiveTheBestSizeAndRewrittenArrays) {
    auto s = NewState();
    ScanCall call(6000, 500, 4000);
    call.Run(*s);
    ASSERT_EQ(call.errorNumb, 0);
    const std::int32_t best = call.stockLth[1];
    // The five candidates are 6000 down to 4000 in steps of 500. Which of them wins is left open,
    // so the test does not depend on the solver's choice.
    EXPECT_TRUE(best == 6000 || best == 5500 || best == 5000 || best == 4500 || best == 4000) << best;
    EXPECT_EQ(call.stockLth[0], 1);
    EXPECT_EQ(call.stockLth[2], 55);
    EXPECT_EQ(call.stockLth[3], 0);
    EXPECT_EQ(call.stockLth[4], 0);
    EXPECT_EQ(call.stockCst[1], 0);
    EXPECT_GE(call.stockQty[1], 1);

    // The result arguments describe the best candidate's plan.
    EXPECT_GT(call.ret[0], 0);
    // Element 0 is the number of entries, which must equal the stocks reported for the best size.
    // As the arrays now describe a single stock group, each entry has to name group 1.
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
    // The cost must have dropped by as many steps as the size. For a best size of 5000 that is
    // (6000 - 5000) / 500 = 2 steps of 10, so 70; the division leaves no remainder for any
    // candidate.
    EXPECT_EQ(call.stockCst[1], 90 - (6000 - best) / 500 * 10);
}

}  // namespace
}  // namespace cqcut
