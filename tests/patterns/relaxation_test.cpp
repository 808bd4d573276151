// The relaxation stopped once its bound, rounded to the objective's
// multiple, meets the master's objective: the bound it proves is the one of
// the relaxation solved to the end, in fewer rounds or as many. The pricing
// exact against a dynamic program over the stock's length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "column_generation.h"
#include "knapsack.h"
#include "layout_check.h"
#include "model.h"

namespace cqcut::patterns {
namespace {

using namespace detail;

TEST(RelaxationStop, ProvesTheBoundOfTheFullRelaxation) {
    struct Case {
        unsigned seed;
        int types;
        std::int32_t lo, hi;
        int most;
        std::int32_t stock;
    };
    int shorter = 0;  // cases where it stopped before the end
    for (const Case c : {Case{1, 60, 1000, 7000, 30, 10000}, Case{2, 80, 500, 9000, 50, 10000},
                         Case{3, 40, 2000, 5000, 20, 9973}, Case{4, 120, 100, 6000, 10, 10007}}) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::mt19937 rng(c.seed);
        const Task t = testing::DistinctLengths(rng, c.types, c.lo, c.hi, c.most, c.stock, 100000);
        const Model m = BuildModel(t);  // keeps a pointer to the task
        const Clock::time_point deadline = After(Clock::now(), 30.0);
        const Relaxation full = SolveRelaxation(m, {}, deadline, Quantities(m));
        ASSERT_TRUE(full.converged);
        RelaxationMode early;
        early.stopAtRoundedBound = true;
        const Relaxation stopped = SolveRelaxation(m, {}, deadline, Quantities(m), early);
        ASSERT_TRUE(stopped.feasible);
        EXPECT_EQ(MakeBound(m, stopped).value, MakeBound(m, full).value);
        EXPECT_LE(stopped.iterations, full.iterations);
        shorter += stopped.iterations < full.iterations ? 1 : 0;
        // Its solution holds every part.
        std::vector<double> held(m.parts.size(), 0.0);
        for (std::size_t j = 0; j < stopped.patterns.size() && j < stopped.x.size(); ++j)
            for (const TypeCount& tc : stopped.patterns[j].counts)
                held[static_cast<std::size_t>(tc.type)] += stopped.x[j] * tc.count;
        for (std::size_t i = 0; i < m.parts.size(); ++i)
            EXPECT_GE(held[i], static_cast<double>(m.parts[i].demand) - 1e-6) << "part type " << i;
        // A plan's objective reached: stopped there, the bound no lower.
        RelaxationMode enough = early;
        enough.enough = MakeBound(m, full).value;
        EXPECT_EQ(MakeBound(m, SolveRelaxation(m, {}, deadline, Quantities(m), enough)).value, MakeBound(m, full).value);
    }
    EXPECT_GT(shorter, 0);
}

// The pricing against a plain dynamic program over the stock's length, on
// prices close to proportional to the lengths (where the branch and bound
// gives up and the merge of (length, value) states decides), with and
// without a saw gap; its other patterns fit and are worth what was asked.
TEST(Pricing, MatchesADynamicProgramOverTheLength) {
    struct Case {
        unsigned seed;
        int types;
        std::int32_t lo, hi;
        int most;
        std::int32_t stock, saw;
    };
    std::size_t alongside = 0;  // the merge's other patterns: it ran
    for (const Case c : {Case{1, 150, 100, 1500, 5, 20011, 0}, Case{2, 120, 200, 2500, 4, 19001, 3},
                         Case{3, 25, 900, 4000, 9, 10007, 0}, Case{4, 200, 100, 1200, 3, 15003, 1}}) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::mt19937 rng(c.seed);
        Task t = testing::DistinctLengths(rng, c.types, c.lo, c.hi, c.most, c.stock, 100);
        t.sawGap = c.saw;
        const Model m = BuildModel(t);
        std::vector<double> values;
        std::uniform_real_distribution<double> noise(0.999, 1.001);
        for (const PartType& p : m.parts) values.push_back(static_cast<double>(p.length) * noise(rng));
        // Bounded knapsack by capacity: best[w] is the most value in w of length.
        const std::int64_t capacity = c.stock + c.saw;
        std::vector<double> best(static_cast<std::size_t>(capacity + 1), 0.0);
        for (std::size_t i = 0; i < m.parts.size(); ++i) {
            const std::int64_t w = m.parts[i].length + c.saw;
            for (std::int64_t n = 0; n < m.parts[i].demand; ++n)
                for (std::int64_t u = capacity; u >= w; --u)
                    best[static_cast<std::size_t>(u)] =
                        std::max(best[static_cast<std::size_t>(u)], best[static_cast<std::size_t>(u - w)] + values[i]);
        }
        const double optimum = best.back();
        const double enough = 0.98 * optimum;
        std::vector<Pattern> others;
        const Priced r = PriceStock(m, 0, values, Clock::time_point::max(), 2000000, -1, enough, &others, 30);
        ASSERT_TRUE(r.exact);
        EXPECT_NEAR(r.value, optimum, 1e-6 * optimum);
        const auto worth = [&](const Pattern& p) {
            double v = 0.0;
            for (const TypeCount& tc : p.counts) v += values[static_cast<std::size_t>(tc.type)] * tc.count;
            return v;
        };
        EXPECT_TRUE(Fits(m, r.pattern));
        EXPECT_NEAR(worth(r.pattern), r.value, 1e-6 * optimum);
        for (const Pattern& p : others) {
            EXPECT_TRUE(Fits(m, p));
            EXPECT_GT(worth(p), enough);
            EXPECT_LE(worth(p), optimum * (1 + 1e-9));
        }
        alongside += others.size();
    }
    EXPECT_GT(alongside, 0U);
}

}  // namespace
}  // namespace cqcut::patterns
