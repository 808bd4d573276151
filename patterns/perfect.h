// A plan on a given number of stocks that must all be filled exactly (the
// parts' lengths with their saw gaps add up to the stocks' room): a plan of
// full stocks only, with some parts waiting, improved step by step. The
// first plan comes from an exact search that takes the longest part left,
// completes its stock exactly with later parts or leaves it out, and keeps
// the most length it covers. Each step then opens a few full stocks at
// random and covers their parts and the waiting ones anew by the same
// search; the step stays when no more length waits than before. Where no
// step has left less length waiting for a few hundred steps, a kick opens a
// few full stocks at random and the steps go on from there. Made for
// perfect packings on one stock type, where the repacking, which fills
// stocks as full as it can, ends at stocks short by a little each.
// Internal to the pattern module.
#pragma once

#include <cstdint>

#include "model.h"
#include "repack.h"

namespace cqcut::patterns::detail {

// Whether the search applies: the repacking applies (RepackApplies), at
// most a few thousand parts, and the parts fill `stocks` stocks exactly.
bool PerfectApplies(const Model& model, std::int64_t stocks);

// Looks for a plan of `stocks` full stocks until `deadline`; the same `seed`
// gives the same search. With `stepLimit` above 0 it also stops after that
// many steps; with `patience` above 0, after that many steps in a row that
// leave no less length waiting than the least so far (kicks or not); after
// its first thousand steps when they leave more than the share `mostWaiting`
// of the parts waiting (the first plan often leaves half of them, the steps
// soon a few stocks' worth where a plan is near). Not found when it does not
// apply, the time runs out or it stops.
Repacked PerfectToStocks(const Model& model, std::int64_t stocks, Clock::time_point deadline, unsigned seed = 1,
                         long stepLimit = 0, long patience = 0, double mostWaiting = 1.0);

}  // namespace cqcut::patterns::detail
