// Wild input through the exported calls: every call returns, reports a code
// from the table or a framed plan, and never writes outside the caller's
// arrays (the sanitizer build checks the memory side).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "cqcut.h"

#ifndef ROBUSTNESS_CALLS
// Number of random tasks sent through the grouped call. Each round fills guarded arrays, draws
// mostly plausible and partly absurd input with Wild, and then checks either the error code
// against kCodes or the frame of the returned plan. A build that sets its own number must define
// the seed as well, since both defaults hang on the same condition.
#define ROBUSTNESS_CALLS 400
#define ROBUSTNESS_SEED 20261215
#endif

namespace {

// Any nonzero code outside this set fails the test, so a new error code has to be added here. The
// numbering has gaps, for instance at 20 and 22.
const std::set<int32_t> kCodes = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                  18, 19, 21, 23, 25, 43, 44, 45, 46, 51, 52, 53};

// Half of the draws give an ordinary value from 1 to typical, which must be positive. The others
// give zero, a value from -999 to 0, one just below 2000000000 or one from 0 to 2. Two of the huge
// values already exceed the 32-bit range when added.
int32_t Wild(std::mt19937& rng, int32_t typical) {
    switch (rng() % 8) {
        case 0: return 0;
        case 1: return -static_cast<int32_t>(rng() % 1000);
        case 2: return 2000000000 - static_cast<int32_t>(rng() % 1000);
        case 3: return static_cast<int32_t>(rng() % 3);
        default: return 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(typical));
    }
}

struct Arrays {
    // One slot of guard beyond the capacity of every array.
    int32_t stockLth[13], stockCst[13], partLth[23], partMrk[23];
    int16_t stockQty[13], partQty[23];
    int32_t ret[18];
    // The rows are handed over in call order: row 2 receives PartStockNo and row 3 StockLayNo. 102
    // elements are the capacity, index 102 is the guard.
    int16_t res16[6][103];
    int32_t waste[103];
};

