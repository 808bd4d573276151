// --bound and --exact: the library's plan measured against the lower bound of
// the quality module, and the exact mode's better plan in its place.
#pragma once

#include <optional>

#include "patterns.h"
#include "result.h"
#include "task.h"

namespace cqcut::program {

// Time the bound may take on its own (--bound without --exact).
inline constexpr double BoundSeconds = 10.0;

struct QualityOptions {
    bool bound = false;                  // --bound
    std::optional<double> exactSeconds;  // --exact SECONDS
    double boundSeconds = BoundSeconds;  // the most the bound may take (less under a solve's time limit)
    bool Any() const { return bound || exactSeconds.has_value(); }
};

// The task as the quality module sees it: the entries in file order (so that
// its items are the program's stock and part numbers), the gaps, the piece
// limits, the objective by CostOptim.
patterns::Task QualityTask(const Task& task);

// The plan of a result: for every part number its stock number, 0 when not placed.
patterns::Plan PlanOf(const TaskResult& result, int partCount);

// A result for a plan of the exact mode, with the figures the library would
// give it: layouts numbered by stock and parts (marks too with LayByMark), the
// cuts, and, with IgnoreLast, the stock with the largest waste as the last
// stock, left out of the totals. It has no criterion.
TaskResult ResultOfPlan(const Task& task, const patterns::Plan& plan, const TaskResult& library);

// The figures of a plan that did not come from the library, worked out the
// library's way from its used stocks (which must have their parts in cutting
// order): with IgnoreLast the stock with the largest waste (the later one on
// ties) is the last stock, left out of the totals; layouts by stock length
// and cost and part lengths (marks too with LayByMark), patterns with marks
// always; the cuts of each layout once. No criterion.
void WorkOutTotals(TaskResult& result);

// Adds result.quality and, with --exact, puts a better plan in the place of
// the library's. The result must be one that solved.
void ApplyQuality(const Task& task, const QualityOptions& options, TaskResult& result);

}  // namespace cqcut::program
