// Repacking towards a number of stocks: the exact search of one repack
// against enumeration of every packing of tiny sets, plans on the bound's
// number of stocks from plans above it, and the engine on a small task whose
// stocks can all be filled exactly (every stock of a cut-up set of stocks),
// solved at the bound. The search for plans of full stocks against
// enumeration on tiny tasks, and on cut-up tasks of tens of stocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "engine.h"
#include "layout_check.h"
#include "model.h"
#include "perfect.h"
#include "repack.h"

namespace cqcut::patterns {
namespace {

using namespace detail;
using testing::Make;

// The most weight that any assignment of the weights to `bins` bins (or
// aside) places, by trying them all.
std::int64_t MostByEnumeration(const std::vector<std::int64_t>& w, int bins, std::int64_t capacity, int maxPieces) {
    std::int64_t best = 0;
    std::vector<int> at(w.size(), 0);  // 0: aside, b + 1: bin b
    for (;;) {
        std::vector<std::int64_t> load(static_cast<std::size_t>(bins), 0);
        std::vector<int> pieces(static_cast<std::size_t>(bins), 0);
        std::int64_t placed = 0;
        bool ok = true;
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (at[i] == 0) continue;
            const std::size_t b = static_cast<std::size_t>(at[i] - 1);
            load[b] += w[i];
            pieces[b] += 1;
            placed += w[i];
            ok = ok && load[b] <= capacity && (maxPieces == 0 || pieces[b] <= maxPieces);
        }
        if (ok) best = std::max(best, placed);
        std::size_t i = 0;
        while (i < at.size() && at[i] == bins) at[i++] = 0;
        if (i == at.size()) return best;
        at[i] += 1;
    }
}

// The packing that PackMost returns, or -1 when it breaks a bin's limits.
std::int64_t Placed(const std::vector<std::int64_t>& w, const std::vector<int>& at, int bins, std::int64_t capacity,
                    int maxPieces) {
    std::vector<std::int64_t> load(static_cast<std::size_t>(bins), 0);
    std::vector<int> pieces(static_cast<std::size_t>(bins), 0);
    std::int64_t placed = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (at[i] < -1 || at[i] >= bins) return -1;
        if (at[i] < 0) continue;
        const std::size_t b = static_cast<std::size_t>(at[i]);
        load[b] += w[i];
        pieces[b] += 1;
        placed += w[i];
        if (load[b] > capacity || (maxPieces > 0 && pieces[b] > maxPieces)) return -1;
    }
    return placed;
}

TEST(Repack, PackMostPlacesWhatEnumerationPlaces) {
    struct Case {
        std::vector<std::int64_t> weights;
        int bins;
        std::int64_t capacity;
        int maxPieces;
    };
    std::vector<Case> cases = {
        {{6, 5, 4, 3, 2}, 2, 10, 0},       // 6 + 4 and 5 + 3 + 2: all fit exactly
        {{7, 7, 7}, 2, 10, 0},             // one stays aside
        {{5, 5, 5, 5}, 1, 10, 1},          // the piece limit, not the length, binds
        {{9, 8, 2, 2, 1}, 2, 10, 0},       // 9 + 1, 8 + 2
        {{4, 4, 4, 3, 3, 3}, 2, 11, 0},    // 4 + 4 + 3 twice
        {{11, 12}, 2, 10, 0},              // nothing fits
        {{3, 3, 3, 3, 3, 3, 3}, 3, 7, 2},  // equal weights
    };
    std::mt19937 random(7);
    for (int k = 0; k < 60; ++k) {
        Case c;
        c.bins = 1 + static_cast<int>(random() % 3);
        c.capacity = 10 + static_cast<std::int64_t>(random() % 20);
        c.maxPieces = random() % 3 == 0 ? 2 : 0;
        const int n = 2 + static_cast<int>(random() % 6);
        for (int i = 0; i < n; ++i) c.weights.push_back(1 + static_cast<std::int64_t>(random() % 15));
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.weights.size() << " weights, " << c.bins << " bins of " << c.capacity);
        const std::int64_t most = MostByEnumeration(c.weights, c.bins, c.capacity, c.maxPieces);
        const std::vector<int> at = PackMost(c.weights, c.bins, c.capacity, c.maxPieces, most - 1, 1000000);
        ASSERT_EQ(at.size(), c.weights.size());
        EXPECT_EQ(Placed(c.weights, at, c.bins, c.capacity, c.maxPieces), most);
        EXPECT_TRUE(PackMost(c.weights, c.bins, c.capacity, c.maxPieces, most, 1000000).empty());
    }
}