TEST(Robustness, WildGroupedCallsNeverCrashAndReportKnownCodes) {
    std::mt19937 rng(ROBUSTNESS_SEED);
    int solved = 0;
    for (int call = 0; call < ROBUSTNESS_CALLS; ++call) {
        Arrays a;
        const int32_t guard = 0x5A5A5A5A;
        // The arrays start uninitialised, so every one is filled before each call. Input slots
        // that are not set below keep the guard value.
        for (auto* arr : {a.stockLth, a.stockCst}) std::fill(arr, arr + 13, guard);
        for (auto* arr : {a.partLth, a.partMrk}) std::fill(arr, arr + 23, guard);
        std::fill(a.stockQty, a.stockQty + 13, int16_t{0x5A5A});
        std::fill(a.partQty, a.partQty + 23, int16_t{0x5A5A});
        for (auto& r : a.res16) std::fill(r, r + 103, int16_t{0x5A5A});
        std::fill(a.waste, a.waste + 103, guard);

        // Five in six counts are valid, 1 to 10 here and 1 to 20 for parts. The rest may be zero,
        // negative, slightly too large or huge.
        const int nS = rng() % 6 == 0 ? Wild(rng, 12) : 1 + static_cast<int>(rng() % 10);
        const int nP = rng() % 6 == 0 ? Wild(rng, 22) : 1 + static_cast<int>(rng() % 20);
        a.stockLth[0] = a.stockCst[0] = nS;
        // The cast keeps only 16 bits, so a huge count also disagrees with the 32-bit arrays:
        // 2000000000 turns into -27648.
        a.stockQty[0] = static_cast<int16_t>(nS);
        a.partLth[0] = a.partMrk[0] = nP;
        a.partQty[0] = static_cast<int16_t>(nP);
        // One task in ten gets a cost count that contradicts the length count.
        if (rng() % 10 == 0) a.stockCst[0] = nS + 1;
        // Only counts that fit the arrays are used as a loop bound. Going on to nS + 1 also fills
        // the check slot, at most index 11 of 13.
        if (nS >= 1 && nS <= 10)
            for (int i = 1; i <= nS + 1; ++i) {
                a.stockLth[i] = rng() % 10 == 0 ? Wild(rng, 9000) : 1000 + static_cast<int32_t>(rng() % 8000);
                a.stockCst[i] = rng() % 10 == 0 ? Wild(rng, 90) : static_cast<int32_t>(rng() % 90);
                a.stockQty[i] = static_cast<int16_t>(rng() % 12 == 0 ? Wild(rng, 30) : rng() % 15);
            }
        if (nP >= 1 && nP <= 20)
            for (int i = 1; i <= nP + 1; ++i) {
                a.partLth[i] = rng() % 10 == 0 ? Wild(rng, 5000) : 50 + static_cast<int32_t>(rng() % 4000);
                a.partMrk[i] = static_cast<int32_t>(rng() % 4);
                a.partQty[i] = static_cast<int16_t>(rng() % 12 == 0 ? Wild(rng, 30) : rng() % 8);
            }
        const int32_t gap = rng() % 4 == 0 ? Wild(rng, 50) : 0;
        const int32_t endGap = rng() % 4 == 0 ? Wild(rng, 500) : 0;
        const int32_t grip = rng() % 4 == 0 ? Wild(rng, 800) : 0;
        // Runs from -1 to 6, and pref below from -6 to 6, so negative settings occur as well.
        const int32_t reduce = static_cast<int32_t>(rng() % 8) - 1;
        const int32_t pref = static_cast<int32_t>(rng() % 13) - 6;
        const int32_t bundle = rng() % 5 == 0 ? static_cast<int32_t>(rng() % 6) : 0;
        const int32_t maxPieces = static_cast<int32_t>(rng() % 5), diffPieces = static_cast<int32_t>(rng() % 4);
        const int32_t diffStocks = static_cast<int32_t>(rng() % 4);
        const int32_t intensity = static_cast<int32_t>(rng() % 3), iterMult = 1 + static_cast<int32_t>(rng() % 2);

        int32_t err = 0, msgs = 0;
        for (int32_t& r : a.ret) r = 0;
        CqDPackG5(&err, &msgs, static_cast<int32_t>(rng() % 2), static_cast<int32_t>(rng() % 2), intensity, reduce,
                  pref, diffStocks, diffPieces, maxPieces, bundle, Wild(rng, 300), static_cast<int32_t>(rng() % 100),
                  gap, endGap, grip, 0, iterMult, static_cast<int32_t>(rng() % 2), 0, 0, 0, 0, 0, a.stockLth,
                  a.stockCst, a.stockQty, a.partLth, a.partMrk, a.partQty, &a.ret[0], &a.ret[1], &a.ret[2], &a.ret[3],
                  &a.ret[4], &a.ret[5], &a.ret[6], &a.ret[7], &a.ret[8], &a.ret[9], &a.ret[10], &a.ret[11],
                  &a.ret[12], &a.ret[13], &a.ret[14], &a.ret[15], &a.ret[16], &a.ret[17], a.res16[0], a.res16[1],
                  a.res16[2], a.res16[3], a.res16[4], a.res16[5], a.waste);
        // A refused call returns no plan, so only its code is checked and the round ends here.
        if (err != 0) {
            EXPECT_TRUE(kCodes.count(err)) << "call " << call << " code " << err;
            continue;
        }
        ++solved;
        // The counts are asserted before use because they bound the loops below. A wrong count
        // would otherwise send the test itself outside the arrays.
        const int items = a.res16[2][0];  // PartStockNo
        const int stocks = a.res16[3][0];
        ASSERT_GE(items, 1);
        ASSERT_LE(items, 100);
        ASSERT_GE(stocks, 1);
        ASSERT_LE(stocks, 100);
        for (int i = 1; i <= items; ++i) {
            // Stock numbers start at 1. A 0 is accepted too and names no stock.
            EXPECT_GE(a.res16[2][i], 0);
            EXPECT_LE(a.res16[2][i], stocks);
        }
        // Nothing written behind count + 1.
        for (int i = items + 2; i < 103; ++i) EXPECT_EQ(a.res16[2][i], 0x5A5A) << "call " << call;
        // The waste array is framed by the stock count, unlike the part array above. The last
        // index, 102, is the extra guard slot.
        for (int i = stocks + 2; i < 103; ++i) EXPECT_EQ(a.waste[i], guard) << "call " << call;
    }
    // The bound does not scale with ROBUSTNESS_CALLS, so a run of 40 calls or fewer cannot pass.
    EXPECT_GT(solved, 40) << "the wild tasks should still include solvable ones";
}

}  // namespace
