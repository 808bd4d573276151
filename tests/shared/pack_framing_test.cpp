// Framing of the result arrays through the shared library: the count in
// element 0, ReturnCode behind the last item (wrapping in 32 bits, low 16
// bits in the 16-bit arrays), and nothing read or written behind it.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <limits>
#include <string>
#include <vector>

#include "cqcut.h"

namespace {

// The tests fill every result array with one of these patterns, run a single grouped or per-piece
// call, and then let ExpectFramed look for three things: the item count in element 0, the return
// code at count + 1, and the untouched pattern behind it. The task structs carry the input with a
// free slot for the check value, which each test sets before the call. One group of tests uses
// arrays of full capacity, another uses arrays cut to count + 2.
constexpr std::int16_t Sentinel16 = 0x5A5A;
constexpr std::int32_t Sentinel32 = 0x5A5A5A5A;
constexpr std::int32_t Max32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Min32 = std::numeric_limits<std::int32_t>::min();

// One pair of transfer-check values and the return code expected for it, in both widths. The stock
// value travels in stockLth and the part value in partLth.
struct CheckPair {
    const char* name;
    std::int32_t stock, part;
    std::int32_t sum;   // 32-bit sum with wrap-around
    std::int16_t low;   // its low 16 bits
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// CheckPair. It makes a failure show the pair's name instead of raw bytes.
void PrintTo(const CheckPair& c, std::ostream* os) { *os << c.name; }

// The low values follow from keeping 16 bits and reading them as signed: 70005 - 65536 = 4469, and
// 40000 - 65536 = -25536. Max32 + 2 wraps to Min32 + 1, whose low bits are 0x0001, so 1. Min32 - 1
// wraps to Max32, whose low bits are 0xFFFF, so -1.
const CheckPair Pairs[] = {
    {"Small", 7, 11, 18, 18},
    {"Above16Bits", 70000, 5, 70005, 4469},
    {"Low16Negative", 40000, 0, 40000, -25536},
    {"BothNegative", -1, -1, -2, -2},
    {"WrapsToNegative", Max32, 2, Min32 + 1, 1},
    {"WrapsToPositive", Min32, -1, Max32, -1},
};

// Grouped task: stocks 6000 x2 and 4000 x3, parts 1500 x3 and 700 x4. Every
// input array is exactly count + 2 long, so the sanitizer catches any read
// behind the transfer-check value.
struct GroupedTask {
    // Four elements are count, two groups and the check slot. The 0 at index 3 of stockLth is
    // overwritten by the tests, as is the one in partLth.
    std::vector<std::int32_t> stockLth{2, 6000, 4000, 0}, stockCst{2, 10, 8, 0};
    std::vector<std::int16_t> stockQty{2, 2, 3, 0};
    std::vector<std::int32_t> partLth{2, 1500, 700, 0}, partMrk{2, 0, 1, 0};
    std::vector<std::int16_t> partQty{2, 3, 4, 0};
    // Results are counted per piece, not per group: 2 + 3 = 5 stocks and 3 + 4 = 7 parts. Both
    // must follow any change to the quantities above.
    static constexpr int ItemsS = 5, ItemsP = 7;
};

// Result arrays start out full of sentinels, so a slot the call did not write can be told from one
// it did. Stock and part arrays take separate sizes because their exact lengths differ, 7 and 9
// for GroupedTask.
struct GroupedResults {
    std::int32_t errorNumb = 0;
    std::int32_t ret[18] = {};
    std::vector<std::int16_t> stockGrNo, partGrNo, partStockNo, stockLayNo, stockPatNo, stockParts;
    std::vector<std::int32_t> stockWaste;

