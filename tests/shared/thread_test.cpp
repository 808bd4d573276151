// Calls from several threads at once: every thread has its own engine
// state, so each concurrent call gives bit for bit what the same call gives
// alone. The test script also runs this under ThreadSanitizer.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cqcut.h"

#ifndef THREAD_TEST_ROUNDS
// How often each worker thread walks through the whole task list. A Call bundles the inputs and
// outputs of one library call. The first test runs every task once on a single thread for
// reference, then lets the workers run copies of the same tasks at once and compares each copy
// with its reference. The second lets one thread fail repeatedly while another keeps solving. The
// task builders draw from a fixed seed, so both tests get the same list.
#define THREAD_TEST_ROUNDS 3
#endif

namespace {

// Selects the exported function that Run calls.
enum class Kind { Grouped, Pieces, Scan };

// The inputs and every output of one call.
struct Call {
    Kind kind = Kind::Grouped;
    std::array<int32_t, 18> settings{};
    int32_t errorMsgs = 0;
    // Sized for per-piece tasks, which need an entry per piece. The quantity arrays below serve
    // grouped tasks only and hold up to 10 and 20 groups with count and check slot.
    std::array<int32_t, 102> stockLth{}, stockCst{}, partLth{}, partMrk{};
    std::array<int16_t, 12> stockQty{};
    std::array<int16_t, 22> partQty{};

    // Start value that the tests rely on: it is still there after a successful call, so anything
    // other than -99 means a refusal.
    int32_t error = -99;
    std::array<int32_t, 18> ret{};
    std::array<int16_t, 102> stockGrNo{}, partGrNo{}, partStockNo{}, stockLayNo{}, stockPatNo{}, stockParts{};
    std::array<int32_t, 102> stockWaste{};

    // Compares inputs as well as outputs, so a call that changed its own input arrays would also
    // count as a mismatch.
    bool operator==(const Call&) const = default;

    // Reads and writes only this object, which lets threads run at the same time on separate
    // copies. Results overwrite the members, so a fresh copy is needed for each comparison.
    void Run() {
        const int32_t* s = settings.data();
        int32_t* r = ret.data();
        // The grouped call and the scan take the same arguments.
        const auto grouped = [&](auto call) {
            call(&error, &errorMsgs, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12],
                 s[13], s[14], s[15], s[16], s[17], 0, 0, 0, 0, stockLth.data(), stockCst.data(), stockQty.data(),
                 partLth.data(), partMrk.data(), partQty.data(), &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6],
                 &r[7], &r[8], &r[9], &r[10], &r[11], &r[12], &r[13], &r[14], &r[15], &r[16], &r[17],
                 stockGrNo.data(), partGrNo.data(), partStockNo.data(), stockLayNo.data(), stockPatNo.data(),
                 stockParts.data(), stockWaste.data());
        };
        switch (kind) {
            case Kind::Grouped:
                // The generic lambda takes the function itself, so this call and the scan share
                // one argument list.
                grouped(CqDPackG5);
                break;
            case Kind::Pieces:
                CqDPackB5(&error, &errorMsgs, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10],
                          s[11], s[12], s[13], s[14], s[15], s[16], s[17], 0, 0, 0, 0, stockLth.data(),
                          stockCst.data(), partLth.data(), partMrk.data(), &r[0], &r[1], &r[2], &r[3], &r[4], &r[5],
                          &r[6], &r[7], &r[8], &r[9], &r[10], &r[11], &r[12], &r[13], &r[14], &r[15], &r[16],
                          &r[17], partStockNo.data(), stockLayNo.data(), stockPatNo.data(), stockParts.data(),
                          stockWaste.data());
                break;
            case Kind::Scan:
                grouped(CqDScanG5);
                break;
        }
    }
};

