// The exact mode started from the library's own plan: the library's plan
// passes the module's plan check (the pattern rule is the library's), and
// the exact mode never returns a worse or invalid plan.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "library_plan.h"
#include "patterns.h"

namespace cqcut::patterns {
namespace {

struct LibraryCase {
    const char* name;
    Task task;
};

Task Make(std::vector<StockKind> stocks, std::vector<PartKind> parts, std::int32_t saw = 0, std::int32_t end = 0,
          std::int32_t grip = 0, Objective objective = Objective::Length) {
    Task t;
    t.stocks = std::move(stocks);
    t.parts = std::move(parts);
    t.sawGap = saw;
    t.endGap = end;
    t.gripZone = grip;
    t.objective = objective;
    return t;
}

const LibraryCase kLibraryCases[] = {
    {"MultiLength", Make({{6000, 0, 6}, {4500, 0, 6}, {3200, 0, 6}},
                         {{2150, 3}, {1730, 4}, {1280, 5}, {960, 6}, {610, 4}})},
    {"GapsAndGripZone", Make({{6000, 0, 10}, {5000, 0, 10}},
                             {{1900, 3}, {1300, 4}, {700, 5}, {450, 6}, {310, 4}}, 4, 10, 500)},
    {"Cost", Make({{6000, 60, 8}, {4000, 34, 8}, {2500, 24, 8}}, {{2400, 4}, {1700, 5}, {1100, 6}, {800, 5}}, 3, 0,
                  0, Objective::Cost)},
    {"TightStockQuantities", Make({{3000, 0, 2}, {2500, 0, 3}, {2000, 0, 4}}, {{1450, 4}, {990, 5}, {520, 6}}, 2)},
};

void PrintTo(const LibraryCase& c, std::ostream* os) { *os << c.name; }

class LibraryStart : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(LibraryStart, ExactModeNeverWorsensTheLibraryPlan) {
    const Task& t = GetParam().task;
    const testing::LibraryPlan lib = testing::SolveWithLibrary(t);
    ASSERT_EQ(lib.error, 0);
    ASSERT_EQ(CheckPlan(t, lib.plan), "");

    const ExactResult r = Improve(t, lib.plan, 20.0);
    EXPECT_EQ(CheckPlan(t, r.plan), "");
    EXPECT_EQ(r.startObjective, PlanObjective(t, lib.plan));
    EXPECT_EQ(r.startUnplaced, UnplacedPlaceable(t, lib.plan));
    EXPECT_LE(r.unplaced, r.startUnplaced);
    if (r.unplaced == r.startUnplaced) {
        EXPECT_LE(r.objective, r.startObjective);
    }
    if (r.improved) {
        EXPECT_TRUE(r.unplaced < r.startUnplaced || r.objective < r.startObjective);
    } else {
        EXPECT_EQ(r.plan.partStock, lib.plan.partStock);
    }
    ASSERT_TRUE(r.bound.available) << r.bound.note;
    if (r.unplaced == 0) {
        EXPECT_GE(r.objective, r.bound.value);
    }
    EXPECT_EQ(r.optimal, r.unplaced == 0 && r.objective == r.bound.value);
}

INSTANTIATE_TEST_SUITE_P(Quality, LibraryStart, ::testing::ValuesIn(kLibraryCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cqcut::patterns