    // size: elements of every item array (102 = full capacity).
    GroupedResults(std::size_t sizeS, std::size_t sizeP)
        : stockGrNo(sizeS, Sentinel16),
          partGrNo(sizeP, Sentinel16),
          partStockNo(sizeP, Sentinel16),
          stockLayNo(sizeS, Sentinel16),
          stockPatNo(sizeS, Sentinel16),
          stockParts(sizeS, Sentinel16),
          stockWaste(sizeS, Sentinel32) {}
};

// The argument order here is the order of the call's signature. The struct members are passed
// straight through, so a write into an input array would show up in t afterwards.
void CallGrouped(GroupedTask& t, GroupedResults& r) {
    const std::int32_t errorMsgs = 0;
    CqDPackG5(&r.errorNumb, &errorMsgs, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0,
              t.stockLth.data(), t.stockCst.data(), t.stockQty.data(), t.partLth.data(), t.partMrk.data(),
              t.partQty.data(), &r.ret[0], &r.ret[1], &r.ret[2], &r.ret[3], &r.ret[4], &r.ret[5], &r.ret[6],
              &r.ret[7], &r.ret[8], &r.ret[9], &r.ret[10], &r.ret[11], &r.ret[12], &r.ret[13], &r.ret[14],
              &r.ret[15], &r.ret[16], &r.ret[17], r.stockGrNo.data(), r.partGrNo.data(), r.partStockNo.data(),
              r.stockLayNo.data(), r.stockPatNo.data(), r.stockParts.data(), r.stockWaste.data());
}

// Per-piece task: stocks 6000, 6000, 4000; parts 1500, 1500, 700, 700.
struct PieceTask {
    // There are no quantities: each piece has its own entry, so the arrays need 3 + 2 = 5 and 4 +
    // 2 = 6 elements. The check slots are therefore index 4 for stocks and index 5 for parts.
    std::vector<std::int32_t> stockLth{3, 6000, 6000, 4000, 0}, stockCst{3, 10, 10, 8, 0};
    std::vector<std::int32_t> partLth{4, 1500, 1500, 700, 700, 0}, partMrk{4, 0, 1, 0, 0, 0};
    static constexpr int ItemsS = 3, ItemsP = 4;
};

// Lacks the two group number arrays of GroupedResults, since the per-piece call has no such
// parameters.
struct PieceResults {
    std::int32_t errorNumb = 0;
    std::int32_t ret[18] = {};
    std::vector<std::int16_t> partStockNo, stockLayNo, stockPatNo, stockParts;
    std::vector<std::int32_t> stockWaste;

