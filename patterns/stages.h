// The stages after the relaxation, shared by the exact mode (plans of items)
// and the engine (plans of layouts with counts): the relaxation rounded down
// and the rest by best fit; diving; branch and price over the stock counts,
// which raises the bound and finds the plans that meet it; price and branch,
// the integer master over the generated patterns from the best plan so far.
// Internal to the pattern module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "column_generation.h"
#include "model.h"
#include "patterns.h"

namespace cqcut::patterns::detail {

// The caller's best plan, in the caller's own form.
class PlanKeeper {
public:
    virtual ~PlanKeeper() = default;
    // The plan of these patterns, pattern j on copies[j] stocks, parts beyond
    // the demand dropped: kept when it is valid and strictly better than the
    // best so far (fewer placeable parts left out, or as many and a smaller
    // objective).
    virtual void Offer(const std::vector<Pattern>& patterns, const std::vector<int>& copies) = 0;
    virtual std::int64_t Unplaced() const = 0;   // placeable parts that the best plan leaves out
    virtual std::int64_t Objective() const = 0;  // of the best plan
    // The best plan as patterns and copies.
    virtual void Best(std::vector<Pattern>& patterns, std::vector<int>& copies) const = 0;
};

// The best plan places every placeable part and meets the bound.
bool Proven(const PlanKeeper& keeper, const Bound& bound);

// Where a repacking gave up: towards `stocks` stocks from a plan of
// `objective` (both 0: nowhere).
struct RepackTry {
    std::int64_t stocks = 0;
    std::int64_t objective = 0;
};

// The number of stocks that `bound` asks for on one stock type, 0 when
// there is none.
std::int64_t BoundStocks(const Model& model, const Bound& bound);

// A plan on one stock type above `bound`: repacking (repack.h) towards the
// bound's number of stocks, one stock fewer at a time from the best plan,
// until `deadline`; with `patience` above 0 each step gives up after that
// many repacks in a row without gain. A step that `skip` names (the same
// stocks from a plan of the same objective) is not tried again. Returns
// where it gave up.
RepackTry RepackTowardsBound(const Model& model, PlanKeeper& keeper, const Bound& bound, Clock::time_point deadline,
                             unsigned seed, long patience = 0, RepackTry skip = {});

// Runs the stages from the relaxation `rel` (solved with the task's own
// limits) until the best plan is proven optimal or `deadline` passes.
// Raises `bound`; sets `note` when the search over stock counts stopped
// before deciding. With `untilDeadline`, the time that the stages leave goes
// to dives that choose at random. `repacked`: where a repacking before
// gave up. True when the time ran out before the last stage ended.
bool ImproveFromRelaxation(const Model& model, const Relaxation& rel, PlanKeeper& keeper, Bound& bound,
                           Clock::time_point deadline, std::string& note, bool untilDeadline = false,
                           RepackTry repacked = {});

}  // namespace cqcut::patterns::detail
