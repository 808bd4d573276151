// A solve under a wall-clock limit and with a cancellation check, as a
// server runs them: the library's OptimTime is capped at the limit (a task
// without one gets it), and a cancelled solve stops between its stages.
#include <gtest/gtest.h>

#include <atomic>

#include "engine_choice.h"
#include "settings.h"

namespace {

using namespace cqcut::program;

Task SmallTask(std::int32_t optimTime) {
    Task task;
    task.name = "small";
    task.stocks = {{1000, 5, 0, ""}};
    task.parts = {{300, 4, 0, ""}, {200, 3, 0, ""}};
    task.settings[Setting::OptimTime] = optimTime;
    return task;
}

struct CapCase {
    std::int32_t given;
    std::optional<double> limit;
    std::int32_t used;
};

class OptimTimeCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(OptimTimeCap, LibraryRunsWithinTheLimit) {
    const CapCase& c = GetParam();
    EngineOptions options;
    options.engine = Engine::Library;
    options.limitSeconds = c.limit;
    const TaskResult r = Solve(SmallTask(c.given), options);
    EXPECT_EQ(r.settings[Setting::OptimTime], c.used);
}

INSTANTIATE_TEST_SUITE_P(Limits, OptimTimeCap,
                         ::testing::Values(CapCase{0, std::nullopt, 0},    // the command line: untouched
                                           CapCase{7, std::nullopt, 7},    //
                                           CapCase{0, 3.0, 3},             // none of its own: the limit
                                           CapCase{100, 3.0, 3},           // above: cut to the limit
                                           CapCase{2, 3.0, 2},             // below: kept
                                           CapCase{0, 2.9, 2},             // whole seconds, down
                                           CapCase{0, 0.5, 1},             // at least one second
                                           CapCase{0, 1e9, 55555}));       // never above the setting's range

// The plan is the same with and without a limit when the search ends
// before it.
TEST(SolveLimit, SamePlanWhenTheSearchEndsSooner) {
    EngineOptions limited;
    limited.limitSeconds = 60.0;
    const TaskResult a = Solve(SmallTask(0), EngineOptions{});
    const TaskResult b = Solve(SmallTask(0), limited);
    ASSERT_EQ(a.stocks.size(), b.stocks.size());
    for (std::size_t i = 0; i < a.stocks.size(); ++i) {
        EXPECT_EQ(a.stocks[i].stock, b.stocks[i].stock);
        EXPECT_EQ(a.stocks[i].parts.size(), b.stocks[i].parts.size());
    }
    EXPECT_EQ(a.totals.criterion, b.totals.criterion);
}

struct CancelCase {
    const char* name;
    Engine engine;
    bool bound;
    int askedBeforeStop;  // answers "go on" this often, then "stop"
};

class SolveCancel : public ::testing::TestWithParam<CancelCase> {};

TEST_P(SolveCancel, StopsBetweenStages) {
    const CancelCase& c = GetParam();
    EngineOptions options;
    options.engine = c.engine;
    options.quality.bound = c.bound;
    int asked = 0;
    options.cancelled = [&] { return asked++ >= c.askedBeforeStop; };
    EXPECT_THROW(Solve(SmallTask(0), options), SolveCancelled) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Stages, SolveCancel,
                         ::testing::Values(CancelCase{"before the library", Engine::Library, false, 0},
                                           CancelCase{"before the bound", Engine::Library, true, 1},
                                           CancelCase{"before the pattern engine", Engine::Patterns, false, 0},
                                           CancelCase{"after the pattern engine", Engine::Patterns, false, 1}));

TEST(SolveCancel, NeverCancelledSolves) {
    EngineOptions options;
    options.quality.bound = true;
    options.cancelled = [] { return false; };
    const TaskResult r = Solve(SmallTask(0), options);
    EXPECT_TRUE(r.Ok());
    ASSERT_TRUE(r.quality.has_value());
}

}  // namespace