    PieceResults(std::size_t sizeS, std::size_t sizeP)
        : partStockNo(sizeP, Sentinel16),
          stockLayNo(sizeS, Sentinel16),
          stockPatNo(sizeS, Sentinel16),
          stockParts(sizeS, Sentinel16),
          stockWaste(sizeS, Sentinel32) {}
};

// Same settings as CallGrouped, but without the quantity inputs and the group number outputs.
void CallPieces(PieceTask& t, PieceResults& r) {
    const std::int32_t errorMsgs = 0;
    CqDPackB5(&r.errorNumb, &errorMsgs, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0,
              t.stockLth.data(), t.stockCst.data(), t.partLth.data(), t.partMrk.data(), &r.ret[0], &r.ret[1],
              &r.ret[2], &r.ret[3], &r.ret[4], &r.ret[5], &r.ret[6], &r.ret[7], &r.ret[8], &r.ret[9], &r.ret[10],
              &r.ret[11], &r.ret[12], &r.ret[13], &r.ret[14], &r.ret[15], &r.ret[16], &r.ret[17],
              r.partStockNo.data(), r.stockLayNo.data(), r.stockPatNo.data(), r.stockParts.data(),
              r.stockWaste.data());
}

// T is deduced from the array, the return code and the sentinel together, so all three must have
// the same width. The array needs at least n + 2 elements. The items 1 to n themselves are not
// looked at here.
template <typename T>
void ExpectFramed(const std::vector<T>& a, int n, T returnCode, T sentinel, const char* name) {
    EXPECT_EQ(a[0], n) << name << "[0]";
    EXPECT_EQ(a[n + 1], returnCode) << name << "[" << n + 1 << "]";
    // With n = 5 and 102 elements this covers index 7 to 101. For an array of exactly n + 2
    // elements the loop does not run.
    for (std::size_t k = static_cast<std::size_t>(n) + 2; k < a.size(); ++k)
        EXPECT_EQ(a[k], sentinel) << name << "[" << k << "] written behind the frame";
}

class PackFraming : public ::testing::TestWithParam<CheckPair> {};

TEST_P(PackFraming, GroupedCallFramesAllSevenArrays) {
    const CheckPair& c = GetParam();
    GroupedTask t;
    // Index 3 is count + 1 for the two groups, the place of the transfer-check value.
    t.stockLth[3] = c.stock;
    t.partLth[3] = c.part;
    GroupedResults r(102, 102);
    CallGrouped(t, r);
    // Must stop the test, because a refused call leaves sentinels in the arrays and every check
    // below would fail as a consequence.
    ASSERT_EQ(r.errorNumb, 0);
    const int nS = GroupedTask::ItemsS, nP = GroupedTask::ItemsP;
    ExpectFramed(r.stockGrNo, nS, c.low, Sentinel16, "StockGrNo");
    ExpectFramed(r.partGrNo, nP, c.low, Sentinel16, "PartGrNo");
    ExpectFramed(r.partStockNo, nP, c.low, Sentinel16, "PartStockNo");
    ExpectFramed(r.stockLayNo, nS, c.low, Sentinel16, "StockLayNo");
    ExpectFramed(r.stockPatNo, nS, c.low, Sentinel16, "StockPatNo");
    ExpectFramed(r.stockParts, nS, c.low, Sentinel16, "StockParts");
    ExpectFramed(r.stockWaste, nS, c.sum, Sentinel32, "StockWaste");
    // The group numbers are the caller's own groups, in item order.
    EXPECT_EQ(std::vector<std::int16_t>(r.stockGrNo.begin() + 1, r.stockGrNo.begin() + 6),
              (std::vector<std::int16_t>{1, 1, 2, 2, 2}));
    // Three pieces of group 1 and four of group 2. The range starts at element 1 to skip the count
    // and ends before the return code at index 8.
    EXPECT_EQ(std::vector<std::int16_t>(r.partGrNo.begin() + 1, r.partGrNo.begin() + 8),
              (std::vector<std::int16_t>{1, 1, 1, 2, 2, 2, 2}));
    // The input arrays travel back unchanged.
    EXPECT_EQ(t.stockLth, (std::vector<std::int32_t>{2, 6000, 4000, c.stock}));
    // The last slot of partQty was never given a check value, so it must still be 0.
    EXPECT_EQ(t.partQty, (std::vector<std::int16_t>{2, 3, 4, 0}));
}

TEST_P(PackFraming, PerPieceCallFramesAllFiveArrays) {
    const CheckPair& c = GetParam();
    PieceTask t;
    // The check slots lie one and two places further back than in the grouped test, as the counts
    // are 3 and 4 instead of 2 and 2.
    t.stockLth[4] = c.stock;
    t.partLth[5] = c.part;
    PieceResults r(102, 102);
    CallPieces(t, r);
    ASSERT_EQ(r.errorNumb, 0);
    const int nS = PieceTask::ItemsS, nP = PieceTask::ItemsP;
    ExpectFramed(r.partStockNo, nP, c.low, Sentinel16, "PartStockNo");
    ExpectFramed(r.stockLayNo, nS, c.low, Sentinel16, "StockLayNo");
    ExpectFramed(r.stockPatNo, nS, c.low, Sentinel16, "StockPatNo");
    ExpectFramed(r.stockParts, nS, c.low, Sentinel16, "StockParts");
    ExpectFramed(r.stockWaste, nS, c.sum, Sentinel32, "StockWaste");
}

// Runs each PackFraming test once per pair. The pair's name becomes part of the test name, so it
// must be unique and made of letters and digits only.
INSTANTIATE_TEST_SUITE_P(ReturnCodes, PackFraming, ::testing::ValuesIn(Pairs),
                         [](const ::testing::TestParamInfo<CheckPair>& i) { return std::string(i.param.name); });

// Result arrays exactly count + 2 long: any access behind ReturnCode is
// caught by the sanitizer.
TEST(PackFramingExactArrays, GroupedCallStaysInsideCountPlusTwo) {
    GroupedTask t;
    t.stockLth[3] = 3;
    t.partLth[3] = 4;
    // The sizes are 5 + 2 = 7 and 7 + 2 = 9, which makes back() the return code slot. It must hold
    // 3 + 4 = 7 in the 32-bit and the 16-bit arrays alike.
    GroupedResults r(GroupedTask::ItemsS + 2, GroupedTask::ItemsP + 2);
    CallGrouped(t, r);
    ASSERT_EQ(r.errorNumb, 0);
    EXPECT_EQ(r.stockWaste.back(), 7);
    EXPECT_EQ(r.partGrNo.back(), 7);
}

TEST(PackFramingExactArrays, PerPieceCallStaysInsideCountPlusTwo) {
    PieceTask t;
    t.stockLth[4] = 3;
    t.partLth[5] = 4;
    // Here the sizes are 3 + 2 = 5 for stocks and 4 + 2 = 6 for parts.
    PieceResults r(PieceTask::ItemsS + 2, PieceTask::ItemsP + 2);
    CallPieces(t, r);
    ASSERT_EQ(r.errorNumb, 0);
    EXPECT_EQ(r.stockWaste.back(), 7);
    EXPECT_EQ(r.partStockNo.back(), 7);
}

// A refused call writes ErrorNumb and leaves every array as it was.
TEST(PackFramingExactArrays, FailedCallWritesNoArray) {
    GroupedTask t;
    // A negative quantity in the second part group makes the call refuse the task with code 10.
    t.partQty[2] = -1;
    GroupedResults r(102, 102);
    CallGrouped(t, r);
    EXPECT_EQ(r.errorNumb, 10);
    // Starts at 0, since even the count must not be written when the call fails.
    for (int k = 0; k < 102; ++k) {
        EXPECT_EQ(r.stockGrNo[k], Sentinel16);
        EXPECT_EQ(r.partGrNo[k], Sentinel16);
        EXPECT_EQ(r.partStockNo[k], Sentinel16);
        EXPECT_EQ(r.stockWaste[k], Sentinel32);
    }
}

}  // namespace