// Settings in call order: CostOptim .. RunMsgMode.
std::array<int32_t, 18> Settings(int32_t intensity, int32_t gap, int32_t endGap, int32_t grip, int32_t costOptim,
                                 int32_t bundle) {
    // The six parameters vary between tasks, everything else is fixed. The positions must match
    // the order in which Run passes them on.
    return {costOptim, 1, intensity, 1, 0, 0, 0, 0, bundle, 0, 0, gap, endGap, grip, 0, 4, 0, 0};
}

// A random grouped task; a few of them are refused by the library.
Call GroupedTask(std::mt19937& rng) {
    Call c;
    // Up to 4 stock groups of at most 12 and up to 10 part groups of at most 5 give no more than
    // 48 stocks and 50 parts. The generator is shared between tasks, so an added draw changes all
    // tasks after it.
    const int nS = 1 + static_cast<int>(rng() % 4), nP = 2 + static_cast<int>(rng() % 9);
    c.stockLth[0] = c.stockCst[0] = nS;
    c.stockQty[0] = static_cast<int16_t>(nS);
    for (int i = 1; i <= nS; ++i) {
        c.stockLth[i] = 3000 + static_cast<int32_t>(rng() % 4000);
        c.stockCst[i] = static_cast<int32_t>(rng() % 50);
        c.stockQty[i] = static_cast<int16_t>(3 + rng() % 10);
    }
    // Together with the 202 for the parts this gives the return code 303.
    c.stockLth[nS + 1] = 101;
    c.partLth[0] = c.partMrk[0] = nP;
    c.partQty[0] = static_cast<int16_t>(nP);
    for (int i = 1; i <= nP; ++i) {
        c.partLth[i] = 200 + static_cast<int32_t>(rng() % 2500);
        c.partMrk[i] = static_cast<int32_t>(rng() % 2);
        c.partQty[i] = static_cast<int16_t>(1 + rng() % 5);
    }
    c.partLth[nP + 1] = 202;
    c.settings = Settings(1 + static_cast<int32_t>(rng() % 3), static_cast<int32_t>(rng() % 5),
                          static_cast<int32_t>(rng() % 20), rng() % 3 == 0 ? 300 : 0, static_cast<int32_t>(rng() % 2),
                          rng() % 5 == 0 ? 2 : 0);
    // Stocks are at most 6999 long, so 9000 cannot fit.
    if (rng() % 6 == 0) c.partLth[1] = 9000;  // a part that fits no stock
    return c;
}

Call PiecesTask(std::mt19937& rng) {
    Call c;
    c.kind = Kind::Pieces;
    // 10 to 39 stocks and 10 to 69 parts.
    const int nS = 10 + static_cast<int>(rng() % 30), nP = 10 + static_cast<int>(rng() % 60);
    c.stockLth[0] = c.stockCst[0] = nS;
    for (int i = 1; i <= nS; ++i) {
        // Only five lengths occur, 4000 to 6000 in steps of 500, so many stocks are alike. The
        // longest part drawn below is 2700 and fits even the shortest of them.
        c.stockLth[i] = 4000 + 500 * static_cast<int32_t>(rng() % 5);
        c.stockCst[i] = c.stockLth[i] / 100;
    }
    c.stockLth[nS + 1] = 303;
    c.partLth[0] = c.partMrk[0] = nP;
    for (int i = 1; i <= nP; ++i) c.partLth[i] = 300 + 100 * static_cast<int32_t>(rng() % 25);
    c.partLth[nP + 1] = 404;
    c.settings = Settings(2, 3, 0, 0, 0, 0);
    return c;
}

Call ScanTask() {
    Call c;
    c.kind = Kind::Scan;
    c.stockLth[0] = c.stockCst[0] = 3;
    // Only the count is set. The stock quantities themselves stay 0 in this task, while the parts
    // get 4, 6 and 8 pieces.
    c.stockQty[0] = 3;
    c.stockLth[1] = 6000;
    // Shorter than the shortest part, 700, so no part fits this stock.
    c.stockLth[2] = 500;
    c.stockLth[3] = 4000;
    c.stockLth[4] = 505;
    c.partLth[0] = c.partMrk[0] = 3;
    c.partQty[0] = 3;
    c.partLth[1] = 1900;
    c.partLth[2] = 1300;
    c.partLth[3] = 700;
    c.partLth[4] = 606;
    c.partQty[1] = 4;
    c.partQty[2] = 6;
    c.partQty[3] = 8;
    c.settings = Settings(1, 0, 0, 0, 0, 0);
    return c;
}

