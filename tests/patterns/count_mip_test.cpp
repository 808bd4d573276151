// The cheapest whole stock counts over all patterns of tiny tasks of two and
// three stock kinds, by length and by cost, against every count vector in
// turn: the least objective among those where the relaxation with the counts
// fixed holds the parts, or none below the limit given.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "column_generation.h"
#include "count_mip.h"
#include "layout_check.h"
#include "model.h"

namespace cqcut::patterns {
namespace {

using namespace detail;
using testing::Make;

// Every pattern that fits, at most the demand of each type.
std::vector<Pattern> AllPatterns(const Model& m) {
    std::vector<Pattern> all;
    for (int k = 0; k < static_cast<int>(m.stocks.size()); ++k) {
        Pattern p{k, {}};
        const std::function<void(int)> grow = [&](int type) {
            if (type == static_cast<int>(m.parts.size())) {
                if (!p.counts.empty() && Fits(m, p)) all.push_back(p);
                return;
            }
            grow(type + 1);
            for (int n = 1; n <= m.parts[static_cast<std::size_t>(type)].demand; ++n) {
                p.counts.push_back({type, n});
                const bool fits = Fits(m, p);
                if (fits) grow(type + 1);
                p.counts.pop_back();
                if (!fits) break;
            }
        };
        grow(0);
    }
    return all;
}

TEST(CheapestCounts, LeastObjectiveOfCountsThatHoldTheParts) {
    std::mt19937 rng(20261218);
    int found = 0;
    for (int n = 0; n < 30; ++n) {
        std::vector<StockKind> stocks;
        const int stockKinds = 2 + static_cast<int>(rng() % 2);
        for (int k = 0; k < stockKinds; ++k) {
            const auto length = static_cast<std::int32_t>(20 + 10 * k + rng() % 10);
            stocks.push_back({length, static_cast<std::int32_t>(length * (8 + rng() % 5) / 10),
                              static_cast<std::int32_t>(1 + rng() % 4)});
        }
        std::vector<PartKind> parts;
        for (int k = 0, kinds = 1 + static_cast<int>(rng() % 3); k < kinds; ++k)
            parts.push_back({static_cast<std::int32_t>(5 + rng() % 20), static_cast<std::int32_t>(1 + rng() % 4)});
        Task t = Make(stocks, parts);
        t.sawGap = static_cast<std::int32_t>(rng() % 3);
        if (rng() % 2 == 0) t.objective = Objective::Cost;
        const Model m = BuildModel(t);
        SCOPED_TRACE("task " + std::to_string(n));
        if (m.divisor <= 0 || m.parts.empty()) continue;
        const std::vector<Pattern> all = AllPatterns(m);
        const StockLimits box = Quantities(m);
        const Clock::time_point later = After(Clock::now(), 10.0);

        // Every count vector: the least objective whose relaxation holds the parts.
        std::int64_t least = std::numeric_limits<std::int64_t>::max();
        std::vector<int> counts(m.stocks.size(), 0);
        const std::function<void(std::size_t)> each = [&](std::size_t k) {
            if (k == counts.size()) {
                std::int64_t cost = 0;
                for (std::size_t j = 0; j < counts.size(); ++j) cost += counts[j] * m.stocks[j].coefficient;
                if (cost >= least) return;
                const Relaxation rel = SolveRelaxation(m, all, later, StockLimits{counts, counts}, {true, false, false});
                ASSERT_TRUE(rel.decided);
                if (rel.feasible) least = cost;
                return;
            }
            for (counts[k] = box.lower[k]; counts[k] <= box.upper[k]; ++counts[k]) each(k + 1);
        };
        each(0);

        const std::int64_t none = std::numeric_limits<std::int64_t>::max() / 4;
        std::vector<int> got;
        const bool ok = CheapestCounts(m, all, box, 0, none, later, got);
        if (least == std::numeric_limits<std::int64_t>::max()) {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok);
        std::int64_t cost = 0;
        for (std::size_t j = 0; j < got.size(); ++j) {
            EXPECT_GE(got[j], box.lower[j]);
            EXPECT_LE(got[j], box.upper[j]);
            cost += got[j] * m.stocks[j].coefficient;
        }
        EXPECT_EQ(cost, least);
        // Nothing below the least.
        EXPECT_FALSE(CheapestCounts(m, all, box, 0, least, later, got));
        found += 1;
    }
    EXPECT_GT(found, 15);
}

}  // namespace
}  // namespace cqcut::patterns