// `stocks` stocks of `length` each cut at random points into 3 to 5 pieces
// of at least a twentieth: every plan on `stocks` stocks fills each exactly.
Task CutUp(int stocks, std::int32_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::map<std::int32_t, std::int32_t> pieces;
    const std::int32_t least = length / 20;
    for (int s = 0; s < stocks; ++s) {
        const int k = 3 + static_cast<int>(random() % 3);
        std::vector<std::int32_t> cuts;
        while (static_cast<int>(cuts.size()) < k - 1) {
            const std::int32_t at = least + static_cast<std::int32_t>(random() % static_cast<unsigned>(length - 2 * least));
            bool near = false;
            for (const std::int32_t x : cuts) near = near || (x > at - least && x < at + least);
            if (!near) cuts.push_back(at);
        }
        std::sort(cuts.begin(), cuts.end());
        std::int32_t from = 0;
        for (const std::int32_t at : cuts) {
            pieces[at - from] += 1;
            from = at;
        }
        pieces[length - from] += 1;
    }
    std::vector<PartKind> parts;
    for (const auto& [l, n] : pieces) parts.push_back({l, n, 0});
    return Make({{length, length, 1000}}, parts);
}

// Every part placed, every pattern fits, at most `stocks` stocks.
void ExpectPlan(const Model& m, const Repacked& r, std::int64_t stocks) {
    ASSERT_TRUE(r.found);
    std::int64_t used = 0;
    std::vector<std::int64_t> placed(m.parts.size(), 0);
    for (std::size_t j = 0; j < r.patterns.size(); ++j) {
        EXPECT_TRUE(Fits(m, r.patterns[j]));
        used += r.copies[j];
        for (const TypeCount& tc : r.patterns[j].counts)
            placed[static_cast<std::size_t>(tc.type)] += static_cast<std::int64_t>(tc.count) * r.copies[j];
    }
    EXPECT_LE(used, stocks);
    for (std::size_t t = 0; t < m.parts.size(); ++t) EXPECT_GE(placed[t], m.parts[t].demand) << "type " << t;
}

TEST(Repack, ReachesTheStocksOfAnExactFill) {
    struct Case {
        int stocks;
        std::int32_t length;
        std::int32_t sawGap;
        unsigned seed;
    };
    const Case cases[] = {{6, 1000, 0, 1}, {8, 100000, 0, 2}, {10, 100000, 0, 3}, {8, 5000, 3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stocks << " stocks, seed " << c.seed);
        Task task = CutUp(c.stocks, c.length, c.seed);
        if (c.sawGap > 0) {
            // Every piece gives up the saw gap: the stocks stay exactly full.
            task.sawGap = c.sawGap;
            for (PartKind& p : task.parts) p.length -= c.sawGap;
        }
        const Model m = BuildModel(task);
        ASSERT_TRUE(RepackApplies(m));
        // One part type per stock: a start on far too many stocks.
        std::vector<Pattern> start;
        std::vector<int> copies;
        for (std::size_t t = 0; t < m.parts.size(); ++t) {
            start.push_back({0, {{static_cast<int>(t), 1}}});
            copies.push_back(static_cast<int>(m.parts[t].demand));
        }
        const Repacked r = RepackToStocks(m, start, copies, c.stocks, After(Clock::now(), 20.0), 1);
        ExpectPlan(m, r, c.stocks);
    }
}

