// The exact mode. In turn, while the time lasts and no plan is proven
// optimal: the relaxation by column generation (its bound); a plan from the
// relaxation rounded down and completed by best fit; a plan by diving;
// branch and price over the stock counts, which raises the bound and finds
// the plans that meet it; price and branch, the integer master over the
// generated patterns solved by Cbc from the best plan so far. When not all
// parts can be placed, only the last: it places as many as it can at the
// least length (cost), the missing parts priced above all stocks. Every plan found is
// mapped back to stock and part items, checked, and kept only when it is
// strictly better than the best so far.
#include <set>
#include <utility>

#include "column_generation.h"
#include "integer_master.h"
#include "model.h"
#include "patterns.h"
#include "stages.h"

namespace cqcut::patterns {

namespace {

using namespace detail;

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

// The best plan of items so far: every plan offered is mapped back to stock
// and part items, checked, and kept only when it is strictly better.
class ItemPlanKeeper : public PlanKeeper {
public:
    ItemPlanKeeper(const Model& m, ExactResult& r)
        : m_(m), r_(r), unplaced_(r.startUnplaced), objective_(r.startObjective) {}

    void Offer(const std::vector<Pattern>& patterns, const std::vector<int>& copies) override {
        const Task& task = *m_.task;
        Plan found;
        if (!BuildPlan(m_, patterns, copies, found) || !CheckPlan(task, found).empty()) return;
        const std::int64_t objective = PlanObjective(task, found);
        const int unplaced = UnplacedPlaceable(task, found);
        if (!(unplaced < unplaced_ || (unplaced == unplaced_ && objective < objective_))) return;
        unplaced_ = unplaced;
        objective_ = objective;
        r_.plan = std::move(found);
        r_.improved = true;
    }
    std::int64_t Unplaced() const override { return unplaced_; }
    std::int64_t Objective() const override { return objective_; }
    void Best(std::vector<Pattern>& patterns, std::vector<int>& copies) const override {
        patterns = PlanPatterns(m_, r_.plan);
        copies.assign(patterns.size(), 1);
    }

private:
    const Model& m_;
    ExactResult& r_;
    std::int64_t unplaced_;
    std::int64_t objective_;
};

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
    ItemPlanKeeper keeper(m, r);
    ImproveFromRelaxation(m, rel, keeper, r.bound, deadline, r.note);
    return finish();
}

}  // namespace cqcut::patterns
