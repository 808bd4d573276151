// The relaxation stopped once its bound, rounded to the objective's
// multiple, meets the master's objective: the bound it proves is the one of
// the relaxation solved to the end, in fewer rounds or as many.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "column_generation.h"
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

}  // namespace
}  // namespace cqcut::patterns