TEST(Repack, RefusesWhatItCannotReach) {
    // Three parts of 6 on stocks of 10: two stocks cannot hold them.
    const Task task = Make({{10, 10, 5}}, {{6, 3, 0}});
    const Model three = BuildModel(task);
    const Repacked r = RepackToStocks(three, {{0, {{0, 1}}}}, {3}, 2, After(Clock::now(), 1.0), 1, 200);
    EXPECT_FALSE(r.found);
    // A start that does not place every part.
    EXPECT_FALSE(RepackToStocks(three, {{0, {{0, 1}}}}, {2}, 3, After(Clock::now(), 1.0)).found);
    // Two stock kinds, or a grip zone: not for the repacking.
    const Task twoKinds = Make({{10, 10, 5}, {12, 12, 5}}, {{6, 3, 0}});
    EXPECT_FALSE(RepackApplies(BuildModel(twoKinds)));
    Task grip = task;
    grip.gripZone = 2;
    EXPECT_FALSE(RepackApplies(BuildModel(grip)));
}

TEST(Repack, EngineMeetsTheBoundOnCutUpTasks) {
    for (const unsigned seed : {1u, 5u, 18u}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        const Task task = CutUp(12, 100000, seed);
        LargeOptions options;
        options.seconds = 10.0;
        const LargeResult r = SolveLarge(task, options);
        EXPECT_EQ(testing::ExpandAndCheck(task, r), "");
        EXPECT_EQ(r.stocksUsed, 12);
        EXPECT_TRUE(r.optimal);
    }
}

TEST(Perfect, FindsFullStocksWhereEnumerationDoes) {
    // Tiny tasks whose lengths add up to whole stocks: where some plan fills
    // that many stocks exactly, the search finds one; where none does, it
    // finds none.
    int feasible = 0, infeasible = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        const std::int32_t capacity = 20;
        const int maxPieces = seed % 4 == 0 ? 3 : 0;
        std::vector<std::int64_t> w;
        std::int64_t sum = 0;
        for (int i = 0; i < 6 + static_cast<int>(seed % 2); ++i) {
            w.push_back(2 + static_cast<std::int64_t>(random() % 11));
            sum += w.back();
        }
        const std::int64_t last = (capacity - sum % capacity) % capacity;
        if (last < 2) continue;
        w.push_back(last);
        sum += last;
        const int stocks = static_cast<int>(sum / capacity);
        SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << stocks << " stocks");
        std::map<std::int32_t, std::int32_t> counts;
        for (const std::int64_t x : w) counts[static_cast<std::int32_t>(x)] += 1;
        std::vector<PartKind> parts;
        for (const auto& [l, n] : counts) parts.push_back({l, n, 0});
        Task task = Make({{capacity, capacity, 10}}, parts);
        task.maxPieces = maxPieces;
        const Model m = BuildModel(task);
        ASSERT_TRUE(PerfectApplies(m, stocks));
        EXPECT_FALSE(PerfectApplies(m, stocks + 1));
        const bool exists = MostByEnumeration(w, stocks, capacity, maxPieces) == sum;
        (exists ? feasible : infeasible) += 1;
        // A few steps, and enough for kicks where the steps stall.
        for (const long steps : {30L, 1500L}) {
            const Repacked r = PerfectToStocks(m, stocks, After(Clock::now(), 20.0), seed, steps);
            EXPECT_EQ(r.found, exists);
            if (exists) ExpectPlan(m, r, stocks);
        }
    }
    // Both kinds of task were met.
    EXPECT_GT(feasible, 5);
    EXPECT_GT(infeasible, 2);
}

TEST(Perfect, FillsTheStocksOfACutUpTask) {
    // A hundred stocks, where the repacking stalls; the parts with their saw
    // gaps fill stocks of 100000 exactly (each stock was 100000 + s cut up).
    const int stocks = 100;
    const std::int32_t sawGap = 3;
    Task task = CutUp(stocks, 100000 + sawGap, 7);
    task.sawGap = sawGap;
    task.stocks[0].length = 100000;
    for (PartKind& p : task.parts) p.length -= sawGap;
    const Model m = BuildModel(task);
    ASSERT_TRUE(PerfectApplies(m, stocks));
    EXPECT_FALSE(PerfectApplies(m, stocks - 1));
    const Repacked r = PerfectToStocks(m, stocks, After(Clock::now(), 300.0), 1);
    ExpectPlan(m, r, stocks);
}

}  // namespace
}  // namespace cqcut::patterns
