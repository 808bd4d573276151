// The bound of a task, and a plan measured against it.
#include <cmath>
#include <limits>

#include "column_generation.h"
#include "model.h"
#include "patterns.h"
#include "stock_counts.h"

namespace cqcut::patterns {

Bound ComputeBound(const Task& task, double seconds) {
    using namespace detail;
    const Clock::time_point begin = Clock::now();
    if (const std::string fault = CheckTask(task); !fault.empty()) {
        Bound b;
        b.note = "task: " + fault;
        return b;
    }
    const Model m = BuildModel(task);
    const auto deadline = After(begin, seconds);
    const Relaxation rel = SolveRelaxation(m, {}, deadline, Quantities(m));
    Bound b = MakeBound(m, rel);
    if (b.available && rel.converged) {
        // Plans use whole stocks: branching on their numbers raises the bound.
        std::vector<Pattern> pool = rel.patterns;
        RaiseBound(m, SearchStockCounts(m, pool, rel, BeyondAnyPlan(m), deadline, false), b);
    }
    b.seconds = Seconds(begin, Clock::now());
    return b;
}

Assessment Assess(const Task& task, const Plan& plan, const Bound& bound) {
    Assessment a;
    a.plan = PlanObjective(task, plan);
    a.complete = CheckPlan(task, plan).empty() && UnplacedPlaceable(task, plan) == 0;
    if (!bound.available || !a.complete) {
        a.gap = std::numeric_limits<double>::quiet_NaN();
        return a;
    }
    if (bound.value > 0)
        a.gap = static_cast<double>(a.plan - bound.value) / static_cast<double>(bound.value);
    else
        a.gap = a.plan == 0 ? 0.0 : std::numeric_limits<double>::infinity();
    a.optimal = a.plan <= bound.value;
    return a;
}

}  // namespace cqcut::patterns
