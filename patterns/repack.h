// A plan on a given number of stocks by repacking: where a plan is a stock
// or two above the bound, the bound's number of stocks is filled and the
// parts that do not fit wait aside; then, again and again, a few stocks with
// some of the waiting parts are packed anew by a small exact search that
// places as much length as it can, until nothing waits. Made for tasks of
// one stock type whose plans at the bound must fill the stocks (almost)
// exactly, where diving and the integer master run into dead ends at the
// last stocks. Internal to the pattern module.
#pragma once

#include <cstdint>
#include <vector>

#include "model.h"

namespace cqcut::patterns::detail {

struct Repacked {
    bool found = false;  // every part placed on at most `stocks` stocks
    std::vector<Pattern> patterns;
    std::vector<int> copies;  // per pattern
    long moves = 0;           // repacks tried
};

// Whether the repacking applies to the model: one stock type, no remnant
// credit, no grip zone, no limit on different lengths per stock, and not
// more than `itemLimit` parts in all.
bool RepackApplies(const Model& model, std::int64_t itemLimit = 20000);

// Starts from the plan `start` (pattern j on copies[j] stocks, placing every
// part) and looks for a plan on `stocks` stocks until `deadline`. The
// `seed` makes runs differ. With `patience` above 0 the search gives up
// after that many repacks in a row that leave no less length waiting than
// the least so far. Not found when
// the model does not apply, the start is not a complete plan, the search
// gives up or the time runs out.
Repacked RepackToStocks(const Model& model, const std::vector<Pattern>& start, const std::vector<int>& copies,
                        std::int64_t stocks, Clock::time_point deadline, unsigned seed = 1, long patience = 0);

// The plan of stocks listed by the types of their parts, one entry a part:
// equal stocks become one pattern cut as often, empty stocks are left out.
void MergeStocks(const std::vector<std::vector<int>>& stockTypes, Repacked& r);

// The exact search of one repack, open for tests: places as much of the
// `weights` as it can on `bins` bins of `capacity` (at most `maxPieces` on
// one when above 0), by depth-first search over the bins in turn. Returns the
// bin of each weight (-1: left aside), or an empty vector when no packing
// places more than `atLeast` in all within `nodeLimit` nodes.
std::vector<int> PackMost(const std::vector<std::int64_t>& weights, int bins, std::int64_t capacity, int maxPieces,
                          std::int64_t atLeast, long nodeLimit);

}  // namespace cqcut::patterns::detail
