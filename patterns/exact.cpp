// The exact mode. In turn, while the time lasts and no plan is proven
// optimal: the relaxation by column generation (its bound); a plan by diving;
// branch and price over the stock counts, which raises the bound and finds
// the plans that meet it; price and branch, the integer master over the
// generated patterns solved by Cbc from the best plan so far. When not all
// parts can be placed, only the last: it places as many as it can at the
// least length (cost), the missing parts priced above all stocks. Every plan found is
// mapped back to stock and part items, checked, and kept only when it is
// strictly better than the best so far.
#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "column_generation.h"
#include "dive.h"
#include "integer_master.h"
#include "model.h"
#include "patterns.h"
#include "stock_counts.h"

namespace cqcut::patterns {

namespace {

using namespace detail;

Clock::time_point After(Clock::time_point t, double seconds) {
    return t + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
}

// StockBundle and DiffStocks change which plans the library accepts in ways
// the master does not model. DiffStocks only limits when it is below the
// number of different stocks (length and cost).
std::string NotModelled(const Task& task) {
    if (task.stockBundle >= 2) return "StockBundle is not modelled; the start plan stands";
    std::set<std::pair<std::int32_t, std::int32_t>> kinds;
    for (const StockKind& s : task.stocks)
        if (s.quantity > 0) kinds.insert({s.length, s.cost});
    if (task.diffStocks > 0 && task.diffStocks < static_cast<std::int32_t>(kinds.size()))
        return "DiffStocks is not modelled; the start plan stands";
    return {};
}

bool Better(int unplaced, std::int64_t objective, int thanUnplaced, std::int64_t thanObjective) {
    return unplaced < thanUnplaced || (unplaced == thanUnplaced && objective < thanObjective);
}

}  // namespace

ExactResult Improve(const Task& task, const Plan& start, double seconds) {
    const Clock::time_point begin = Clock::now();
    const Clock::time_point deadline = After(begin, seconds);
    ExactResult r;
    r.plan = start;
    auto finish = [&]() -> ExactResult {
        r.objective = PlanObjective(task, r.plan);
        r.unplaced = UnplacedPlaceable(task, r.plan);
        r.optimal = Assess(task, r.plan, r.bound).optimal;
        const Clock::time_point now = Clock::now();
        r.seconds = Seconds(begin, now);
        r.timeLimitReached = !r.optimal && now + std::chrono::milliseconds(10) >= deadline;
        return r;
    };
    if (const std::string fault = CheckPlan(task, start); !fault.empty()) {
        r.note = "the start plan is not valid (" + fault + "); it stands";
        if (CheckTask(task).empty()) r.bound = ComputeBound(task, seconds);
        return finish();
    }
    r.startObjective = PlanObjective(task, start);
    r.startUnplaced = UnplacedPlaceable(task, start);

    const Model m = BuildModel(task);
    const std::vector<Pattern> seed = PlanPatterns(m, start);
    // Column generation is usually quick; it may take at most a third of the time.
    RelaxationMode mode;
    mode.penalise = true;  // when not all parts fit: patterns for placing as many as possible
    const Relaxation rel = SolveRelaxation(m, seed, After(begin, seconds / 3), Quantities(m), mode);
    r.bound = MakeBound(m, rel);
    r.bound.seconds = Seconds(begin, Clock::now());

    if (r.note = NotModelled(task); !r.note.empty()) return finish();
    if (Assess(task, start, r.bound).optimal) return finish();
    if (!rel.decided) {
        r.note = "the time ran out before the relaxation was solved; the start plan stands";
        return finish();
    }

    // The best plan so far.
    int bestUnplaced = r.startUnplaced;
    std::int64_t bestObjective = r.startObjective;
    auto offer = [&](const std::vector<Pattern>& patterns, const std::vector<int>& copies) {
        Plan found;
        if (!BuildPlan(m, patterns, copies, found) || !CheckPlan(task, found).empty()) return;
        const std::int64_t objective = PlanObjective(task, found);
        const int unplaced = UnplacedPlaceable(task, found);
        if (!Better(unplaced, objective, bestUnplaced, bestObjective)) return;
        bestUnplaced = unplaced;
        bestObjective = objective;
        r.plan = std::move(found);
        r.improved = true;
    };
    auto proven = [&] { return Assess(task, r.plan, r.bound).optimal; };

    std::vector<Pattern> pool = rel.patterns;
    if (rel.feasible) {
        // A quick plan by diving.
        const Dived dived = DivePlan(m, pool, Quantities(m), After(Clock::now(), Seconds(Clock::now(), deadline) / 4));
        if (dived.found) offer(dived.patterns, dived.copies);
        if (proven()) return finish();

        // Branch and price over the stock counts: a stronger bound, and the
        // plans that meet it. Most of the time is for this; what it leaves
        // goes to the integer master below.
        const std::int64_t upper = bestUnplaced > 0 ? BeyondAnyPlan(m) : bestObjective;  // any complete plan is better
        const CountSearch counts =
            SearchStockCounts(m, pool, rel, upper, After(Clock::now(), Seconds(Clock::now(), deadline) * 0.7));
        if (counts.found) offer(counts.patterns, counts.copies);
        RaiseBound(m, counts, r.bound);
        if (proven()) return finish();
        if (!counts.stopped.empty()) r.note = "the search over stock counts stopped: " + counts.stopped;
    }

    // Price and branch: the integer master over the generated patterns, from
    // the best plan so far (with the parts left out when not all can be placed).
    std::map<Pattern, int, bool (*)(const Pattern&, const Pattern&)> index([](const Pattern& a, const Pattern& b) {
        return std::tie(a.stock, a.counts) < std::tie(b.stock, b.counts);
    });
    for (std::size_t j = 0; j < pool.size(); ++j) index.emplace(pool[j], static_cast<int>(j));
    MasterRequest q;
    q.patterns = &pool;
    q.quantities = Quantities(m).upper;
    q.withMissing = !rel.feasible || bestUnplaced > 0;
    q.startCopies.assign(pool.size(), 0);
    q.startMissing.resize(m.parts.size());
    for (std::size_t i = 0; i < m.parts.size(); ++i) q.startMissing[i] = m.parts[i].demand;
    for (const Pattern& p : PlanPatterns(m, r.plan)) {
        auto it = index.find(p);
        if (it == index.end()) {
            // A pattern of a dived plan that the pool has lost.
            it = index.emplace(p, static_cast<int>(pool.size())).first;
            pool.push_back(p);
            q.startCopies.push_back(0);
        }
        q.startCopies[static_cast<std::size_t>(it->second)] += 1;
        for (std::size_t i = 0; i < m.parts.size(); ++i) q.startMissing[i] -= p.counts[i];
    }
    q.seconds = Seconds(Clock::now(), deadline);
    if (q.seconds <= 0.0) return finish();
    const MasterSolution sol = SolveMaster(m, q);
    if (sol.found) offer(pool, sol.copies);
    return finish();
}

}  // namespace cqcut::patterns
