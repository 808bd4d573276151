// The bound that no rounding makes wrong: prices a little too high, as a
// floating-point relaxation may leave them, never prove more than the true
// relaxation; the integer knapsack against all patterns of tiny tasks; and a
// task whose relaxation is a whole number of stocks one short of the optimum
// (edges of the Petersen graph as parts, a stock holding a perfect matching
// exactly), alone and padded with triplets that fill a stock, proven.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "column_generation.h"
#include "engine.h"
#include "knapsack.h"
#include "layout_check.h"
#include "model.h"
#include "safe_bound.h"

namespace cqcut::patterns {
namespace {

using namespace detail;
using testing::DistinctLengths;
using testing::Make;

// Parts: the 15 edges of the Petersen graph, an edge uv of length
// K + 5^u + 5^v; the stock K * 5 + sum 5^v holds five edges exactly when
// they meet every vertex once. The 6 perfect matchings, each at 1/2, are a
// relaxation of exactly 3 stocks; three disjoint ones do not exist (the graph
// needs 4 colours for its edges), so every plan needs 4. `triplets` stocks'
// worth of parts (K, 2K, 2K + A) are added, A = sum 5^v: each fills a stock
// only with one such part of 2K + A, so the optimum is 4 + triplets.
constexpr std::int32_t K = 9765625;  // 5^10
constexpr std::int32_t A = 2441406;  // 5^0 + ... + 5^9
constexpr std::int32_t Stock = 5 * K + A;

Task Petersen(int triplets) {
    const int edges[15][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {0, 5}, {1, 6}, {2, 7},
                              {3, 8}, {4, 9}, {5, 7}, {7, 9}, {9, 6}, {6, 8}, {8, 5}};
    Task t;
    t.stocks = {{Stock, 0, 100}};
    for (const auto& e : edges)
        t.parts.push_back({K + static_cast<std::int32_t>(std::pow(5, e[0]) + std::pow(5, e[1])), 1});
    if (triplets > 0) {
        t.parts.push_back({K, triplets});
        t.parts.push_back({2 * K, triplets});
        t.parts.push_back({2 * K + A, triplets});
    }
    return t;
}

struct PriceCase {
    const char* name;
    Task task;
    std::function<double(const PartType&)> price;  // model units, the relaxation's optimal prices
    std::int64_t relaxation;                        // its value, a whole multiple of the divisor
};

void PrintTo(const PriceCase& c, std::ostream* os) { *os << c.name; }

class SafeBoundCase : public ::testing::TestWithParam<PriceCase> {};

// Prices raised by a little, as a relaxation solved in floating point may
// leave them: the floating-point sum pi.d then sits just above a whole
// number of stocks and, rounded up, would claim one stock more than the
// relaxation allows. The exact bound never exceeds the relaxation, and with
// the true prices reaches it.
TEST_P(SafeBoundCase, NeverAboveTheRelaxationWhateverThePrices) {
    const PriceCase& c = GetParam();
    const Model m = BuildModel(c.task);
    for (const double raise : {0.0, 1e-12, 1e-9, 7e-8, 1e-6, 1e-3, 0.2}) {
        SCOPED_TRACE(::testing::Message() << "raised by " << raise);
        std::vector<double> pi;
        double sum = 0.0;
        for (const PartType& t : m.parts) {
            pi.push_back(c.price(t) * (1.0 + raise));
            sum += pi.back() * static_cast<double>(t.demand);
        }
        const std::int64_t safe = SafeBound(m, Quantities(m), pi);
        EXPECT_LE(safe, c.relaxation);
        if (raise == 0.0) {
            EXPECT_EQ(safe, c.relaxation);
        }
        if (raise >= 1e-6) {
            // What rounding the floating-point value would have claimed.
            EXPECT_GT(RoundedBound(m, sum), c.relaxation);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rounding, SafeBoundCase,
    ::testing::Values(
        // 130 halves: exactly 65 stocks.
        PriceCase{"Halves", Make({{100, 0, 200}}, {{50, 130}}), [](const PartType&) { return 0.5; }, 6500},
        // Parts priced by their length fill the stocks exactly: 3 stocks.
        PriceCase{"PetersenEdges", Petersen(0),
                  [](const PartType& t) { return static_cast<double>(t.length) / Stock; }, 3LL * Stock},
        PriceCase{"PetersenPadded", Petersen(4),
                  [](const PartType& t) { return static_cast<double>(t.length) / Stock; }, 7LL * Stock},
        // With a saw gap of 2 and an end gap of 3, a part takes l + 2 of 99:
        // three of 31 fill a stock; 30 of them, 10 stocks.
        PriceCase{"SawAndEndGap", testing::With(Make({{100, 0, 50}}, {{31, 30}}), [](Task& t) {
                      t.sawGap = 2;
                      t.endGap = 3;
                  }), [](const PartType&) { return 1.0 / 3.0; }, 1000}));

// Every pattern of a tiny task, against the knapsack table: never below the
// best pattern's worth, and equal to it where the table is exact (no grip
// zone, which it relaxes when long parts are about).
TEST(MostWorth, BoundsEveryPatternAndIsExactWithoutGripZone) {
    std::mt19937 rng(20261217);
    for (int n = 0; n < 300; ++n) {
        Task t;
        t.stocks = {{static_cast<std::int32_t>(20 + rng() % 40), 0, 3}};
        const int kinds = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < kinds; ++k)
            t.parts.push_back({static_cast<std::int32_t>(3 + rng() % 20), static_cast<std::int32_t>(1 + rng() % 4)});
        t.sawGap = static_cast<std::int32_t>(rng() % 3);
        t.endGap = static_cast<std::int32_t>(rng() % 4);
        if (rng() % 3 == 0) t.maxPieces = static_cast<std::int32_t>(1 + rng() % 4);
        if (rng() % 3 == 0) t.diffPieces = static_cast<std::int32_t>(1 + rng() % 2);
        if (rng() % 4 == 0) t.gripZone = static_cast<std::int32_t>(5 + rng() % 10);
        const Model m = BuildModel(t);
        if (m.stocks.empty() || m.parts.empty()) continue;
        std::vector<std::int64_t> value;
        for (std::size_t i = 0; i < m.parts.size(); ++i) value.push_back(static_cast<std::int64_t>(rng() % 1000));
        // All count vectors up to the demands.
        std::int64_t best = 0;
        std::vector<int> counts(m.parts.size(), 0);
        std::function<void(std::size_t)> all = [&](std::size_t i) {
            if (i == m.parts.size()) {
                Pattern p{0, {}};
                std::int64_t worth = 0;
                for (std::size_t j = 0; j < counts.size(); ++j)
                    if (counts[j] > 0) {
                        p.counts.push_back(TypeCount{static_cast<int>(j), counts[j]});
                        worth += counts[j] * value[j];
                    }
                if (Fits(m, p)) best = std::max(best, worth);
                return;
            }
            for (counts[i] = 0; counts[i] <= m.parts[i].demand; ++counts[i]) all(i + 1);
            counts[i] = 0;
        };
        all(0);
        const std::int64_t most = MostWorth(m, 0, value);
        SCOPED_TRACE("task " + std::to_string(n));
        EXPECT_GE(most, best);
        if (t.gripZone == 0) {
            EXPECT_EQ(most, best);
        }
    }
}

// The most `value` one stock of `stock` holds within the demands: a bounded
// knapsack by a table over every length, one part at a time.
template <typename V>
V TableMost(const Model& m, const std::vector<V>& value, std::int32_t stock) {
    std::vector<V> best(static_cast<std::size_t>(stock) + 1, V{0});
    for (std::size_t i = 0; i < m.parts.size(); ++i)
        for (std::int64_t n = 0; n < m.parts[i].demand; ++n)
            for (std::int64_t at = stock; at >= m.parts[i].length; --at)
                best[static_cast<std::size_t>(at)] = std::max(
                    best[static_cast<std::size_t>(at)], best[static_cast<std::size_t>(at - m.parts[i].length)] + value[i]);
    return best.back();
}

// Prices almost proportional to the lengths, as the relaxation leaves them:
// the branch and bound gives up and the states by used length (or the
// table) must still give the exact maximum, here against a plain dynamic
// program over the length. Table: seed, part types, stock length.
TEST(MostWorth, ExactWherePricesFollowTheLengths) {
    struct Case {
        unsigned seed;
        int types;
        std::int32_t stock;
    };
    for (const Case c : {Case{1, 40, 10007}, Case{2, 60, 20011}, Case{3, 25, 5003}}) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::mt19937 rng(c.seed);
        const Task t = DistinctLengths(rng, c.types, 300, 1199, 3, c.stock, 10);
        const Model m = BuildModel(t);  // keeps a pointer to the task
        std::vector<std::int64_t> value;
        for (const PartType& p : m.parts) value.push_back(p.length * 1000003 + static_cast<std::int64_t>(rng() % 5000));
        EXPECT_EQ(MostWorth(m, 0, value), TableMost(m, value, c.stock));
    }
}

// The pricing with the other patterns that beat a value: its best is still
// the plain table's maximum, and every other pattern fits, is another
// pattern, is worth more than asked and no more than the best, most
// valuable first. Prices follow the lengths so that the states by used
// length run. Table: seed, part types, stock length, how far below the
// best the patterns asked for may be.
TEST(PriceStock, OtherPatternsWorthMoreThanAsked) {
    struct Case {
        unsigned seed;
        int types;
        std::int32_t stock;
        double below;
    };
    std::size_t found = 0;
    for (const Case c : {Case{4, 40, 10007, 1e-4}, Case{5, 60, 20011, 1e-3}, Case{6, 30, 7001, 0.0}}) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::mt19937 rng(c.seed);
        const Task t = DistinctLengths(rng, c.types, 300, 1199, 3, c.stock, 10);
        const Model m = BuildModel(t);  // keeps a pointer to the task
        std::vector<double> value;
        for (const PartType& p : m.parts)
            value.push_back((static_cast<double>(p.length) + static_cast<double>(rng() % 100) / 200.0) / c.stock);
        const double most = TableMost(m, value, c.stock), least = most * (1 - c.below);
        std::vector<Pattern> others;
        const Priced best = PriceStock(m, 0, value, Clock::time_point::max(), 2000000, -1, least, &others, 25);
        ASSERT_TRUE(best.exact);
        EXPECT_NEAR(best.value, most, 1e-9);
        EXPECT_LE(others.size(), 25u);
        double before = most;
        for (const Pattern& p : others) {
            double worth = 0.0;
            for (const TypeCount& tc : p.counts) worth += value[static_cast<std::size_t>(tc.type)] * tc.count;
            EXPECT_TRUE(Fits(m, p));
            EXPECT_NE(p, best.pattern);
            EXPECT_GT(worth, least);
            EXPECT_LE(worth, before + 1e-9);
            before = worth;
        }
        found += others.size();
    }
    EXPECT_GT(found, 0u);  // where the branch and bound alone finishes, none come
}

TEST(ProvesMisfit, OnlyWhenThePartsCannotFit) {
    // Two parts of 6: one stock of 10 holds one, two stocks hold both.
    const Task one = Make({{10, 0, 1}}, {{6, 2}}), two = Make({{10, 0, 2}}, {{6, 2}});
    for (const double price : {1.0, 0.5, 1.0 + 1e-9}) {
        EXPECT_TRUE(ProvesMisfit(BuildModel(one), Quantities(BuildModel(one)), {price}));
        EXPECT_FALSE(ProvesMisfit(BuildModel(two), Quantities(BuildModel(two)), {price}));
    }
    EXPECT_FALSE(ProvesMisfit(BuildModel(one), Quantities(BuildModel(one)), {0.0}));
}

TEST(SafeMaterialBound, IsTheLengthOverTheStockRoundedUp) {
    // 7 parts of 30 take 210 of stocks of 100: 3 stocks; with a saw gap of
    // 1, 7 * 31 of 101: 3 stocks; of two kinds, the cheaper per length.
    EXPECT_EQ(SafeMaterialBound(BuildModel(Make({{100, 0, 9}}, {{30, 7}}))), 300);
    EXPECT_EQ(SafeMaterialBound(BuildModel(testing::With(Make({{100, 0, 9}}, {{30, 7}}), [](Task& t) { t.sawGap = 1; }))),
              300);
    Task cost = Make({{100, 10, 9}, {50, 4, 9}}, {{25, 8}});
    cost.objective = Objective::Cost;
    EXPECT_EQ(SafeMaterialBound(BuildModel(cost)), 16);  // 200 of length at 4 per 50
}

// Under the remnant credit a stock can count less than its length, down to
// its parts and saw gaps: one part of 90 on a stock of 100 with an end gap
// of 10 counts 90 with the full credit (its remnant of 10 reusable), below
// the 100 of the plain material bound. Table: ReusLength, ReusAbility, the
// bounds of the material and of the relaxation's prices, the optimum.
TEST(SafeBoundUnderCredit, StaysBelowTheCreditedOptimum) {
    struct Case {
        std::int32_t reusLength, reusAbility;
        std::int64_t optimum;
    };
    for (const Case c : {Case{5, 100, 90}, Case{5, 50, 95}, Case{11, 100, 100}, Case{0, 100, 100}}) {
        SCOPED_TRACE("ReusLength " + std::to_string(c.reusLength) + " ReusAbility " + std::to_string(c.reusAbility));
        Task t = Make({{100, 0, 3}}, {{90, 1}});
        t.endGap = 10;
        t.reusLength = c.reusLength;
        t.reusAbility = c.reusAbility;
        const Model m = BuildModel(t);
        EXPECT_LE(SafeMaterialBound(m), c.optimum);
        // Any prices: the part worth its stock, or more.
        for (const double price : {90.0, 100.0, 250.0})
            EXPECT_LE(SafeBound(m, Quantities(m), {price / m.scale}), c.optimum) << price;
        const LargeResult r = SolveLarge(t, {1.0, false});
        EXPECT_EQ(r.objective, c.optimum);
        ASSERT_TRUE(r.bound.available);
        EXPECT_LE(r.bound.value, c.optimum);
    }
}

// The relaxation is a whole number of stocks and one short of the optimum:
// the engine proves the last stock.
TEST(LastStock, ProvenWhereTheRelaxationIsOneStockShort) {
    for (const int triplets : {0, 6}) {
        SCOPED_TRACE(std::to_string(triplets) + " triplets");
        const Task t = Petersen(triplets);
        const LargeResult r = SolveLarge(t, {20.0, false});
        EXPECT_EQ(CheckLayouts(t, r), "");
        EXPECT_EQ(r.objective, (4LL + triplets) * Stock);
        EXPECT_TRUE(r.optimal) << r.note << " / " << r.bound.note;
        EXPECT_EQ(r.bound.value, r.objective);
        EXPECT_NEAR(r.bound.lp, (3.0 + triplets) * Stock, 1e-3 * Stock);
    }
}

}  // namespace
}  // namespace cqcut::patterns