std::vector<Call> Tasks() {
    // The fixed seed makes every call of this function return the same 14 tasks.
    std::mt19937 rng(4711);
    std::vector<Call> tasks;
    for (int i = 0; i < 9; ++i) tasks.push_back(GroupedTask(rng));
    for (int i = 0; i < 3; ++i) tasks.push_back(PiecesTask(rng));
    tasks.push_back(ScanTask());
    // One with error messages: headless, the box text goes to standard error.
    Call refused = GroupedTask(rng);
    // A stock length of 0 gets the task refused with code 5. It must stay the last task, because
    // the second test picks it with back().
    refused.stockLth[1] = 0;
    refused.errorMsgs = 1;
    tasks.push_back(refused);
    return tasks;
}

TEST(Threads, ConcurrentCallsGiveTheResultsOfCallsAlone) {
    const std::vector<Call> tasks = Tasks();
    std::vector<Call> alone = tasks;
    // The reference results are complete before the first worker starts, and are only read from
    // then on.
    for (Call& c : alone) c.Run();
    int refusals = 0;
    // Adds 1 for each call whose error code was changed.
    for (const Call& c : alone) refusals += c.error != -99;
    ASSERT_GE(refusals, 1) << "the mix should hold refused tasks too";
    // With 14 tasks at most 6 may be refused, so that most of the comparison covers solved plans.
    ASSERT_LT(refusals, static_cast<int>(tasks.size()) / 2);

    constexpr int Threads = 4;
    // One list per thread, so the workers can record mismatches without a lock.
    std::vector<std::vector<std::string>> mismatches(Threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        workers.emplace_back([&, t] {
            const std::size_t n = tasks.size();
            for (int round = 0; round < THREAD_TEST_ROUNDS; ++round)
                for (std::size_t k = 0; k < n; ++k) {
                    // Each thread walks the tasks from its own starting point.
                    const std::size_t i = (k + static_cast<std::size_t>(t) * 3 + static_cast<std::size_t>(round)) % n;
                    Call c = tasks[i];
                    c.Run();
                    if (!(c == alone[i]))
                        mismatches[static_cast<std::size_t>(t)].push_back("thread " + std::to_string(t) +
                                                                          ", task " + std::to_string(i));
                }
        });
    }
    // All workers must be finished before their lists are read.
    for (std::thread& w : workers) w.join();
    for (const auto& m : mismatches)
        for (const std::string& text : m) ADD_FAILURE() << text << " differs from the call alone";
}

// A thread's state survives between its calls and is not disturbed by the
// calls of others: a failed call on one thread does not leak its code into a
// later successful call on another.
TEST(Threads, AnErrorOnOneThreadStaysThere) {
    const std::vector<Call> tasks = Tasks();
    Call good = tasks[0];
    good.Run();
    // The first task has to be a solvable one, otherwise the comparison below would prove nothing
    // about successful calls.
    ASSERT_EQ(good.error, -99);
    Call bad = tasks.back();
    // Makes 20 refused calls on its own thread while this one solves the first task five times.
    std::thread failing([&] {
        for (int i = 0; i < 20; ++i) {
            Call c = bad;
            c.Run();
            EXPECT_EQ(c.error, 5);
        }
    });
    for (int i = 0; i < 5; ++i) {
        Call c = tasks[0];
        c.Run();
        // EXPECT rather than ASSERT, since leaving the test here would destroy a thread that has
        // not been joined, which ends the program.
        EXPECT_TRUE(c == good);
    }
    // The lambda refers to bad, so the thread must end before that variable goes out of scope.
    failing.join();
}

}  // namespace
