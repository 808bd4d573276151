// The search over the stock counts on tiny tasks of two and three stock
// kinds, by length and by cost, against the bench's arc-flow model: each
// plan it returns (from the cheapest counts over the patterns at hand, the
// counts near the relaxation's, or the branching) passes the plan check and
// costs no less than the optimum, its bound is never above the optimum, and
// where the plan meets the bound it is the optimum.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "arc_flow.h"
#include "column_generation.h"
#include "integer_master.h"
#include "layout_check.h"
#include "model.h"
#include "stock_counts.h"

namespace cqcut::patterns {
namespace {

using namespace detail;
using bench::ArcFlowOptimum;
using bench::ArcFlowResult;

TEST(StockCounts, PlansValidAndBoundBelowTheOptimum) {
    std::mt19937 rng(20261218);
    int found = 0, met = 0;
    for (int n = 0; n < 30; ++n) {
        Task t;
        const int stockKinds = 2 + static_cast<int>(rng() % 2);
        for (int k = 0; k < stockKinds; ++k) {
            const auto length = static_cast<std::int32_t>(10 * (3 + rng() % 5) + 5 * k);
            t.stocks.push_back({length, static_cast<std::int32_t>(length * (8 + rng() % 5) / 10),
                                static_cast<std::int32_t>(2 + rng() % 6)});
        }
        for (int k = 0, kinds = 1 + static_cast<int>(rng() % 4); k < kinds; ++k)
            t.parts.push_back({static_cast<std::int32_t>(4 + rng() % 22), static_cast<std::int32_t>(1 + rng() % 5)});
        t.sawGap = static_cast<std::int32_t>(rng() % 3);
        if (rng() % 2 == 0) t.objective = Objective::Cost;
        SCOPED_TRACE("task " + std::to_string(n));
        const ArcFlowResult flow = ArcFlowOptimum(t, 10.0);
        ASSERT_TRUE(flow.built) << flow.note;
        if (!flow.optimal) continue;
        const Model m = BuildModel(t);
        if (m.divisor <= 0 || m.parts.empty()) continue;
        const Clock::time_point later = After(Clock::now(), 1.0);
        const Relaxation root = SolveRelaxation(m, {}, later, Quantities(m));
        if (!root.decided || !root.feasible) continue;
        std::vector<Pattern> pool = root.patterns;
        const CountSearch s = SearchStockCounts(m, pool, root, BeyondAnyPlan(m), later);
        EXPECT_LE(s.bound, flow.optimum);
        if (!s.found) continue;
        found += 1;
        Plan plan;
        ASSERT_TRUE(BuildPlan(m, s.patterns, s.copies, plan));
        EXPECT_EQ(CheckPlan(t, plan), "");
        const std::int64_t cost = PlanObjective(t, plan);
        EXPECT_GE(cost, flow.optimum);
        if (cost <= s.bound) {
            met += 1;
            EXPECT_EQ(cost, flow.optimum);
        }
    }
    EXPECT_GT(found, 25);
    EXPECT_GT(met, 20);
}

}  // namespace
}  // namespace cqcut::patterns
