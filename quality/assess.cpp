#include <cmath>
#include <limits>

#include "quality.h"

namespace cqcut::quality {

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

}  // namespace cqcut::quality
