// End to end through the shared library: the grouped and the per-piece call
// solve the same task to the same plan, and calls are reproducible.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cqcut.h"

namespace {

// Holds what a call returns, so that two calls can be compared byte by byte. Grouped and Pieces
// each fill one from the same task, and the tests compare them with memcmp. Everything starts at
// zero because slots behind a frame are compared too, and the members leave no padding, so even
// the whole struct can be compared at once.
struct Plan {
    int32_t error = 0;
    int32_t ret[18] = {};
    int16_t partStockNo[102] = {}, stockLayNo[102] = {}, stockPatNo[102] = {}, stockParts[102] = {};
    int32_t stockWaste[102] = {};
};

// The groups in Grouped written out piece by piece: 5 of 6000 and 3 of 4000. The part list below
// matches likewise with 3, 4, 5 and 2 pieces. A change in one place needs the same change in the
// other, including the order.
const std::vector<int32_t> kStockLth = {6000, 6000, 6000, 6000, 6000, 4000, 4000, 4000};
const std::vector<int32_t> kPartLth = {1900, 1900, 1900, 1300, 1300, 1300, 1300, 700, 700, 700, 700, 700, 450, 450};

Plan Grouped() {
    // The 11 here and the 22 in partLth are check values, giving the return code 33.
    int32_t stockLth[12] = {2, 6000, 4000, 11}, stockCst[12] = {2, 0, 0};
    int16_t stockQty[12] = {2, 5, 3};
    int32_t partLth[22] = {4, 1900, 1300, 700, 450, 22}, partMrk[22] = {4, 0, 0, 0, 0};
    int16_t partQty[22] = {4, 3, 4, 5, 2};
    int16_t stockGrNo[102] = {}, partGrNo[102] = {};
    Plan p;
    int32_t msgs = 0;
    int32_t* r = p.ret;
    // The settings must stay equal to those in Pieces, or the plans are no longer comparable.
    CqDPackG5(&p.error, &msgs, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 4, 10, 0, 0, 5, 0, 0, 0, 0, 0, 0, stockLth, stockCst,
              stockQty, partLth, partMrk, partQty, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8],
              &r[9], &r[10], &r[11], &r[12], &r[13], &r[14], &r[15], &r[16], &r[17], stockGrNo, partGrNo,
              p.partStockNo, p.stockLayNo, p.stockPatNo, p.stockParts, p.stockWaste);
    return p;
}

Plan Pieces(const std::vector<int32_t>& parts) {
    int32_t stockLth[102] = {}, stockCst[102] = {}, partLth[102] = {}, partMrk[102] = {};
    stockLth[0] = stockCst[0] = static_cast<int32_t>(kStockLth.size());
    for (size_t i = 0; i < kStockLth.size(); ++i) stockLth[i + 1] = kStockLth[i];
    // Index 8 + 1 = 9 for the eight stocks. The check values are those of Grouped, as the return
    // code is part of the compared arrays. Costs and marks stay 0 behind their counts.
    stockLth[kStockLth.size() + 1] = 11;
    partLth[0] = partMrk[0] = static_cast<int32_t>(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) partLth[i + 1] = parts[i];
    partLth[parts.size() + 1] = 22;
    Plan p;
    int32_t msgs = 0;
    int32_t* r = p.ret;
    CqDPackB5(&p.error, &msgs, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 4, 10, 0, 0, 5, 0, 0, 0, 0, 0, 0, stockLth, stockCst,
              partLth, partMrk, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8], &r[9], &r[10], &r[11],
              &r[12], &r[13], &r[14], &r[15], &r[16], &r[17], p.partStockNo, p.stockLayNo, p.stockPatNo,
              p.stockParts, p.stockWaste);
    return p;
}

// Per stock, the sorted lengths of its parts.
std::vector<std::vector<int32_t>> Contents(const Plan& p, const std::vector<int32_t>& parts) {
    // One extra entry, since stock numbers start at 1. Entry 0 collects parts that were given
    // stock number 0.
    std::vector<std::vector<int32_t>> c(kStockLth.size() + 1);
    for (size_t i = 1; i <= parts.size(); ++i) c[p.partStockNo[i]].push_back(parts[i - 1]);
    // Sorting drops the order in which the parts were listed, so only the content of each stock
    // counts.
    for (auto& v : c) std::sort(v.begin(), v.end());
    return c;
}

TEST(SharedLibrary, GroupedAndPerPieceCallsGiveTheSamePlan) {
    const Plan g = Grouped();
    const Plan b = Pieces(kPartLth);
    ASSERT_EQ(g.error, 0);
    ASSERT_EQ(b.error, 0);
    EXPECT_EQ(std::memcmp(g.ret, b.ret, sizeof g.ret), 0);
    // Equal bytes are possible only because kPartLth lists the pieces in the order of the groups.
    EXPECT_EQ(std::memcmp(g.partStockNo, b.partStockNo, sizeof g.partStockNo), 0);
    EXPECT_EQ(std::memcmp(g.stockLayNo, b.stockLayNo, sizeof g.stockLayNo), 0);
    EXPECT_EQ(std::memcmp(g.stockWaste, b.stockWaste, sizeof g.stockWaste), 0);
    // Guards against two calls that agree merely because both returned zeros.
    EXPECT_GE(g.ret[0], 1);

    // The same pieces in another order: the same plan in the caller's own numbering.
    std::vector<int32_t> reversed(kPartLth.rbegin(), kPartLth.rend());
    const Plan r = Pieces(reversed);
    ASSERT_EQ(r.error, 0);
    // The part numbers differ after the reversal, so partStockNo cannot be compared directly.
    // Instead each stock must hold the same lengths.
    EXPECT_EQ(Contents(r, reversed), Contents(b, kPartLth));
    EXPECT_EQ(std::memcmp(r.ret, b.ret, sizeof r.ret), 0);
}

TEST(SharedLibrary, IdenticalCallsGiveIdenticalOutputs) {
    const Plan a = Grouped();
    const Plan b = Grouped();
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

}  // namespace
